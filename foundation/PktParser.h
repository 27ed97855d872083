// Packet text tokenizer.
//
// Packet text is a run of fields, each ended by a separator character: U+0001
// ends a field and U+0002 ends a packet (in narrow programs the bytes 0x01 and
// 0x02). Control texts between participants use ',' for both. The tokenizer
// does not group fields into records: both separators end a token alike, and
// the text after the last separator never becomes a token.
//
// One template serves the wide main program and the narrow programs; each
// object owns its tokens, so objects on different threads parse independently.
#pragma once

#include <string>
#include <vector>

template <class Char>
class CPktParserT
{
public:
    typedef std::basic_string<Char> String;

    // The longest field kept; a longer one ends the parse (the tokens found
    // before it stay). Server events never carry one: their buffers hold
    // this many characters plus the terminator.
    enum { MaxTokenLength = 38399 };

    CPktParserT() : m_sep1(Char(1)), m_sep2(Char(2)) {}
    CPktParserT(Char sep1, Char sep2) : m_sep1(sep1), m_sep2(sep2) {}
    virtual ~CPktParserT() {}

    void SetSeparators(Char sep1, Char sep2)
    {
        m_sep1 = sep1;
        m_sep2 = sep2;
    }

    // Replaces the tokens by those of text[0..count). Returns the number of
    // characters scanned: count, 0 for a count that is not positive, or the
    // position of the separator that closed an over-long field.
    int Parse(const Char* text, int count)
    {
        m_tokens.clear();
        if (text == nullptr || count <= 0)
            return 0;
        int start = 0;
        int end = -1;  // the first null of the field, which ends the token's text
        for (int i = 0; i < count; ++i) {
            const Char c = text[i];
            if (c != m_sep1 && c != m_sep2) {
                if (c == Char(0) && end < 0)
                    end = i;
                continue;
            }
            if (i - start > MaxTokenLength)
                return i;
            m_tokens.emplace_back(text + start, text + (end < 0 ? i : end));
            start = i + 1;
            end = -1;
        }
        return count;
    }

    int GetCount() const { return static_cast<int>(m_tokens.size()); }

    // The token at index, or null when the index is out of range. The pointer
    // stays valid until the next Parse or Clear.
    const Char* GetAt(int index) const
    {
        if (index < 0 || index >= GetCount())
            return nullptr;
        return m_tokens[index].c_str();
    }

    // A copy of the token; empty for an index out of range.
    String GetToken(int index) const
    {
        if (index < 0 || index >= GetCount())
            return String();
        return m_tokens[index];
    }

    // One character of a token; 0 when the token index is out of range.
    Char GetCharAt(int tokenIndex, int charIndex) const
    {
        if (tokenIndex < 0 || tokenIndex >= GetCount())
            return Char(0);
        const String& token = m_tokens[tokenIndex];
        if (charIndex < 0 || charIndex >= static_cast<int>(token.size()))
            return Char(0);
        return token[charIndex];
    }

    void Clear() { m_tokens.clear(); }

private:
    Char m_sep1;
    Char m_sep2;
    std::vector<String> m_tokens;
};

typedef CPktParserT<wchar_t> CPktParserW;
typedef CPktParserT<char> CPktParserA;

// Wide deliverables parse wide text, narrow ones narrow text.
#ifdef UNICODE
typedef CPktParserW CPktParser;
#else
typedef CPktParserA CPktParser;
#endif

// Separators of the conference server's packet text.
#define dfSVR_FIELD_SEP  L'\x0001'
#define dfSVR_PACKET_END L'\x0002'
