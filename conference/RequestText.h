// The text of one server request: fields in order, every field but the last
// followed by U+0001 and the last by U+0002. Integers are written in
// decimal, character fields as that single character, texts as they are.
//
// A field that holds a control character would shift every later field for
// every client once the server stored it, so such a request is refused
// before it is sent, as is one longer than the request buffer.
#pragma once

#include <string>

class CRequestText
{
public:
    // The longest request: the buffer's characters less the terminator.
    enum { MaxLength = 38399 };

    CRequestText& Text(const wchar_t* text);
    CRequestText& Number(long long value);
    CRequestText& Char(wchar_t c);

    // False when a field held a control character or the text outgrew MaxLength.
    bool IsValid() const { return m_valid && m_text.size() <= MaxLength; }
    // The finished text (empty for a request without fields).
    std::wstring Finish() const;

private:
    void Field(const std::wstring& field);

    std::wstring m_text;   // the fields so far, each followed by U+0001
    bool m_valid = true;
};

// True when text holds a character below U+0020 or in U+007F..U+009F.
bool HasControlCharacter(const wchar_t* text);
