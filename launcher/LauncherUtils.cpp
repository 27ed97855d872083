/*
 * Deletes files, links and folder trees, finds out whether a name is a link, and writes the
 * launcher's log. Before a file or link is removed, its name is opened as itself and the handle is
 * compared with the path, so a system that followed a link anyway is noticed while nothing has
 * changed yet. Tree deletion passes files and reparse points to that guarded removal and recurses
 * into entries marked as plain folders. The log folder is built from the global folders and
 * settings at the moment of the call, so a line lands below the product folder set by then.
 */
#include "launcher/LauncherUtils.h"

#include <stdarg.h>

#include <string>
#include <vector>

#include "classlib/Handle.h"
#include "foundation/AppUtils.h"
#include "foundation/PathUtils.h"
#include "launcher/LauncherSettings.h"

namespace {

const int kLogTextChars = 4095;

// A handle on the name itself: a reparse point is asked for as the link, not
// what it points to (Wine 8 opens the target all the same: IsOwnHandle tells).
HANDLE OpenName(const wchar_t* path, DWORD access)
{
    return CreateFileW(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// Empty when the system cannot tell the path, so callers must treat an empty result as failure and
// not as a path.
std::wstring FinalPath(HANDLE handle)
{
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        DWORD length = GetFinalPathNameByHandleW(handle, buffer.data(), DWORD(buffer.size()),
                                                 FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0)
            return std::wstring();
        // On success the length leaves out the terminating null and is smaller than the buffer.
        // When the buffer is too small it is the size needed, so the loop grows the buffer and
        // asks again.
        if (length < buffer.size())
            return std::wstring(buffer.data(), length);
        buffer.resize(length + 1);
    }
}

// Whether the handle opened on path is what path names: the link itself (a
// reparse point opened as one), or a file or folder that the system found at
// its own name, below its folder, not through a link.
bool IsOwnHandle(HANDLE handle, const wchar_t* path)
{
    FILE_ATTRIBUTE_TAG_INFO tag = {};
    if (!GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag))
        return false;
    // The open asked for the link itself and got it, so a reparse point needs no comparison of
    // paths.
    if (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return true;
    // A name marked as a link whose handle is not one: the system followed it.
    DWORD attributes = GetFileAttributesW(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return false;
    std::wstring name(path);
    size_t slash = name.find_last_of(L"\\/");
    if (slash == std::wstring::npos)
        return false;
    // The folder's real path plus the last part of the name is where the entry must lie if no link
    // was followed.
    CHandle folder(OpenName(name.substr(0, slash).c_str(), FILE_READ_ATTRIBUTES));
    if (!folder.IsValid())
        return false;
    std::wstring expected = FinalPath(folder);
    std::wstring found = FinalPath(handle);
    if (expected.empty() || found.empty())
        return false;
    // The root of a volume already ends in a backslash, other folders do not: "\\?\C:\app" and
    // "old.txt" give "\\?\C:\app\old.txt".
    if (expected.back() != L'\\')
        expected += L'\\';
    expected += name.substr(slash + 1);
    // Letter case is ignored because the caller may spell the name differently from the disk.
    return CompareStringOrdinal(expected.c_str(), -1, found.c_str(), -1, TRUE) == CSTR_EQUAL;
}

}  // namespace

bool IsLinkPath(const wchar_t* path)
{
    DWORD attributes = GetFileAttributesW(path);
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return false;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return true;
    CHandle handle(OpenName(path, FILE_READ_ATTRIBUTES));
    return handle.IsValid() && !IsOwnHandle(handle, path);
}

int RemoveOwnName(const wchar_t* path)
{
    // The check, the attribute change and the deletion share this one handle, so what was checked
    // is what gets deleted, even if the name is given to something else meanwhile.
    CHandle handle(OpenName(path, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES));
    if (!handle.IsValid())
        return 0;
    if (!IsOwnHandle(handle, path)) {
        // Removing it would remove what the link points to.
        SetLastError(ERROR_CANT_RESOLVE_FILENAME);
        return 0;
    }
    FILE_BASIC_INFO basic = {};
    if (GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) &&
        (basic.FileAttributes & FILE_ATTRIBUTE_READONLY)) {
        basic.FileAttributes &= ~DWORD(FILE_ATTRIBUTE_READONLY);
        // Zero attributes mean "leave unchanged" to the system, so a file that was read-only and
        // nothing else would keep that mark without this replacement.
        if (basic.FileAttributes == 0)
            basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
        SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic);
    }
    FILE_DISPOSITION_INFO disposition = {TRUE};
    return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition) ? 1 : 0;
}

std::wstring FindLink(const wchar_t* path)
{
    DWORD attributes = GetFileAttributesW(path);
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return std::wstring();
    if (IsLinkPath(path))
        return path;
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return std::wstring();
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((std::wstring(path) + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return std::wstring();
    std::wstring link;
    do {
        std::wstring name = found.cFileName;
        // Depth first: a folder is searched completely before its next neighbour, and the first
        // link found ends the loop on all levels.
        if (name != L"." && name != L"..")
            link = FindLink((std::wstring(path) + L"\\" + name).c_str());
    } while (link.empty() && FindNextFileW(search, &found));
    FindClose(search);
    return link;
}

std::wstring FinalPathOf(const wchar_t* path)
{
    // Without the reparse point flag the system follows links here. Backup semantics are what lets
    // a folder be opened.
    CHandle handle(CreateFileW(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return handle.IsValid() ? FinalPath(handle) : std::wstring();
}

int DeleteFolderTree(const wchar_t* path)
{
    // A link is removed as the link, or stays: nothing is deleted through it.
    DWORD attributes = GetFileAttributesW(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return RemoveOwnName(path);
    // An empty folder is done at once. An error other than "not empty", such as a missing folder,
    // ends with 0.
    if (RemoveDirectoryW(path))
        return 1;
    if (GetLastError() != ERROR_DIR_NOT_EMPTY)
        return 0;
    CStringW pattern;
    pattern.Format(L"%s\\*.*", path);
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(pattern, &found);
    if (search == INVALID_HANDLE_VALUE)
        return 0;
    int result = 1;
    do {
        CStringW name(found.cFileName);
        if (name == L"." || name == L"..")
            continue;
        CStringW entry;
        entry.Format(L"%s\\%s", path, name);
        if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            if (!RemoveOwnName(entry))
                result = 0;
            continue;
        }
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            // The result needs no check: whatever stays in the subfolder makes the final
            // RemoveDirectoryW fail, which gives 0.
            DeleteFolderTree(entry);
            continue;
        }
        // Read-only files go too; a file reached through a link stays.
        if (!RemoveOwnName(entry)) {
            result = 0;
            break;
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
    if (result && !RemoveDirectoryW(path))
        result = 0;
    return result;
}

CStringW LauncherLogFolder()
{
    CStringW folder;
    folder.Format(L"%s\\%s\\Log", Folders().documents, Settings().productFolder);
    return folder;
}

void WriteLauncherLog(const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    AppendFormattedLogLine(LauncherLogFolder(), L"RUVORUN", L"[RUVORUN] ", kLogTextChars, format, args);
    va_end(args);
}
