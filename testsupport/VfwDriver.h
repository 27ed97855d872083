// For tests that need a Video for Windows driver in their Wine prefix: the
// DLL goes into the system folder and a value "vidc.<handler>" under
// Drivers32 names it, the way a codec is installed on Windows, so ICOpen,
// ICInfo and DirectShow find it in every process of the prefix.
//
// Never call these outside a throwaway prefix: they change the machine.
#pragma once

#include <windows.h>

#include <cwchar>
#include <string>

#include "classlib/Handle.h"
#include "testsupport/SystemFolder.h"

inline const wchar_t* VfwDrivers32Key()
{
    return L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Drivers32";
}

// Copies from into the system folder as installedName and sets the value
// valueName (as "vidc.X264") to installedName.
inline bool InstallVfwDriverForTests(const std::wstring& from, const wchar_t* installedName, const wchar_t* valueName)
{
    if (!CopyIntoSystemFolder(from, installedName))
        return false;
    CRegKey key;
    if (key.Create(HKEY_LOCAL_MACHINE, VfwDrivers32Key(), KEY_SET_VALUE, 0) != ERROR_SUCCESS)
        return false;
    return key.SetValue(valueName, REG_SZ, installedName, DWORD((wcslen(installedName) + 1) * sizeof(wchar_t))) ==
           ERROR_SUCCESS;
}

// Removes the registration (the DLL stays); for tests of the "no codec" path.
inline bool RemoveVfwDriverForTests(const wchar_t* valueName)
{
    CRegKey key;
    if (key.Open(HKEY_LOCAL_MACHINE, VfwDrivers32Key(), KEY_SET_VALUE) != ERROR_SUCCESS)
        return true;
    LONG result = key.DeleteValue(valueName);
    return result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND;
}
