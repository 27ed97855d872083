// What an upgrade package may bring into the program folder: only the kinds
// of file the product ships, programs only under the names of the product's
// own programs, and no more bytes than a release needs. Everything else
// (scripts, shortcuts, HTML applications, manifests, ".local" redirection
// folders, names that show other than they are) is refused with the whole
// package.
//
// Pure C++, fuzzed with the entry-name rules (fuzz/EntryName_fuzz.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class KindFault
{
    None,
    NotShippedKind,     // an extension the product never ships (scripts, shortcuts, HTML applications, ...)
    Manifest,           // an external manifest: the loader would honour it
    RedirectionFolder,  // "<program>.local": the loader would take libraries from it
    FormatCharacter,    // an invisible or direction-changing character: the name shows other than it is
    LauncherFolder,     // the launcher's own install folder, or where it sets a journal aside
    NotShippedProgram,  // a program or library under a name the product does not ship
};

const char* KindFaultText(KindFault fault);

// An entry name that passed the plain-name rules (PlainName.h): a file when
// folder is false. Programs (IsProgramFileName) must be at the place of one
// of the product's programs (IsShippedProgram); other files must be of a data
// kind the product ships (IsShippedDataName).
KindFault CheckEntryKind(const std::wstring& name, bool folder);

// ".exe", ".dll", ".ocx" and ".ax", in any letter case the file system joins.
bool IsProgramFileName(const std::wstring& name);
// A name of the product's programs or libraries below the program folder
// ('/' or '\' separated), as a release's package may replace them.
bool IsShippedProgram(const std::wstring& relative);
// The extension of one of the data kinds the product keeps in its program folder.
bool IsShippedDataName(const std::wstring& name);

// The programs and libraries of the product, as relative paths below the program folder.
const std::vector<std::wstring>& ShippedPrograms();

// The file name of a path, after its last separator.
std::wstring FileNameOf(const std::wstring& path);

// The client a product record may name: one of the product's programs in the
// program folder itself, never the launcher (which would start itself).
bool IsClientProgramName(const std::wstring& name);
extern const wchar_t kLauncherProgram[];
// The product record's place below the program folder.
extern const wchar_t kProductRecordEntry[];

// The launcher's own folder in the program folder, for an install's journal
// and the files it moved aside (InstallJournal.h); no package may bring it.
extern const wchar_t kInstallWorkFolder[];
// Where a journal the launcher refused to act on is set aside, with its folder.
extern const wchar_t kRefusedWorkFolder[];

// Bounds on what a package unpacks to. A release of every program and file
// the product ships is a small part of them.
const uint64_t kMaxEntryBytes = 64ull << 20;
const uint64_t kMaxPackageBytes = 256ull << 20;
const size_t kMaxPackageEntries = 4096;
// Room kept free beyond the package on the disks it is unpacked to.
const uint64_t kFreeSpaceReserve = 16ull << 20;

enum class SizeFault
{
    None,
    TooManyEntries,
    EntryTooLarge,
    PackageTooLarge,
    NoRoom,  // the disk has not the room for the package and the reserve
};

const char* SizeFaultText(SizeFault fault);

// The declared (uncompressed) sizes of the entries, against the bounds and
// the free bytes of the disk; index: the entry at fault, if any.
SizeFault CheckDeclaredSizes(const std::vector<uint64_t>& sizes, uint64_t freeBytes, size_t& index);
