// For tests that need a file in the system folder of their Wine prefix, as
// an installed component lies there on Windows (a codec, a capture SDK).
// Never call this outside a throwaway prefix: it changes the machine.
#pragma once

#include <windows.h>

#include <string>

// Copies from into the system folder as name. Tests run side by side in one
// prefix: a copy that is already in place (CopyFile keeps the write time)
// stays; a new one is copied under another name and renamed, so that no
// process loads a half-written DLL. When the rename fails because another
// process has the old copy loaded, that copy (from the same build) serves.
inline bool CopyIntoSystemFolder(const std::wstring& from, const wchar_t* name)
{
    wchar_t system[MAX_PATH];
    UINT length = GetSystemDirectoryW(system, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return false;
    std::wstring to = std::wstring(system) + L"\\" + name;
    WIN32_FILE_ATTRIBUTE_DATA sourceData, installedData;
    if (!GetFileAttributesExW(from.c_str(), GetFileExInfoStandard, &sourceData))
        return false;
    bool current = GetFileAttributesExW(to.c_str(), GetFileExInfoStandard, &installedData)
        && installedData.nFileSizeLow == sourceData.nFileSizeLow
        && CompareFileTime(&installedData.ftLastWriteTime, &sourceData.ftLastWriteTime) == 0;
    if (current)
        return true;
    std::wstring temporary = to + L"." + std::to_wstring(GetCurrentProcessId()) + L".tmp";
    if (!CopyFileW(from.c_str(), temporary.c_str(), FALSE))
        return false;
    if (!MoveFileExW(temporary.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        DeleteFileW(temporary.c_str());
        return GetFileAttributesW(to.c_str()) != INVALID_FILE_ATTRIBUTES;
    }
    return true;
}
