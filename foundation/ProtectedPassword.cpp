#include "foundation/ProtectedPassword.h"

#include <windows.h>
#include <wincrypt.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/AppUtils.h"
#include "foundation/Base64.h"
#include "foundation/LoggerBinding.h"

namespace {

// Every data-protection blob starts with the blob version 1 as a 32-bit
// number, followed by the provider's identifier (which differs between
// implementations) and the master key data, well over 40 bytes in all. A
// Base64 text that decodes to such a start is a protected password, even when
// this user cannot unprotect it.
bool IsProtectedBlob(const std::vector<unsigned char>& blob)
{
    static const unsigned char version[4] = {0x01, 0x00, 0x00, 0x00};
    return blob.size() >= 40 && std::memcmp(blob.data(), version, sizeof(version)) == 0;
}

}  // namespace

CStringW ProtectPassword(const wchar_t* password)
{
    if (!password || !*password)
        return CStringW();
    DATA_BLOB plain = {DWORD(wcslen(password) * sizeof(wchar_t)),
                       reinterpret_cast<BYTE*>(const_cast<wchar_t*>(password))};
    DATA_BLOB sealed = {0, nullptr};
    if (!CryptProtectData(&plain, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &sealed)) {
        LogWriteln(0, L"ProtectPassword : CryptProtectData failed (error %lu), password not saved", GetLastError());
        return CStringW();
    }
    std::wstring text = Base64Encode(sealed.pbData, sealed.cbData);
    LocalFree(sealed.pbData);
    return CStringW(text.c_str());
}

void UnprotectPassword(const wchar_t* stored, wchar_t* password, int passwordChars)
{
    password[0] = L'\0';
    if (!*stored)
        return;
    std::vector<unsigned char> blob;
    if (!Base64Decode(stored, blob) || !IsProtectedBlob(blob)) {
        WideCopyTruncated(stored, password, passwordChars);
        return;
    }
    DATA_BLOB sealed = {DWORD(blob.size()), blob.data()};
    DATA_BLOB plain = {0, nullptr};
    if (!CryptUnprotectData(&sealed, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &plain))
        return;
    std::wstring text(reinterpret_cast<const wchar_t*>(plain.pbData), plain.cbData / sizeof(wchar_t));
    SecureZeroMemory(plain.pbData, plain.cbData);
    LocalFree(plain.pbData);
    WideCopyTruncated(text.c_str(), password, passwordChars);
    SecureZeroMemory(&text[0], text.size() * sizeof(wchar_t));
}
