#include "conference/LoginName.h"

#include <windows.h>

#include <wchar.h>

#include "conference/RequestText.h"

namespace {

const int kMaxIdentifierBytes = 49;   // kept of the converted identifier
// With its terminator an identifier must stay below 21 bytes.
const int kIdentifierByteLimit = 20;
const int kMinNameChars = 2;

bool IsBlank(wchar_t c)
{
    return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n' || c == 0x3000;
}

int TrimmedLength(const wchar_t* text)
{
    int begin = 0, end = static_cast<int>(wcslen(text));
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    return end - begin;
}

}  // namespace

CStringW LoginIdentifier(const wchar_t* group, const wchar_t* name)
{
    CStringW identifier;
    identifier.Format(L"%s(%s)", group != nullptr ? group : L"", name != nullptr ? name : L"");
    return identifier;
}

int LoginIdentifierBytes(const wchar_t* identifier)
{
    // Converted whole, then counted up to the bytes kept: a character that
    // does not fit whole is not cut in half.
    int bytes = WideCharToMultiByte(CP_ACP, 0, identifier, -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0)
        return 0;
    --bytes;  // the terminator
    return bytes < kMaxIdentifierBytes ? bytes : kMaxIdentifierBytes;
}

LoginNameVerdict CheckLoginName(const wchar_t* group, const wchar_t* name)
{
    if (name == nullptr || TrimmedLength(name) < kMinNameChars)
        return LoginNameTooShort;
    if (HasControlCharacter(name))
        return LoginNameControlCharacter;
    CStringW identifier = LoginIdentifier(group, name);
    if (LoginIdentifierBytes(identifier) >= kIdentifierByteLimit)
        return LoginNameTooLong;
    return LoginNameAccepted;
}
