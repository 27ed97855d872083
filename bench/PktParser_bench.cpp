// How the tokenizer's cost grows with its input: texts of 1,000 to 640,000
// characters made of short (15-character) or long (5,000-character) fields,
// in nanoseconds per character. Beside it, in the same run and the same
// number of rounds, best of five timings:
//  - a plain split: each token copied into its own string straight from the
//    text, cut at a null inside it as the tokenizer does: the least work any
//    tokenizer that keeps its tokens must do (the fair reference; the ratio
//    printed is reference time / tokenizer time);
//  - the scratch-area algorithm the tokenizer replaced (each token built
//    through one shared 38,400-character area cleared first), timed once.
// All three must find the same tokens: where they part ends the run with
// status 1.
#include "foundation/PktParser.h"

#include "bench/BenchClock.h"
#include "bench/BenchVerdict.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>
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

int PlainSplit(const wchar_t* text, int count, std::vector<std::wstring>& tokens)
{
    tokens.clear();
    int start = 0;
    for (int i = 0; i < count; ++i) {
        if (text[i] == 1 || text[i] == 2) {
            // A null inside a field ends the token's text, as in the tokenizer.
            tokens.emplace_back(text + start, wcsnlen(text + start, size_t(i - start)));
            start = i + 1;
        }
    }
    return count;
}

// Fields of fieldLength characters, each ended by U+0001, the last by U+0002;
// the text is cut or filled to length characters.
std::wstring MakeText(int length, int fieldLength)
{
    std::wstring text;
    text.reserve(length);
    for (int f = 0; static_cast<int>(text.size()) < length; ++f) {
        text.append(fieldLength, static_cast<wchar_t>(L'a' + f % 26));
        text.push_back(L'\x0001');
    }
    text.resize(length);
    text.back() = L'\x0002';
    return text;
}

template <class Parse>
double NanosecondsPerCharacter(const CBenchClock& clock, const std::wstring& text, int rounds, Parse parse)
{
    LARGE_INTEGER a = clock.Now();
    for (int r = 0; r < rounds; ++r)
        parse(text.data(), static_cast<int>(text.size()));
    LARGE_INTEGER b = clock.Now();
    return clock.Seconds(a, b) * 1e9 / (double(rounds) * double(text.size()));
}

} // namespace

int main()
{
    const CBenchClock clock;
    const int kCharactersPerSide = 1000000;  // each side parses about this many characters per timing
    const int kRuns = 5;
    CBenchVerdict verdict;
    std::printf("%-8s %-7s %8s %7s %14s %14s %14s %8s\n", "chars", "fields", "tokens", "rounds", "tokenizer_ns/c",
                "plain_ns/c", "scratch_ns/c", "ratio");
    for (int fieldLength : {15, 5000}) {
        for (int length : {1000, 4000, 10000, 40000, 160000, 640000}) {
            std::wstring text = MakeText(length, std::min(fieldLength, length - 1));
            const int rounds = std::max(2, kCharactersPerSide / length);

            // The tokenizer and the reference take turns, best of kRuns each;
            // the scratch area, far slower, is timed once.
            CPktParserW parser;
            std::vector<std::wstring> plain, scratch;
            double tokenizer = 1e30, reference = 1e30;
            for (int run = 0; run < kRuns; ++run) {
                // Each side starts from the same heap, holding none of the
                // other's tokens (each keeps its own list's room): the heap's
                // state otherwise favours the side timed first.
                plain.clear();
                tokenizer = std::min(tokenizer, NanosecondsPerCharacter(clock, text, rounds, [&](const wchar_t* t, int n) {
                                         return parser.Parse(t, n);
                                     }));
                parser.Clear();
                reference = std::min(reference, NanosecondsPerCharacter(clock, text, rounds, [&](const wchar_t* t, int n) {
                                         return PlainSplit(t, n, plain);
                                     }));
            }
            parser.Clear();
            plain.clear();
            double area = NanosecondsPerCharacter(
                clock, text, rounds, [&](const wchar_t* t, int n) { return ScratchAreaParse(t, n, scratch); });

            parser.Parse(text.data(), static_cast<int>(text.size()));
            PlainSplit(text.data(), static_cast<int>(text.size()), plain);
            std::printf("%-8d %-7s %8d %7d %14.2f %14.2f %14.2f %7.2fx\n", length, fieldLength < 100 ? "short" : "long",
                        parser.GetCount(), rounds, tokenizer, reference, area, reference / tokenizer);
            // All three must find the same tokens.
            std::vector<std::wstring> tokens;
            for (int i = 0; i < parser.GetCount(); ++i)
                tokens.push_back(parser.GetAt(i));
            for (const std::vector<std::wstring>* other : {&plain, &scratch}) {
                size_t at = 0;
                while (at < tokens.size() && at < other->size() && tokens[at] == (*other)[at])
                    ++at;
                if (at < tokens.size() || at < other->size())
                    verdict.Wrong("%d characters, %s fields: the tokenizer's %zu tokens and the %s %zu part at token %zu",
                                  length, fieldLength < 100 ? "short" : "long", tokens.size(),
                                  other == &plain ? "plain split's" : "scratch area's", other->size(), at);
            }
        }
    }
    return verdict.Status();
}
