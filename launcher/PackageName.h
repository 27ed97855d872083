// Rules for the package file name that the update server names: which names
// are accepted, how a name changes on newer systems, and the download URL.
#pragma once

#include <string>

// The system classes the name rule tells apart (read once at start).
struct SystemVersion
{
    bool ntFamily = true;
    unsigned major = 6;
    unsigned minor = 1;

    bool IsAboveWindows2000() const { return ntFamily && (major > 5 || (major == 5 && minor > 0)); }
    bool IsWindowsXP() const { return ntFamily && major == 5 && minor == 1; }
};

// A plain file name (PlainName.h) of letters, digits, '.', '_' and '-', with
// no ".." anywhere: "." and "..", "pack.", "nul.zip" are refused. Anything
// else could name another file or folder on the disk or the server.
bool IsPlainPackageName(const std::wstring& name);

// 1 when the text after the last '.' is "exe" in any letter case.
int IsExePackage(const std::wstring& name);

// Above Windows 2000 except XP a non-program package is fetched as
// "<name before its last dot>.exe" (a name without a dot gains ".exe").
void AdjustPackageName(std::wstring& name, const SystemVersion& system);

// "http://<server>/Admintool/software/<name>", the name percent-encoded.
std::wstring BuildPackageUrl(const std::wstring& server, const std::wstring& name);

// Where an answer's redirect leads when it stays on the server the request
// went to: an absolute path, or an "http://" URL of the same host and port
// (letter case aside). False for another server, another scheme, or a
// Location that is not one of these.
bool FollowOnSameServer(const std::wstring& requested, const std::wstring& location, std::wstring& next);
