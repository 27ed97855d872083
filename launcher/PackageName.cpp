/*
 * Decides which package file names are acceptable, rewrites a name to suit the system version,
 * builds its download URL and judges whether a redirect stays on the same server. The functions
 * share no state: each works from its arguments and reports through its result or a reference
 * parameter. AdjustPackageName and BuildPackageUrl do not check the name themselves, so
 * IsPlainPackageName has to be called separately. For redirects, both URLs go through one
 * splitter, so host and port are compared in normalized form.
 */
#include "launcher/PackageName.h"

#include "launcher/PlainName.h"

#include <algorithm>

namespace {

bool IsAsciiAlnum(wchar_t c)
{
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9');
}

wchar_t LowerAscii(wchar_t c) { return (c >= L'A' && c <= L'Z') ? wchar_t(c - L'A' + L'a') : c; }

// "http://host[:port]/path" split; the port 80 when none is written.
bool SplitHttpUrl(const std::wstring& url, std::wstring& host, std::wstring& port, std::wstring& path)
{
    const std::wstring scheme = L"http://";
    if (url.size() < scheme.size())
        return false;
    for (size_t i = 0; i < scheme.size(); ++i)
        if (LowerAscii(url[i]) != scheme[i])
            return false;
    // The search starts after the scheme, or its own slashes would end the authority at once.
    size_t slash = url.find(L'/', scheme.size());
    std::wstring authority = url.substr(scheme.size(), slash == std::wstring::npos ? std::wstring::npos
                                                                                    : slash - scheme.size());
    path = slash == std::wstring::npos ? L"/" : url.substr(slash);
    if (authority.empty() || authority.find_first_of(L"@\\?#") != std::wstring::npos)
        return false;
    size_t colon = authority.find(L':');
    host = authority.substr(0, colon);
    port = colon == std::wstring::npos ? L"80" : authority.substr(colon + 1);
    if (host.empty() || port.empty() || port.find_first_not_of(L"0123456789") != std::wstring::npos)
        return false;
    // Drops leading zeros so equal ports compare equal as text: "0080" becomes "80". The min keeps
    // the last digit, so "000" becomes "0" rather than empty.
    port.erase(0, std::min(port.find_first_not_of(L'0'), port.size() - 1));
    for (wchar_t& c : host)
        c = LowerAscii(c);
    return true;
}

}  // namespace

bool FollowOnSameServer(const std::wstring& requested, const std::wstring& location, std::wstring& next)
{
    std::wstring host, port, path;
    if (!SplitHttpUrl(requested, host, port, path) || location.empty())
        return false;
    if (location.find_first_of(L" \t\r\n") != std::wstring::npos)
        return false;
    if (location[0] == L'/') {
        // "//host/path" names a server of its own.
        if (location.size() > 1 && location[1] == L'/')
            return false;
        next = L"http://" + requested.substr(7, requested.find(L'/', 7) - 7) + location;
        return true;
    }
    std::wstring toHost, toPort, toPath;
    if (!SplitHttpUrl(location, toHost, toPort, toPath) || toHost != host || toPort != port)
        return false;
    next = location;
    return true;
}

bool IsPlainPackageName(const std::wstring& name)
{
    if (CheckNameElement(name) != NameFault::None || name.find(L"..") != std::wstring::npos)
        return false;
    for (wchar_t c : name)
        if (!IsAsciiAlnum(c) && c != L'.' && c != L'_' && c != L'-')
            return false;
    return true;
}

int IsExePackage(const std::wstring& name)
{
    size_t dot = name.find_last_of(L'.');
    if (dot == std::wstring::npos)
        return 0;
    std::wstring extension = name.substr(dot + 1);
    if (extension.size() != 3)
        return 0;
    for (wchar_t& c : extension)
        if (c >= L'A' && c <= L'Z')
            c = wchar_t(c - L'A' + L'a');
    return extension == L"exe" ? 1 : 0;
}

void AdjustPackageName(std::wstring& name, const SystemVersion& system)
{
    if (IsExePackage(name) || !system.IsAboveWindows2000() || system.IsWindowsXP())
        return;
    size_t dot = name.find_last_of(L'.');
    // On 6.1, "a.tar.gz" becomes "a.tar.exe". Without a dot, npos makes substr return the whole
    // name.
    name = name.substr(0, dot) + L".exe";
}

std::wstring BuildPackageUrl(const std::wstring& server, const std::wstring& name)
{
    static const wchar_t digits[] = L"0123456789ABCDEF";
    std::wstring encoded;
    for (wchar_t c : name) {
        if (IsAsciiAlnum(c) || c == L'.' || c == L'_' || c == L'-' || c == L'~') {
            encoded += c;
        } else {
            // Only plain names reach here; anything else goes out as UTF-8 escapes.
            char utf8[4];
            int n = 0;
            unsigned u = unsigned(c);
            if (u < 0x80) {
                utf8[n++] = char(u);
            } else if (u < 0x800) {
                utf8[n++] = char(0xC0 | (u >> 6));
                utf8[n++] = char(0x80 | (u & 0x3F));
            } else {
                // Three bytes cover values up to 0xFFFF. In the two-byte branch above, 0xE9 gives
                // C3 A9, sent as "%C3%A9".
                utf8[n++] = char(0xE0 | (u >> 12));
                utf8[n++] = char(0x80 | ((u >> 6) & 0x3F));
                utf8[n++] = char(0x80 | (u & 0x3F));
            }
            for (int i = 0; i < n; ++i) {
                encoded += L'%';
                // The cast matters where char is signed: bytes from 0x80 up would otherwise give a
                // negative index.
                encoded += digits[(unsigned char)utf8[i] >> 4];
                encoded += digits[(unsigned char)utf8[i] & 15];
            }
        }
    }
    return L"http://" + server + L"/Admintool/software/" + encoded;
}
