/*
 * Reads the system's version record into static storage and sorts it into codes. Version hands the
 * fields to classifying functions that work on any WindowsVersion. Only IsVistaOrLater loads on
 * demand; before a Load the other queries see a zero record, which classifies as 0.
 */
#include "devcheck/OsVersionInfo.h"

#include <string.h>

OSVERSIONINFOEXW OsVersionInfo::s_record = {};
bool OsVersionInfo::s_loaded = false;

int ClassifyWindowsVersion(const WindowsVersion& version)
{
    // Windows 9x keeps the major and minor version in the high word: 0x040A07CE is build 0x07CE,
    // 1998.
    const DWORD build = version.build & 0xFFFF;
    switch (version.platform) {
    case 1:  // Windows 9x
        if (version.major == 4 && version.minor < 10) {
            if (build == 950)
                return 1;
            if (build > 950 && build <= 1080)
                return 2;
            if (build > 1080)
                return 3;
        } else if (version.major == 4 && version.minor == 10) {
            if (build == 1998)
                return 4;
            if (build > 1998 && build <= 2182)
                return 5;
            if (build > 2182)
                return 6;
        } else if (version.major == 4 && version.minor == 90) {
            return 7;
        }
        return 0;
    case 2:  // NT
        if (version.major == 3 && version.minor == 51)
            return 101;
        if (version.major == 4 && version.minor == 0)
            return 102;
        if (version.major == 5 && version.minor <= 2)
            return 103 + static_cast<int>(version.minor);
        return 0;
    case 3:  // CE
        return 201;
    }
    return 0;
}

int ServicePackNumber(const wchar_t* text)
{
    if (text == nullptr)
        return 0;
    for (int i = 0; i < 128 && text[i] != L'\0'; ++i) {
        if (text[i] < L'0' || text[i] > L'9')
            continue;
        int number = 0;
        // "Service Pack 12" builds 1, then 12. Later digit groups are ignored, and the limit of
        // 128 is the size of szCSDVersion.
        for (int j = i; j < 128 && text[j] >= L'0' && text[j] <= L'9'; ++j)
            number = number * 10 + (text[j] - L'0');
        return number;
    }
    return 0;
}

namespace {

bool IsVersion52Of(const WindowsVersion& version)
{
    return version.platform == 2 && version.major == 5 && version.minor == 2;
}

bool IsVersion51OrLaterOf(const WindowsVersion& version)
{
    return version.platform == 2 && (version.major > 5 || (version.major == 5 && version.minor != 0));
}

}  // namespace

bool IsWindowsVistaOrLater(const WindowsVersion& version)
{
    // Windows XP of any service pack is code 104.
    return IsVersion51OrLaterOf(version) && !IsVersion52Of(version) && ClassifyWindowsVersion(version) != 104;
}

bool OsVersionInfo::Load()
{
    memset(&s_record, 0, sizeof(s_record));
    // The size field tells the system which record is wanted. The short form is accepted by every
    // version, and the extended one, which begins with the same fields, is requested only from NT
    // 5 on.
    s_record.dwOSVersionInfoSize = sizeof(OSVERSIONINFOW);
    if (!GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&s_record)))
        return false;
    s_loaded = true;
    if (s_record.dwPlatformId == VER_PLATFORM_WIN32_NT && s_record.dwMajorVersion > 4) {
        memset(&s_record, 0, sizeof(s_record));
        s_record.dwOSVersionInfoSize = sizeof(OSVERSIONINFOEXW);
        GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&s_record));
    }
    return true;
}

WindowsVersion OsVersionInfo::Version()
{
    // The service pack text points into s_record, so a later Load changes it under the caller.
    return {s_record.dwPlatformId, s_record.dwMajorVersion, s_record.dwMinorVersion, s_record.dwBuildNumber,
            s_record.szCSDVersion};
}

bool OsVersionInfo::IsVersion52()
{
    return IsVersion52Of(Version());
}

bool OsVersionInfo::IsVersion51OrLater()
{
    return IsVersion51OrLaterOf(Version());
}

bool OsVersionInfo::IsVistaOrLater()
{
    if (!s_loaded)
        Load();
    return IsWindowsVistaOrLater(Version());
}
