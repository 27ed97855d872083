// Names from outside (a zip entry, the package the update server names, the
// client and folder the product record names) are taken only when the
// system would create or open exactly the plain file they spell, below the
// folder they are joined to. The system changes some names on the way: it
// ends a name at a NUL, drops trailing dots and spaces, reads ':' as a drive
// or a stream, opens a device for CON or NUL.TXT, climbs for "..", finds a
// file by its short name ("PROGRA~1.EXE") and ignores letter case. A name
// that any of this would touch is refused rather than repaired.
//
// Pure C++, so that the rules are fuzzed natively against a model of the
// system's path handling (fuzz/EntryName_fuzz.cpp).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

enum class NameFault
{
    None,
    Empty,               // no name, or an empty element ("a//b")
    Rooted,              // begins with a separator: a path from the drive's root
    ControlCharacter,    // NUL (where the system ends the name) or another control character
    ReservedCharacter,   // ':' (a drive or a stream), a separator inside one element, or < > " | ? *
    DotElement,          // "." or "..": the folder itself or its parent
    TrailingDotOrSpace,  // dropped by the system: "RuvoRun.exe." is created as "RuvoRun.exe"
    DeviceName,          // CON, PRN, AUX, NUL, COM0-9, LPT0-9, CONIN$, CONOUT$, with or without an extension
    ShortNameForm,       // an 8.3 name with '~': it may be another file's short name
    CaseTwin,            // the same file as an earlier entry: differs from it only by letter case
};

// A few words for the log.
const char* NameFaultText(NameFault fault);

// One element of a path: a file or folder name without any separator.
NameFault CheckNameElement(const std::wstring& element);

// A zip entry's name: elements separated by '/' or '\', relative, ended by
// one separator when the entry is a folder.
NameFault CheckEntryName(const std::wstring& name);
inline bool IsSafeEntryName(const std::wstring& name) { return CheckEntryName(name) == NameFault::None; }

// The file an entry name stands for as the file system compares names:
// separators as '\', no trailing separator, every letter as the smallest
// unit of its case class (FoldCase).
std::wstring EntryNameKey(const std::wstring& name);

// Windows' file systems compare names one UTF-16 unit at a time through the
// upper-case table of the volume, written by the Windows that formatted it
// from the Unicode simple case mappings it knew; versions differ (the dotless
// i, the long s, the Kelvin sign). The key joins every unit that any simple
// mapping connects (upper, lower or title case), so two names that some
// volume takes for one file always get one key. Surrogates stay as they are:
// no table has entries beyond the 16-bit units.
wchar_t FoldCase(wchar_t unit);

// The index of the first entry whose name is not safe or that names the file
// of an earlier entry, with its fault; names.size() when every name is safe.
size_t FindUnsafeEntry(const std::vector<std::wstring>& names, NameFault& fault);
