// The Windows version of the system, read once per process and classified;
// the wizard uses it to choose the system's sound settings program.
#pragma once

#include <windows.h>

// The fields of a version record that the classification reads.
struct WindowsVersion
{
    DWORD platform;  // 1 Windows 9x, 2 NT, 3 CE
    DWORD major, minor, build;
    const wchar_t* servicePack;  // the service pack text (first 128 characters read)
};

// 1..7 for the Windows 9x releases by version and build, 101 NT 3.51, 102
// NT 4.0, 103..105 NT 5.0..5.2 (104: Windows XP), 201 CE, 0 anything else.
int ClassifyWindowsVersion(const WindowsVersion& version);
// The decimal number starting at the text's first digit; 0 without digits.
int ServicePackNumber(const wchar_t* text);
// NT 6 or later (5.1 or later, but neither 5.2 nor Windows XP).
bool IsWindowsVistaOrLater(const WindowsVersion& version);

class OsVersionInfo
{
public:
    // Asks the system; false (and not loaded) when it does not answer.
    static bool Load();
    static bool IsLoaded() { return s_loaded; }
    static WindowsVersion Version();
    static int Classification() { return ClassifyWindowsVersion(Version()); }
    static int ServicePack() { return ServicePackNumber(Version().servicePack); }
    static bool IsWindowsXP() { return Classification() == 104; }
    static bool IsWindowsXPServicePack2() { return IsWindowsXP() && ServicePack() == 2; }
    static bool IsVersion52();
    static bool IsVersion51OrLater();
    // Loads the record first when it is not loaded yet.
    static bool IsVistaOrLater();

private:
    static OSVERSIONINFOEXW s_record;
    static bool s_loaded;
};
