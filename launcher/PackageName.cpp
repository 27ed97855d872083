#include "launcher/PackageName.h"

#include "launcher/PlainName.h"

namespace {

bool IsAsciiAlnum(wchar_t c)
{
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9');
}

}  // namespace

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
                utf8[n++] = char(0xE0 | (u >> 12));
                utf8[n++] = char(0x80 | ((u >> 6) & 0x3F));
                utf8[n++] = char(0x80 | (u & 0x3F));
            }
            for (int i = 0; i < n; ++i) {
                encoded += L'%';
                encoded += digits[(unsigned char)utf8[i] >> 4];
                encoded += digits[(unsigned char)utf8[i] & 15];
            }
        }
    }
    return L"http://" + server + L"/Admintool/software/" + encoded;
}
