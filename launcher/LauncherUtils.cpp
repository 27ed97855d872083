#include "launcher/LauncherUtils.h"

#include <stdarg.h>

#include "foundation/AppUtils.h"
#include "foundation/PathUtils.h"
#include "launcher/LauncherSettings.h"

namespace {

const int kLogTextChars = 4095;

}  // namespace

int DeleteFolderTree(const wchar_t* path)
{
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
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            DeleteFolderTree(entry);
            RemoveDirectoryW(entry);
            continue;
        }
        if (found.dwFileAttributes & FILE_ATTRIBUTE_READONLY)
            SetFileAttributesW(entry, found.dwFileAttributes & ~FILE_ATTRIBUTE_READONLY);
        if (!DeleteFileW(entry)) {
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
