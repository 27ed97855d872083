/*
 * Puts a file in place by a rename, and copies only when the system reports two different volumes;
 * other errors go straight back to the caller. FolderOf supplies the folder for both the temporary
 * copy and the free-space query.
 */
#include "foundation/FilePlacement.h"

#include <string>

namespace {

// "C:\a\b.avi" gives "C:\a", "C:\b.avi" gives "C:\" and "b.avi" gives ".". A bare "C:" would mean
// the drive's current folder, not its root.
std::wstring FolderOf(const wchar_t* path)
{
    std::wstring folder(path);
    const size_t slash = folder.find_last_of(L"\\/");
    if (slash == std::wstring::npos)
        return L".";
    // "C:\name": the root keeps its backslash.
    folder.resize(slash == 2 && folder[1] == L':' ? slash + 1 : slash);
    return folder;
}

bool Fail(DWORD code, DWORD* error)
{
    if (error != nullptr)
        *error = code;
    return false;
}

}  // namespace

bool PlaceFileWhole(const wchar_t* source, const wchar_t* target, DWORD* error)
{
    // One volume: a rename, which leaves nothing half done.
    if (MoveFileExW(source, target, MOVEFILE_REPLACE_EXISTING))
        return true;
    DWORD code = GetLastError();
    if (code != ERROR_NOT_SAME_DEVICE)
        return Fail(code, error);

    // GetTempFileName makes the file, so that no other writer takes the name.
    wchar_t part[MAX_PATH] = {};
    if (GetTempFileNameW(FolderOf(target).c_str(), L"~rc", 0, part) == 0)
        return Fail(GetLastError(), error);
    if (!CopyFileW(source, part, FALSE) || !MoveFileExW(part, target, MOVEFILE_REPLACE_EXISTING)) {
        // Read before DeleteFileW, which can overwrite the last error.
        code = GetLastError();
        DeleteFileW(part);
        return Fail(code, error);
    }
    // The target is whole by now, so this result does not change the answer.
    DeleteFileW(source);
    return true;
}

bool FolderHasRoomFor(const wchar_t* path, uint64_t bytes)
{
    // Room for the calling user, which a quota can make smaller than the volume's free space.
    ULARGE_INTEGER available = {};
    if (!GetDiskFreeSpaceExW(FolderOf(path).c_str(), &available, nullptr, nullptr))
        return true;
    return available.QuadPart >= bytes;
}

uint64_t FileBytes(const wchar_t* path)
{
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (!GetFileAttributesExW(path, GetFileExInfoStandard, &data) || (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return 0;
    // Widened before the shift, which a 32-bit value could not take: high 1 and low 5 give
    // 4294967301.
    return (uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}
