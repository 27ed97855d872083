/*
 * Builds a request by appending fields in call order and only noting a bad character, so calls can
 * be chained and IsValid asked once before the text is sent.
 */
#include "conference/RequestText.h"

namespace {

bool IsControl(wchar_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

}  // namespace

bool HasControlCharacter(const wchar_t* text)
{
    for (; text != nullptr && *text != L'\0'; ++text) {
        if (IsControl(*text))
            return true;
    }
    return false;
}

void CRequestText::Field(const std::wstring& field)
{
    m_text += field;
    m_text += L'\x0001';
}

CRequestText& CRequestText::Text(const wchar_t* text)
{
    if (HasControlCharacter(text))
        m_valid = false;
    Field(text != nullptr ? text : L"");
    return *this;
}

CRequestText& CRequestText::Number(long long value)
{
    Field(std::to_wstring(value));
    return *this;
}

CRequestText& CRequestText::Char(wchar_t c)
{
    if (IsControl(c))
        m_valid = false;
    Field(std::wstring(1, c));
    return *this;
}

std::wstring CRequestText::Finish() const
{
    std::wstring text = m_text;
    // Turns the last separator into the end mark, on the copy, so m_text can still take fields;
    // back() needs a non-empty string.
    if (!text.empty())
        text.back() = L'\x0002';
    return text;
}
