/*
 * Checks the tokenizer's splitting rules, its limits and its use from several threads. A table of
 * small texts runs through one parameterized test that compares the tokens and the scanned count.
 * Separate tests cover counts, indexes, repeated parsing and fields around the longest length, the
 * last for both character widths. The thread test gives each thread its own parser and collects
 * failures per thread, to be read after all have joined.
 */
#include "foundation/PktParser.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// One text with its separators and the tokens expected from it. The text is a std::wstring, which
// carries its length and so can hold a null character.
struct ParseCase
{
    const char* name;
    std::wstring text;
    wchar_t sep1;
    wchar_t sep2;
    std::vector<std::wstring> tokens;
};

// Literals are broken after \x0001 where a hex digit follows, because the escape would take that
// digit in: "\x0001b" would be one character. The row with a null inside passes its length, 8,
// since the constructor would otherwise stop at the null.
const ParseCase kParseCases[] = {
    {"two_fields_then_packet_end", std::wstring(L"a\x0001" L"b\x0002"), 1, 2, {L"a", L"b"}},
    {"tail_without_separator_is_lost", std::wstring(L"a\x0001" L"b"), 1, 2, {L"a"}},
    {"separators_only_give_empty_tokens", std::wstring(L"\x0001\x0001\x0002"), 1, 2, {L"", L"", L""}},
    {"leading_separator_gives_empty_first", std::wstring(L"\x0001x\x0001"), 1, 2, {L"", L"x"}},
    {"no_separator_no_token", std::wstring(L"abc"), 1, 2, {}},
    {"comma_fields_all_ended", L"1,two,3,", L',', L',', {L"1", L"two", L"3"}},
    {"comma_last_field_unended", L"1,two,3", L',', L',', {L"1", L"two"}},
    {"null_inside_field_ends_token", std::wstring(L"ab\0cd\x0001" L"e\x0001", 8), 1, 2, {L"ab", L"e"}},
    {"korean_text_kept", std::wstring(L"홍길동\x0001" L"12\x0002"), 1, 2, {L"홍길동", L"12"}},
};

// Takes its parameter from kParseCases; a row added there becomes a test named after it, so names
// must be unique and made of letters, digits and underscores.
class PktParserParse : public testing::TestWithParam<ParseCase> {};

TEST_P(PktParserParse, GivesTheFieldTokens)
{
    const ParseCase& c = GetParam();
    CPktParserW parser(c.sep1, c.sep2);
    // The whole count is returned even when the tail gives no token: "a", separator, "b" scans 3
    // characters and yields one token.
    EXPECT_EQ(parser.Parse(c.text.data(), static_cast<int>(c.text.size())), static_cast<int>(c.text.size()));
    // Has to stop the test on a mismatch: GetAt gives null past the last token, and the loop below
    // builds a string from it.
    ASSERT_EQ(parser.GetCount(), static_cast<int>(c.tokens.size()));
    for (size_t i = 0; i < c.tokens.size(); ++i)
        EXPECT_EQ(std::wstring(parser.GetAt(static_cast<int>(i))), c.tokens[i]) << "token " << i;
}

INSTANTIATE_TEST_SUITE_P(Cases, PktParserParse, testing::ValuesIn(kParseCases),
                         [](const testing::TestParamInfo<ParseCase>& info) { return info.param.name; });

TEST(PktParser, CountNotPositiveGivesNothing)
{
    CPktParserW parser;
    const wchar_t text[] = L"a\x0001";
    EXPECT_EQ(parser.Parse(text, 0), 0);
    EXPECT_EQ(parser.GetCount(), 0);
    EXPECT_EQ(parser.Parse(text, -5), 0);
    EXPECT_EQ(parser.GetCount(), 0);
}

TEST(PktParser, CountBoundsTheScanNotTheTerminator)
{
    CPktParserW parser;
    const wchar_t text[] = L"a\x0001" L"b\x0001" L"c\x0001";
    // Four characters cover "a", its separator, "b" and its separator. The "c" behind them is in
    // the array but must not become a token.
    EXPECT_EQ(parser.Parse(text, 4), 4);
    ASSERT_EQ(parser.GetCount(), 2);
    EXPECT_STREQ(parser.GetAt(1), L"b");
}

TEST(PktParser, IndexOutOfRange)
{
    CPktParserW parser;
    const std::wstring text = L"first\x0001second\x0002";
    parser.Parse(text.data(), static_cast<int>(text.size()));
    EXPECT_STREQ(parser.GetAt(0), L"first");
    EXPECT_EQ(parser.GetAt(-1), nullptr);
    // With two tokens the count is 2, the first index out of range.
    EXPECT_EQ(parser.GetAt(parser.GetCount()), nullptr);
    // Token 1 is "second", so its first character is an "s"; token 2 does not exist and gives a
    // null character.
    EXPECT_EQ(parser.GetCharAt(1, 0), L's');
    EXPECT_EQ(parser.GetCharAt(2, 0), L'\0');
    EXPECT_EQ(parser.GetToken(5), std::wstring());
}

TEST(PktParser, SecondParseReplacesTheFirst)
{
    CPktParserW parser;
    const std::wstring first = L"a\x0001" L"b\x0001" L"c\x0002";
    const std::wstring second = L"z\x0002";
    parser.Parse(first.data(), static_cast<int>(first.size()));
    parser.Parse(second.data(), static_cast<int>(second.size()));
    // One token, not four: the second parse drops the first one's tokens before it scans.
    ASSERT_EQ(parser.GetCount(), 1);
    EXPECT_STREQ(parser.GetAt(0), L"z");
    parser.Clear();
    EXPECT_EQ(parser.GetCount(), 0);
}

// A field of exactly the longest length is a token; one character more ends
// the parse and keeps the tokens found before it. Both forms behave alike.
template <class Char>
void CheckLongFields()
{
    typedef CPktParserT<Char> Parser;
    typedef std::basic_string<Char> String;
    const int longest = Parser::MaxTokenLength;

    // The long field starts at index 2 and its separator is at 2 + 38399, so its length equals the
    // limit and the parse goes on to "t".
    String fits = String(1, Char('h')) + Char(1) + String(longest, Char('x')) + Char(1) + Char('t') + Char(2);
    Parser parser;
    EXPECT_EQ(parser.Parse(fits.data(), static_cast<int>(fits.size())), static_cast<int>(fits.size()));
    ASSERT_EQ(parser.GetCount(), 3);
    EXPECT_EQ(parser.GetToken(1).size(), static_cast<size_t>(longest));
    EXPECT_EQ(parser.GetToken(2), String(1, Char('t')));

    String tooLong = String(1, Char('h')) + Char(1) + String(longest + 1, Char('x')) + Char(1) + Char('t') + Char(2);
    // The separator that closes the field is at 2 + 38400 = 38402, and that position is returned.
    // "t" lies behind it and is never reached.
    EXPECT_EQ(parser.Parse(tooLong.data(), static_cast<int>(tooLong.size())), 2 + longest + 1);
    ASSERT_EQ(parser.GetCount(), 1);
    EXPECT_EQ(parser.GetToken(0), String(1, Char('h')));
}

// The two instantiations run the same checks, so the limit counts characters, not bytes, in both.
TEST(PktParser, OverLongFieldEndsTheParseWide) { CheckLongFields<wchar_t>(); }
TEST(PktParser, OverLongFieldEndsTheParseNarrow) { CheckLongFields<char>(); }

TEST(PktParser, NarrowFormSplitsAtBytes)
{
    CPktParserA parser;
    const char text[] = "C:\\v.h264\x01" "C:\\a.wav\x01\x02";
    // sizeof counts the terminating null, which is not part of the packet text.
    parser.Parse(text, static_cast<int>(sizeof(text) - 1));
    ASSERT_EQ(parser.GetCount(), 3);
    EXPECT_STREQ(parser.GetAt(0), "C:\\v.h264");
    EXPECT_STREQ(parser.GetAt(1), "C:\\a.wav");
    // The two separators at the end have nothing between them, which gives a third, empty token.
    // Index 3 is out of range and also reads as empty, so the count is what tells them apart.
    EXPECT_STREQ(parser.GetAt(2), "");
    EXPECT_EQ(parser.GetToken(3), std::string());
}

// Each object owns its tokens: parsers on several threads do not disturb
// each other (the tokens used to be built through one shared scratch area).
TEST(PktParser, ParsersOnSeveralThreadsAreIndependent)
{
    const int kThreads = 4;
    // Sized before the threads start and never resized; each thread writes its own element, so no
    // lock is needed.
    std::vector<int> failures(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is copied, because the loop goes on changing t while the thread runs.
        threads.emplace_back([t, &failures] {
            // Each thread has its own letter and length, from 200 to 350 characters, so a token
            // that came from another thread would not match.
            std::wstring field(200 + t * 50, wchar_t(L'a' + t));
            std::wstring text;
            for (int k = 0; k < 20; ++k)
                text += field + L'\x0001';
            CPktParserW parser;
            for (int round = 0; round < 300; ++round) {
                parser.Parse(text.data(), static_cast<int>(text.size()));
                // The count is tested first, so GetAt is not asked for a missing token. Over 300
                // rounds each of the 20 tokens is compared 15 times.
                if (parser.GetCount() != 20 || field != parser.GetAt(round % 20))
                    ++failures[t];
            }
        });
    }
    // Joining comes before the results are read; until then the threads may still be writing them.
    for (auto& th : threads)
        th.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(failures[t], 0) << "thread " << t;
}

} // namespace
