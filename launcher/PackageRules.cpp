/*
 * Judges the entries of an upgrade package by fixed tables alone. CheckEntryKind runs a name
 * through its tests in a fixed order and returns the first fault; programs are looked up by their
 * whole relative path, other files by their last extension. Names are compared as EntryNameKey
 * gives them, so letter case and the choice of separator make no difference. CheckDeclaredSizes
 * holds the declared sizes against the bounds and the free space before anything has to be
 * unpacked.
 */
#include "launcher/PackageRules.h"

#include "launcher/PlainName.h"

#include <iterator>

const wchar_t kLauncherProgram[] = L"RuvoRun.exe";
const wchar_t kProductRecordEntry[] = L"config\\Ruvo.dat";
const wchar_t kInstallWorkFolder[] = L"RuvoRun.install";
const wchar_t kRefusedWorkFolder[] = L"RuvoRun.refused";

namespace {

// The programs and libraries of the program folder, as the build puts them
// there (the launcher's test `ShippedProgramsAreThoseOfTheProgramFolder`
// compares), and the client the product record names by default.
const wchar_t* const kShippedPrograms[] = {
    L"RuvoRun.exe",       L"RuvoLIME.exe",     L"Brivant.exe",      L"Probenix.dll",
    L"Blendor.dll",       L"Sonexa.dll",       L"RuvoAudio.dll",    L"RuvoCamDevice.dll",
    L"RuvoVideo.dll",     L"RuvoProxy.dll",    L"Skarn.dll",        L"vantcamx.dll",
    L"VantRecoder.dll",   L"GIPSSoundWareDLL.dll", L"ComCapture.dll", L"G722.dll",
    L"X264Codec.dll",     L"Wirelo.dll",       L"TSCRec3.dll",      L"RuvoUSM.dll",
    L"RuvoTRelay.dll",    L"qelcam.dll",       L"RuvoServer.dll",   L"Logger.dll",
    L"RuvoScrCap.dll",    L"FennikCtrl.ocx",   L"VxMpeg2TS.ax",     L"files\\Reelsmith.exe",
    L"files\\amcap.exe",  L"files\\avc2avi.exe",
};

// The kinds of data the product keeps in its program folder: its records
// (.dat, .rvo), settings (.ini), licences and notes (.txt), skin pictures
// (.bmp) and sounds (.wav).
const wchar_t* const kDataExtensions[] = {L"DAT", L"RVO", L"INI", L"TXT", L"BMP", L"WAV"};

// Written in upper case because they are compared with folded keys; an entry in lower case would
// never match. The same holds for the data kinds above.
const wchar_t* const kProgramExtensions[] = {L"EXE", L"DLL", L"OCX", L"AX"};

// Unicode's format characters of the 16-bit units (general category Cf):
// direction overrides and marks, zero-width characters, the byte order mark.
struct Range
{
    // Both ends belong to the range.
    unsigned first, last;
};
const Range kFormatCharacters[] = {
    {0x00AD, 0x00AD}, {0x0600, 0x0605}, {0x061C, 0x061C}, {0x06DD, 0x06DD}, {0x070F, 0x070F},
    {0x0890, 0x0891}, {0x08E2, 0x08E2}, {0x180E, 0x180E}, {0x200B, 0x200F}, {0x202A, 0x202E},
    {0x2060, 0x2064}, {0x2066, 0x206F}, {0xFEFF, 0xFEFF}, {0xFFF9, 0xFFFB},
};

// Format characters, surrogates (no name the product ships goes beyond the
// 16-bit units, and the upper-case tables end there) and non-characters.
bool IsRefusedCharacter(wchar_t c)
{
    unsigned u = unsigned(c);
    if ((u >= 0xD800 && u <= 0xDFFF) || u == 0xFFFE || u == 0xFFFF || u > 0xFFFF)
        return true;
    for (const Range& range : kFormatCharacters)
        if (u >= range.first && u <= range.last)
            return true;
    return false;
}

std::wstring Key(const std::wstring& text) { return EntryNameKey(text); }

// The extension after the last dot of the last element, as a key; empty when none.
std::wstring ExtensionKey(const std::wstring& name)
{
    std::wstring file = FileNameOf(name);
    size_t dot = file.find_last_of(L'.');
    return dot == std::wstring::npos ? std::wstring() : Key(file.substr(dot + 1));
}

bool EndsWithKey(const std::wstring& element, const wchar_t* suffix)
{
    // suffix must already be in key form, since only the element is folded. The size test comes
    // first: without it the subtraction would wrap for an element shorter than the suffix.
    std::wstring key = Key(element);
    std::wstring tail(suffix);
    return key.size() >= tail.size() && key.compare(key.size() - tail.size(), tail.size(), tail) == 0;
}

std::vector<std::wstring> Elements(const std::wstring& name)
{
    // Starts with one open element, so "files/" gives "files" and an empty one that is dropped
    // again below, and an empty name gives no element at all.
    std::vector<std::wstring> elements(1);
    for (wchar_t c : name) {
        if (c == L'/' || c == L'\\')
            elements.emplace_back();
        else
            elements.back() += c;
    }
    if (elements.back().empty())
        elements.pop_back();
    return elements;
}

}  // namespace

const char* KindFaultText(KindFault fault)
{
    switch (fault) {
    case KindFault::None: return "allowed";
    case KindFault::NotShippedKind: return "a kind of file the product does not ship";
    case KindFault::Manifest: return "an external manifest";
    case KindFault::RedirectionFolder: return "a .local redirection folder";
    case KindFault::FormatCharacter: return "an invisible or direction-changing character";
    case KindFault::LauncherFolder: return "the launcher's install folder";
    case KindFault::NotShippedProgram: return "a program the product does not ship";
    }
    return "unknown";
}

std::wstring FileNameOf(const std::wstring& path)
{
    size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

bool IsProgramFileName(const std::wstring& name)
{
    std::wstring extension = ExtensionKey(name);
    for (const wchar_t* program : kProgramExtensions)
        if (extension == program)
            return true;
    return false;
}

bool IsShippedDataName(const std::wstring& name)
{
    std::wstring extension = ExtensionKey(name);
    for (const wchar_t* data : kDataExtensions)
        if (extension == data)
            return true;
    return false;
}

const std::vector<std::wstring>& ShippedPrograms()
{
    static const std::vector<std::wstring> programs(std::begin(kShippedPrograms), std::end(kShippedPrograms));
    return programs;
}

bool IsShippedProgram(const std::wstring& relative)
{
    // The folder is part of the key: "FILES/AmCap.exe" matches the entry below files, while
    // "amcap.exe" alone does not.
    std::wstring key = Key(relative);
    for (const std::wstring& program : ShippedPrograms())
        if (key == Key(program))
            return true;
    return false;
}

bool IsClientProgramName(const std::wstring& name)
{
    return name.find_first_of(L"\\/") == std::wstring::npos && ExtensionKey(name) == L"EXE" &&
           IsShippedProgram(name) && Key(name) != Key(kLauncherProgram);
}

KindFault CheckEntryKind(const std::wstring& name, bool folder)
{
    for (wchar_t c : name)
        if (IsRefusedCharacter(c))
            return KindFault::FormatCharacter;
    std::vector<std::wstring> elements = Elements(name);
    if (elements.empty())
        return KindFault::NotShippedKind;
    // Tested before the return for folders, so the folder entry itself is refused as well as the
    // files in it. Only the first element counts, as these folders lie directly in the program
    // folder.
    if (Key(elements[0]) == Key(kInstallWorkFolder) || Key(elements[0]) == Key(kRefusedWorkFolder))
        return KindFault::LauncherFolder;
    // "<program>.local" makes the loader take that program's libraries from
    // it, whatever kind of file or folder it is.
    for (const std::wstring& element : elements)
        if (EndsWithKey(element, L".LOCAL"))
            return KindFault::RedirectionFolder;
    if (folder)
        return KindFault::None;
    // Would be refused further down anyway as a kind not shipped; the test here gives the more
    // precise fault.
    if (EndsWithKey(elements.back(), L".MANIFEST"))
        return KindFault::Manifest;
    // A program is judged by its full place: "files/RuvoRun.exe" has a known file name but is not
    // in the list, so it is refused.
    if (IsProgramFileName(name))
        return IsShippedProgram(name) ? KindFault::None : KindFault::NotShippedProgram;
    return IsShippedDataName(name) ? KindFault::None : KindFault::NotShippedKind;
}

const char* SizeFaultText(SizeFault fault)
{
    switch (fault) {
    case SizeFault::None: return "within the bounds";
    case SizeFault::TooManyEntries: return "more entries than a package may hold";
    case SizeFault::EntryTooLarge: return "an entry larger than a package may bring";
    case SizeFault::PackageTooLarge: return "more bytes than a package may bring";
    case SizeFault::NoRoom: return "not enough free space on the disk";
    }
    return "unknown";
}

SizeFault CheckDeclaredSizes(const std::vector<uint64_t>& sizes, uint64_t freeBytes, size_t& index)
{
    // Stays at the count for the faults that belong to no single entry: too many entries, or too
    // little room.
    index = sizes.size();
    if (sizes.size() > kMaxPackageEntries)
        return SizeFault::TooManyEntries;
    uint64_t total = 0;
    for (size_t i = 0; i < sizes.size(); ++i) {
        index = i;
        // Each entry is bounded before it is added and the total after, so the sum never passes
        // 320 MiB and cannot overflow. Four entries of 64 MiB are accepted; a fifth of one byte
        // returns PackageTooLarge with index 4.
        if (sizes[i] > kMaxEntryBytes)
            return SizeFault::EntryTooLarge;
        total += sizes[i];
        if (total > kMaxPackageBytes)
            return SizeFault::PackageTooLarge;
    }
    index = sizes.size();
    // The reserve is tested first because the unsigned subtraction would wrap on a nearly full
    // disk. A package of 256 MiB needs 272 MiB free, and even an empty one needs the 16 MiB of the
    // reserve.
    if (freeBytes < kFreeSpaceReserve || total > freeBytes - kFreeSpaceReserve)
        return SizeFault::NoRoom;
    return SizeFault::None;
}
