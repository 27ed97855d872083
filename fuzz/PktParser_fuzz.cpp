// The packet text tokenizer, narrow and wide, with the server's separators
// and with the control texts' comma, against a plain split by its rules:
// each separator ends a token, a zero ends a token's text, text after the
// last separator is no token, and a token longer than 38,399 characters ends
// the parse at its separator.
#include "foundation/PktParser.h"

#include "fuzz/FuzzSupport.h"

#include <string>

namespace {

template <class Char>
struct Split
{
    std::vector<std::basic_string<Char>> tokens;
    int scanned = 0;
};

template <class Char>
Split<Char> ModelSplit(const std::basic_string<Char>& text, Char sep1, Char sep2)
{
    Split<Char> out;
    out.scanned = int(text.size());
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != sep1 && text[i] != sep2)
            continue;
        if (i - start > CPktParserT<Char>::MaxTokenLength) {
            out.scanned = int(i);
            break;
        }
        out.tokens.push_back(std::basic_string<Char>(text, start, i - start).c_str());
        start = i + 1;
    }
    return out;
}

template <class Char>
void Check(const std::basic_string<Char>& text, Char sep1, Char sep2, int charIndex)
{
    CPktParserT<Char> parser(sep1, sep2);
    int scanned = parser.Parse(text.data(), int(text.size()));
    Split<Char> expected = ModelSplit(text, sep1, sep2);
    FUZZ_CHECK(scanned == expected.scanned);
    FUZZ_CHECK(parser.GetCount() == int(expected.tokens.size()));
    for (int i = 0; i < parser.GetCount(); ++i) {
        FUZZ_CHECK(parser.GetToken(i) == expected.tokens[i]);
        FUZZ_CHECK(parser.GetAt(i) == expected.tokens[i]);
        Char c = charIndex >= 0 && size_t(charIndex) < expected.tokens[i].size() ? expected.tokens[i][charIndex] : 0;
        FUZZ_CHECK(parser.GetCharAt(i, charIndex) == c);
    }
    FUZZ_CHECK(parser.GetAt(parser.GetCount()) == nullptr && parser.GetCharAt(-1, 0) == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider choices(data, size);
    bool comma = choices.ConsumeBool();
    int charIndex = choices.ConsumeIntegralInRange<int>(-1, 40);
    std::string narrow(data, data + size);
    // Wide text from byte pairs, little-endian as UTF-16 arrives.
    std::wstring wide;
    for (size_t i = 0; i + 1 < size; i += 2)
        wide += wchar_t(data[i] | data[i + 1] << 8);
    if (comma) {
        Check<char>(narrow, ',', ',', charIndex);
        Check<wchar_t>(wide, L',', L',', charIndex);
    } else {
        Check<char>(narrow, '\x01', '\x02', charIndex);
        Check<wchar_t>(wide, dfSVR_FIELD_SEP, dfSVR_PACKET_END, charIndex);
    }
    return 0;
}
