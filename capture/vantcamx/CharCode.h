// CCharCode: converts one text at a time between the ANSI code page and
// UTF-16, in each direction. A second conversion in the same direction
// before clear() is refused with a message, as the buffers are not reused.
#pragma once

#include <windows.h>

class CCharCode
{
public:
    CCharCode() = default;
    ~CCharCode();
    CCharCode(const CCharCode&) = delete;
    CCharCode& operator=(const CCharCode&) = delete;

    // The converted text, or null (refused or failed; a message was shown).
    const char* ToAnsi(const wchar_t* text);
    const wchar_t* ToWide(const char* text);
    // The current ANSI text, null when empty.
    const char* Ansi() const { return m_ansi; }
    void clear();

private:
    char* m_ansi = nullptr;
    wchar_t* m_wide = nullptr;
};
