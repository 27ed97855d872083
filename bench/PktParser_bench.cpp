// Time per parse of a 38,399-character packet text with 1, 100 and 5,000
// fields, for the tokenizer and for the scratch-area algorithm it replaced
// (each token built through one shared 38,400-character area cleared first).
#include "foundation/PktParser.h"

#include "bench/BenchClock.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

wchar_t g_scratch[38400];

int ScratchAreaParse(const wchar_t* text, int count, std::vector<std::wstring>& tokens)
{
    tokens.clear();
    int start = 0;
    for (int i = 0; i < count; ++i) {
        if (text[i] == 1 || text[i] == 2) {
            std::memset(g_scratch, 0, sizeof(g_scratch));
            std::memcpy(g_scratch, text + start, (i - start) * sizeof(wchar_t));
            tokens.push_back(g_scratch);
            start = i + 1;
        }
    }
    return count;
}

std::wstring MakeText(int fields)
{
    const int length = 38399;
    std::wstring text;
    text.reserve(length);
    const int fieldLength = length / fields - 1;
    for (int f = 0; f < fields; ++f) {
        text.append(fieldLength, L'a' + f % 26);
        text.push_back(f + 1 == fields ? L'\x0002' : L'\x0001');
    }
    text.resize(length, L'z');
    return text;
}


} // namespace

int main()
{
    const CBenchClock clock;
    std::printf("%-8s %14s %14s %10s\n", "fields", "tokenizer_us", "scratch_us", "tokens");
    for (int fields : {1, 100, 5000}) {
        std::wstring text = MakeText(fields);
        const int count = static_cast<int>(text.size());
        const int rounds = fields >= 5000 ? 20 : 200;

        CPktParserW parser;
        LARGE_INTEGER a, b;
        a = clock.Now();
        for (int r = 0; r < rounds; ++r)
            parser.Parse(text.data(), count);
        b = clock.Now();
        double tokenizer = clock.Seconds(a, b) / rounds * 1e6;

        std::vector<std::wstring> tokens;
        a = clock.Now();
        for (int r = 0; r < rounds; ++r)
            ScratchAreaParse(text.data(), count, tokens);
        b = clock.Now();
        double scratch = clock.Seconds(a, b) / rounds * 1e6;

        std::printf("%-8d %14.1f %14.1f %10d\n", fields, tokenizer, scratch, parser.GetCount());
    }
    return 0;
}
