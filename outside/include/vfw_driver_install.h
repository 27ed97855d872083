// For tests that need a Video for Windows driver in their Wine prefix: the
// DLL goes into the system folder and a value "vidc.<handler>" under
// Drivers32 names it, the way a codec is installed on Windows, so ICOpen,
// ICInfo and DirectShow find it in every process of the prefix.
//
// Never call these outside a throwaway prefix: they change the machine.
#pragma once

#include <windows.h>

#include <string>

inline const wchar_t* VfwDrivers32Key()
{
    return L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Drivers32";
}

// Copies from into the system folder as installedName (when that copy is not
// already current) and sets the value valueName to installedName.
inline bool InstallVfwDriverForTests(const std::wstring& from, const wchar_t* installedName, const wchar_t* valueName)
{
    wchar_t system[MAX_PATH];
    UINT length = GetSystemDirectoryW(system, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return false;
    std::wstring to = std::wstring(system) + L"\\" + installedName;
    // Tests run side by side in one prefix: a copy that is already in place
    // (CopyFile keeps the write time) stays; a new one is copied under another
    // name and renamed, so that no process loads a half-written DLL. When the
    // rename fails because another process has the old copy loaded, that copy
    // (from the same build) serves.
    WIN32_FILE_ATTRIBUTE_DATA sourceData, installedData;
    if (!GetFileAttributesExW(from.c_str(), GetFileExInfoStandard, &sourceData))
        return false;
    bool current = GetFileAttributesExW(to.c_str(), GetFileExInfoStandard, &installedData)
        && installedData.nFileSizeLow == sourceData.nFileSizeLow
        && CompareFileTime(&installedData.ftLastWriteTime, &sourceData.ftLastWriteTime) == 0;
    if (!current) {
        std::wstring temporary = to + L"." + std::to_wstring(GetCurrentProcessId()) + L".tmp";
        if (!CopyFileW(from.c_str(), temporary.c_str(), FALSE))
            return false;
        if (!MoveFileExW(temporary.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) {
            DeleteFileW(temporary.c_str());
            if (GetFileAttributesW(to.c_str()) == INVALID_FILE_ATTRIBUTES)
                return false;
        }
    }
    HKEY key;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, VfwDrivers32Key(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr)
        != ERROR_SUCCESS)
        return false;
    LONG result = RegSetValueExW(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(installedName),
                                 DWORD((wcslen(installedName) + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    return result == ERROR_SUCCESS;
}

// Removes the registration (the DLL stays); for tests of the "no codec" path.
inline bool RemoveVfwDriverForTests(const wchar_t* valueName)
{
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, VfwDrivers32Key(), 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
        return true;
    LONG result = RegDeleteValueW(key, valueName);
    RegCloseKey(key);
    return result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND;
}
