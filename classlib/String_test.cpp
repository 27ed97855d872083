/*
 * Checks the behaviour of CStringT through its wide and narrow forms: editing, searching,
 * comparing, formatting, buffer access, code page conversion and loading from string resources.
 * Behaviour with many edge cases is laid out in tables whose rows reach a TEST_P body through
 * GetParam(), so a new case there is usually a new row. Expected values are fixed texts or
 * lengths, compared through the string's own operators, through C string macros, or through Str()
 * where embedded nulls or exact lengths matter. The resource tests depend on the locale of the
 * running thread, so their fixture saves it before each test and restores it afterwards. They also
 * need the string tables linked into the test program.
 */
#include "classlib/String.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <climits>
#include <string>

// Failure messages show the text, not the pointer the string converts to.
template <class Char>
void PrintTo(const CStringT<Char>& text, std::ostream* os)
{
    *os << testing::PrintToString(text.Str());
}

namespace {

// Passed as the name generator when a table is instantiated, so a failing row is reported by its
// name field instead of its position. It works for a struct with a name member convertible to
// std::string. GoogleTest requires these names to be unique within a table and made of letters,
// digits and underscores.
template <class Info>
std::string CaseName(const testing::TestParamInfo<Info>& info)
{
    return info.param.name;
}

// Ids of String_test.rc.
const unsigned kIdFirst = 97;          // Korean and English
const unsigned kIdHello = 101;         // Korean and English
const unsigned kIdEnglishOnly = 102;   // English only
const unsigned kIdMissingInBlock = 103;  // its block exists, the entry is empty
// Windows stores string resources in blocks of sixteen, numbered id / 16 + 1. Ids 97, 101, 102 and
// 103 therefore all lie in block 7, which covers 96 to 111, while 5000 needs block 313.
// Renumbering an id can move it to another block and change which failure it exercises.
const unsigned kIdMissingBlock = 5000;   // no block at all

// The same five syllables in three encodings: 5 UTF-16 units here, 10 bytes in code page 949 and
// 15 bytes in UTF-8 below. They must change together, and together with the text in the resource
// script.
const wchar_t kKorean[] = L"안녕하세요";
const char kKorean949[] = "\xBE\xC8\xB3\xE7\xC7\xCF\xBC\xBC\xBF\xE4";
const char kKoreanUtf8[] = "\xEC\x95\x88\xEB\x85\x95\xED\x95\x98\xEC\x84\xB8\xEC\x9A\x94";

// ---------------------------------------------------------------- basics

TEST(String, NullPointersActAsEmptyText)
{
    // A typed null pointer, so the calls below use the character pointer forms.
    const wchar_t* none = nullptr;
    CStringW s(none);
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_STREQ(s.GetString(), L"");
    // Gives the string some text first; otherwise the null assignment could do nothing and still
    // pass.
    s = L"x";
    s = none;
    EXPECT_TRUE(s.IsEmpty());
    s += none;
    EXPECT_EQ(s.Compare(none), 0);
    EXPECT_TRUE(s == none);
    // A length given along with a null pointer must not cause a read: the result is empty, not
    // three characters.
    EXPECT_EQ(CStringW(none, 3).GetLength(), 0);
}

TEST(String, ExplicitLengthKeepsEmbeddedNulls)
{
    // The count is what carries the text past the null at index 1; without it the literal would
    // end after one character.
    const CStringW s(L"a\0b", 3);
    EXPECT_EQ(s.GetLength(), 3);
    EXPECT_EQ(s[1], L'\0');
    EXPECT_EQ(s[2], L'b');
    // A negative length means empty text in this constructor. FromCodePage and FromWide differ:
    // there -1 means read up to the terminator.
    EXPECT_EQ(CStringW(L"abc", -1).GetLength(), 0);
}

TEST(String, ConcatenationAndComparison)
{
    CStringW s(L"ab");
    s += L'c';
    s += CStringW(L"de");
    s += L"f";
    EXPECT_EQ(s, L"abcdef");
    // A single character may stand on either side of +, and the result is a new string, so s still
    // holds abcdef for the lines below.
    EXPECT_EQ(L'<' + s + L'>', L"<abcdef>");
    EXPECT_EQ(L"[" + s + L"]", L"[abcdef]");
    EXPECT_TRUE(L"abcdef" == s);
    EXPECT_TRUE(s != L"abcdeF");
    EXPECT_TRUE(CStringW(L"abc") < CStringW(L"abd"));
    // Where one text is a prefix of the other, the shorter one orders first.
    EXPECT_TRUE(CStringW(L"ab") < L"abc");
    EXPECT_TRUE(L"ab" < CStringW(L"abc"));
    EXPECT_FALSE(CStringW(L"abc") < L"abc");
}

TEST(String, SelfAppendDoublesTheText)
{
    // The appended text lies inside the string that is growing. At 300 characters the growth is
    // likely to need new storage, so an append that gave up the old buffer before copying from it
    // would read freed memory.
    CStringW s(std::wstring(300, L'x').c_str());
    s += s;
    EXPECT_EQ(s.GetLength(), 600);
    // The same case through a raw pointer: the source is s's own buffer, 600 characters long, and
    // the length has to be taken before the end moves.
    s += s.GetString();
    EXPECT_EQ(s.GetLength(), 1200);
}

TEST(String, CopiesAreIndependent)
{
    CStringW a(L"one");
    CStringW b(a);
    // Writing through the copy must not reach a, even if the two were to share storage until the
    // first write.
    b.SetAt(0, L'O');
    EXPECT_EQ(a, L"one");
    EXPECT_EQ(b, L"One");
    // After the move b is not read again; the test promises nothing about what a moved-from string
    // holds.
    CStringW c(std::move(b));
    EXPECT_EQ(c, L"One");
}

TEST(String, AccessByIndex)
{
    CStringA s("abc");
    EXPECT_EQ(s.GetAt(0), 'a');
    EXPECT_EQ(s[2], 'c');
    s.SetAt(1, 'X');
    EXPECT_STREQ(s, "aXc");
    s.Empty();
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_EQ(s.GetLength(), 0);
}

TEST(String, OrdinalCompareIsUnsigned)
{
    // 0xB0 is a CP949 lead byte: it must order after ASCII, as strcmp does.
    EXPECT_GT(CStringA("\xB0\xA1").Compare("a"), 0);
    // On Windows wchar_t is an unsigned 16-bit type, so 0xFFFF is the largest unit and not -1.
    EXPECT_GT(CStringW(L"\xFFFF").Compare(L"a"), 0);
    // The order is by code value, not by dictionary: 'a' is 0x61 and 'B' is 0x42, so the
    // lower-case letter comes later.
    EXPECT_GT(CStringW(L"a").Compare(L"B"), 0);
    EXPECT_LT(CStringW(L"ab").Compare(L"abc"), 0);
    EXPECT_EQ(CStringW(L"").Compare(L""), 0);
    // The < operator has to agree with Compare about bytes above 0x7F, or sorted lists and direct
    // comparisons would disagree.
    EXPECT_TRUE(CStringA("a") < CStringA("\xB0"));
}

// ---------------------------------------------------------------- Find

struct FindCharCase
{
    const char* name;
    const wchar_t* text;
    wchar_t ch;
    int start;
    int expected;
};

// The index returned counts from the beginning of the text, not from start: looking for b in
// abcabc from 2 skips the match at 1 and gives 4. A start that is negative, or at or past the
// length, gives -1.
const FindCharCase kFindCharCases[] = {
    {"first_match", L"abcabc", L'b', 0, 1},
    {"start_skips_earlier_match", L"abcabc", L'b', 2, 4},
    {"start_on_the_match", L"abcabc", L'b', 4, 4},
    {"absent", L"abc", L'z', 0, -1},
    {"negative_start", L"abc", L'a', -1, -1},
    {"start_at_length", L"abc", L'c', 3, -1},
    {"start_past_end", L"abc", L'c', 10, -1},
    {"empty_text", L"", L'a', 0, -1},
    {"korean", L"가나다나", L'나', 2, 3},
};

// The fixture adds no state; it exists to tie the parameter type to a suite name.
class StringFindChar : public testing::TestWithParam<FindCharCase> {};

TEST_P(StringFindChar, GivesIndexOrMinusOne)
{
    const FindCharCase& c = GetParam();
    EXPECT_EQ(CStringW(c.text).Find(c.ch, c.start), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, StringFindChar, testing::ValuesIn(kFindCharCases), CaseName<FindCharCase>);

struct FindTextCase
{
    const char* name;
    const wchar_t* text;
    const wchar_t* sub;
    int start;
    int expected;
};

// Empty search text matches wherever start is a valid position, the end included: in abc a start
// of 3 gives 3 and a start of 4 gives -1. Null search text is not treated as empty here, and gives
// -1 even from 0.
const FindTextCase kFindTextCases[] = {
    {"found", L"hello world", L"o w", 0, 4},
    {"found_after_start", L"abab", L"ab", 1, 2},
    {"absent", L"abab", L"ba", 2, -1},
    {"sub_longer_than_text", L"ab", L"abc", 0, -1},
    {"sub_at_the_end", L"abc", L"bc", 0, 1},
    {"empty_sub_found_at_start", L"abc", L"", 1, 1},
    {"empty_sub_at_length", L"abc", L"", 3, 3},
    {"start_past_length", L"abc", L"", 4, -1},
    {"negative_start", L"abc", L"a", -1, -1},
    {"empty_text_empty_sub", L"", L"", 0, 0},
    {"empty_text", L"", L"a", 0, -1},
    {"null_sub", L"abc", nullptr, 0, -1},
};

class StringFindText : public testing::TestWithParam<FindTextCase> {};

TEST_P(StringFindText, GivesIndexOrMinusOne)
{
    const FindTextCase& c = GetParam();
    EXPECT_EQ(CStringW(c.text).Find(c.sub, c.start), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, StringFindText, testing::ValuesIn(kFindTextCases), CaseName<FindTextCase>);

TEST(String, ReverseFindGivesLastIndex)
{
    EXPECT_EQ(CStringW(L"a/b/c").ReverseFind(L'/'), 3);
    EXPECT_EQ(CStringW(L"/").ReverseFind(L'/'), 0);
    EXPECT_EQ(CStringW(L"abc").ReverseFind(L'/'), -1);
    EXPECT_EQ(CStringW(L"").ReverseFind(L'/'), -1);
    // Each doubled backslash in the source is one character, so the separators stand at 2 and 6.
    EXPECT_EQ(CStringA("C:\\dir\\file.avi").ReverseFind('\\'), 6);
}

// ---------------------------------------------------------------- Mid, Left, Right

enum class Cut { Mid1, Mid2, Left, Right };

struct CutCase
{
    const char* name;
    Cut cut;
    int a;
    // The count, read only for Cut::Mid2; rows for the other cuts carry 0.
    int b;
    const wchar_t* expected;
};

// All on L"abcdef".
const CutCase kCutCases[] = {
    {"mid_from_inside", Cut::Mid1, 2, 0, L"cdef"},
    {"mid_negative_first_is_0", Cut::Mid1, -3, 0, L"abcdef"},
    {"mid_int_min_first", Cut::Mid1, INT_MIN, 0, L"abcdef"},
    {"mid_first_at_length", Cut::Mid1, 6, 0, L""},
    {"mid_first_past_end", Cut::Mid1, 9, 0, L""},
    {"mid2_inside", Cut::Mid2, 1, 3, L"bcd"},
    {"mid2_count_past_end", Cut::Mid2, 4, 10, L"ef"},
    {"mid2_first_plus_count_overflows_int", Cut::Mid2, 1, INT_MAX, L"bcdef"},
    {"mid2_negative_first_keeps_count", Cut::Mid2, -2, 3, L"abc"},
    {"mid2_negative_count", Cut::Mid2, 1, -1, L""},
    {"mid2_zero_count", Cut::Mid2, 1, 0, L""},
    {"mid2_first_past_end", Cut::Mid2, 7, 2, L""},
    {"left_inside", Cut::Left, 2, 0, L"ab"},
    {"left_zero", Cut::Left, 0, 0, L""},
    {"left_negative", Cut::Left, -1, 0, L""},
    {"left_past_end", Cut::Left, 10, 0, L"abcdef"},
    {"right_inside", Cut::Right, 2, 0, L"ef"},
    {"right_negative", Cut::Right, -1, 0, L""},
    {"right_whole", Cut::Right, 6, 0, L"abcdef"},
    {"right_past_end", Cut::Right, INT_MAX, 0, L"abcdef"},
};

class StringCut : public testing::TestWithParam<CutCase> {};

TEST_P(StringCut, ClampsLikeTheClassicClass)
{
    const CutCase& c = GetParam();
    const CStringW text(L"abcdef");
    CStringW part;
    switch (c.cut) {
    case Cut::Mid1: part = text.Mid(c.a); break;
    // A negative first moves to 0 without shortening the count: Mid(-2, 3) gives abc, not a. The
    // row with first 1 and count INT_MAX needs the count limited against the characters left, 5
    // here, because first + count does not fit in an int.
    case Cut::Mid2: part = text.Mid(c.a, c.b); break;
    case Cut::Left: part = text.Left(c.a); break;
    case Cut::Right: part = text.Right(c.a); break;
    }
    EXPECT_EQ(part, c.expected);
    // Cutting returns a new string and must leave its source alone.
    EXPECT_EQ(text, L"abcdef");
}

INSTANTIATE_TEST_SUITE_P(Cases, StringCut, testing::ValuesIn(kCutCases), CaseName<CutCase>);

TEST(String, CutsOfEmptyText)
{
    // A default-constructed string has been given no text, so this also covers cuts on whatever
    // state that constructor leaves.
    const CStringW empty;
    EXPECT_EQ(empty.Mid(0), L"");
    EXPECT_EQ(empty.Mid(0, 1), L"");
    EXPECT_EQ(empty.Left(1), L"");
    EXPECT_EQ(empty.Right(1), L"");
}

// ---------------------------------------------------------------- Trim

enum class TrimOp { Both, Left, Right, BothChar, BothSet, LeftSet, RightSet };

struct TrimCase
{
    const char* name;
    const wchar_t* text;
    TrimOp op;
    // Null in rows whose operation takes no target, and in the one row that tests a null set.
    const wchar_t* targets;  // the character is targets[0]
    const wchar_t* expected;
};

// A set is a collection of characters, not a word to match. Trimming 1.500 plus carriage return
// and line feed on the right with the set 0, CR, LF removes LF, CR, 0 and 0, then stops at 5 and
// leaves 1.5. Without a set, blanks are removed, and for wide text these include the ideographic
// space U+3000.
const TrimCase kTrimCases[] = {
    {"both_sides", L"  a b  ", TrimOp::Both, nullptr, L"a b"},
    {"every_blank_kind", L"\t\r\n a \v\f", TrimOp::Both, nullptr, L"a"},
    {"only_white_gives_empty", L" \t ", TrimOp::Both, nullptr, L""},
    {"empty_text", L"", TrimOp::Both, nullptr, L""},
    {"inner_white_kept", L"a  b", TrimOp::Both, nullptr, L"a  b"},
    {"ideographic_space", L"\x3000가\x3000", TrimOp::Both, nullptr, L"가"},
    {"left_only", L"  a  ", TrimOp::Left, nullptr, L"a  "},
    {"right_only", L"  a  ", TrimOp::Right, nullptr, L"  a"},
    {"char_both_sides", L"xxaxx", TrimOp::BothChar, L"x", L"a"},
    {"char_leaves_white", L" a ", TrimOp::BothChar, L"x", L" a "},
    {"char_everything", L"xxx", TrimOp::BothChar, L"x", L""},
    {"set_both_sides", L"-=a=-", TrimOp::BothSet, L"=-", L"a"},
    {"set_inner_kept", L"-a-b-", TrimOp::BothSet, L"-", L"a-b"},
    {"set_empty_trims_nothing", L" a ", TrimOp::BothSet, L"", L" a "},
    {"set_null_trims_nothing", L" a ", TrimOp::BothSet, nullptr, L" a "},
    {"set_left_only", L"0012300", TrimOp::LeftSet, L"0", L"12300"},
    {"set_right_only", L"1.500\r\n", TrimOp::RightSet, L"0\r\n", L"1.5"},
};

class StringTrim : public testing::TestWithParam<TrimCase> {};

TEST_P(StringTrim, RemovesOnlyTheEnds)
{
    const TrimCase& c = GetParam();
    CStringW s(c.text);
    // Trim changes the string in place and returns the same object so that calls can be chained;
    // keeping the address lets the test tell this from returning a copy.
    CStringW* returned = nullptr;
    switch (c.op) {
    case TrimOp::Both: returned = &s.Trim(); break;
    case TrimOp::Left: returned = &s.TrimLeft(); break;
    case TrimOp::Right: returned = &s.TrimRight(); break;
    // Reads the first element, so a BothChar row must have a non-null, non-empty targets.
    case TrimOp::BothChar: returned = &s.Trim(c.targets[0]); break;
    // An empty or null set trims nothing; it does not fall back to trimming blanks.
    case TrimOp::BothSet: returned = &s.Trim(c.targets); break;
    case TrimOp::LeftSet: returned = &s.TrimLeft(c.targets); break;
    case TrimOp::RightSet: returned = &s.TrimRight(c.targets); break;
    }
    EXPECT_EQ(returned, &s);
    EXPECT_EQ(s, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, StringTrim, testing::ValuesIn(kTrimCases), CaseName<TrimCase>);

TEST(String, NarrowTrimLeavesBytesAboveAscii)
{
    // 0xA0 is a blank in 1252 but a trail byte in 949 ("가" is B0 A1).
    CStringA s(" \t\xB0\xA0 \n");
    s.Trim();
    EXPECT_STREQ(s, "\xB0\xA0");
    // U+0085 and U+00A0 are white space in Unicode, so a trim that widened each byte or asked a
    // locale could remove these two. The narrow trim must keep them.
    CStringA high("\x85x\xA0");
    high.Trim();
    EXPECT_STREQ(high, "\x85x\xA0");
}

// ---------------------------------------------------------------- CompareNoCase

struct NoCaseCase
{
    const char* name;
    const wchar_t* a;
    const wchar_t* b;
    // The expected sign of the result: -1, 0 or 1.
    int sign;
};

// The row with an underscore fixes the direction of folding. Lowered, A becomes 0x61 and the
// underscore, 0x5F, is less; raised, A would stay 0x41 and the underscore would be greater. Only
// ASCII letters are folded, so É and é stay different.
const NoCaseCase kNoCaseCases[] = {
    {"equal_but_case", L"Hello", L"hELLO", 0},
    {"less_across_case", L"apple", L"Banana", -1},
    {"greater_across_case", L"b", L"A", 1},
    {"shorter_prefix_is_less", L"abc", L"ABCD", -1},
    {"longer_is_greater", L"ABCD", L"abc", 1},
    {"both_empty", L"", L"", 0},
    {"empty_is_less", L"", L"a", -1},
    {"text_is_greater_than_empty", L"a", L"", 1},
    {"folds_to_lower_like_stricmp", L"_", L"A", -1},
    {"non_ascii_not_folded", L"\x00C9", L"\x00E9", -1},
    {"korean_equal", L"가나", L"가나", 0},
    {"code_units_unsigned", L"\xFFFF", L"a", 1},
    {"null_is_empty", L"", nullptr, 0},
    {"text_vs_null", L"a", nullptr, 1},
};

class StringCompareNoCase : public testing::TestWithParam<NoCaseCase> {};

TEST_P(StringCompareNoCase, GivesTheSign)
{
    const NoCaseCase& c = GetParam();
    const int result = CStringW(c.a).CompareNoCase(c.b);
    // Reduces the result to its sign, for example 25 to 1 and -7 to -1, since callers may rely on
    // the sign but not on the size.
    EXPECT_EQ((result > 0) - (result < 0), c.sign) << result;
    // Swapping the two sides must give the opposite sign. A sort built on this comparison needs
    // that symmetry.
    if (c.b != nullptr) {
        const int reverse = CStringW(c.b).CompareNoCase(c.a);
        EXPECT_EQ((reverse > 0) - (reverse < 0), -c.sign) << reverse;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, StringCompareNoCase, testing::ValuesIn(kNoCaseCases), CaseName<NoCaseCase>);

TEST(String, NarrowCompareNoCase)
{
    EXPECT_EQ(CStringA("Vistelle.INI").CompareNoCase("vistelle.ini"), 0);
    // As unsigned bytes 0x61 is less than 0xB0. Read as signed char, 0xB0 would be negative and
    // the order would turn round.
    EXPECT_LT(CStringA("a").CompareNoCase("\xB0"), 0);
    EXPECT_GT(CStringA("\xB0").CompareNoCase("Z"), 0);
}

// ---------------------------------------------------------------- Replace, Delete, Insert

TEST(String, ReplaceCharacterCountsReplacements)
{
    CStringW s(L"a.b.c");
    EXPECT_EQ(s.Replace(L'.', L'/'), 2);
    EXPECT_EQ(s, L"a/b/c");
    EXPECT_EQ(s.Replace(L'x', L'y'), 0);
}

struct ReplaceCase
{
    const char* name;
    const wchar_t* text;
    const wchar_t* from;
    const wchar_t* to;
    int count;
    const wchar_t* expected;
};

// The search goes on after the text just written, never inside it. In aaa the pair at 0 becomes b
// and the search resumes at the last a, giving ba and a count of 1; a-b becomes a--b without the
// new dashes being matched again. A null replacement deletes the match, while an empty or null
// search text matches nothing.
const ReplaceCase kReplaceCases[] = {
    {"every_match", L"abcabc", L"bc", L"X", 2, L"aXaX"},
    {"matches_do_not_overlap", L"aaa", L"aa", L"b", 1, L"ba"},
    {"replaced_text_not_rescanned", L"a-b", L"-", L"--", 1, L"a--b"},
    {"growing_replacement", L"x", L"x", L"xx", 1, L"xx"},
    {"replace_by_empty", L"a, b, c", L", ", L"", 2, L"abc"},
    {"replace_by_null", L"a,b", L",", nullptr, 1, L"ab"},
    {"empty_from_replaces_nothing", L"abc", L"", L"x", 0, L"abc"},
    {"null_from_replaces_nothing", L"abc", nullptr, L"x", 0, L"abc"},
    {"absent", L"abc", L"d", L"x", 0, L"abc"},
    {"whole_text", L"abc", L"abc", L"", 1, L""},
};

class StringReplace : public testing::TestWithParam<ReplaceCase> {};

TEST_P(StringReplace, CountsAndReplaces)
{
    const ReplaceCase& c = GetParam();
    CStringW s(c.text);
    EXPECT_EQ(s.Replace(c.from, c.to), c.count);
    EXPECT_EQ(s, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, StringReplace, testing::ValuesIn(kReplaceCases), CaseName<ReplaceCase>);

TEST(String, ReplaceWithItsOwnText)
{
    CStringW s(L"abc");
    // The search text is s itself, so Replace has to keep it readable while s is being rewritten.
    // The replacement is a separate string, complete before the call begins.
    EXPECT_EQ(s.Replace(s, L"[" + s + L"]"), 1);
    EXPECT_EQ(s, L"[abc]");
}

// Shared by the Delete and Insert tables, which give count different meanings.
struct EditCase
{
    const char* name;
    int index;
    int count;  // Delete: characters; Insert: -1 inserts a character, else a text
    const wchar_t* expected;
};

// All on L"abcdef"; Delete(index, count).
const EditCase kDeleteCases[] = {
    {"inside", 1, 2, L"adef"},
    {"negative_index_is_0", -1, 2, L"cdef"},
    {"count_past_end", 4, 10, L"abcd"},
    {"count_int_max", 1, INT_MAX, L"a"},
    {"index_at_length", 6, 1, L"abcdef"},
    {"index_past_end", 9, 1, L"abcdef"},
    {"zero_count", 2, 0, L"abcdef"},
    {"negative_count", 2, -1, L"abcdef"},
};

class StringDelete : public testing::TestWithParam<EditCase> {};

TEST_P(StringDelete, ClampsAndGivesTheNewLength)
{
    const EditCase& c = GetParam();
    CStringW s(L"abcdef");
    // Delete returns the length after the edit. With index 1 and count INT_MAX the end of the
    // range cannot be found by adding the two in an int; the count has to be held to the 5
    // characters left, which leaves a and a length of 1.
    EXPECT_EQ(s.Delete(c.index, c.count), static_cast<int>(wcslen(c.expected)));
    EXPECT_EQ(s, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, StringDelete, testing::ValuesIn(kDeleteCases), CaseName<EditCase>);

// All on abc. An index past the end appends without padding: inserting at 100 gives abc* with
// length 4, and a negative index inserts at the front.
const EditCase kInsertCases[] = {
    {"char_at_front", 0, -1, L"*abc"},
    {"char_inside", 2, -1, L"ab*c"},
    {"char_at_end", 3, -1, L"abc*"},
    {"char_negative_index_at_front", -5, -1, L"*abc"},
    {"char_past_end_appends", 100, -1, L"abc*"},
    {"text_inside", 1, 0, L"aXYbc"},
    {"text_past_end_appends", 9, 0, L"abcXY"},
    {"text_negative_index_at_front", -1, 0, L"XYabc"},
};

class StringInsert : public testing::TestWithParam<EditCase> {};

TEST_P(StringInsert, ClampsAndGivesTheNewLength)
{
    const EditCase& c = GetParam();
    CStringW s(L"abc");
    // Here count is only a switch between the character form and the text form of Insert.
    const int length = c.count < 0 ? s.Insert(c.index, L'*') : s.Insert(c.index, L"XY");
    EXPECT_EQ(length, static_cast<int>(wcslen(c.expected)));
    EXPECT_EQ(s, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, StringInsert, testing::ValuesIn(kInsertCases), CaseName<EditCase>);

TEST(String, InsertOwnTextAndNull)
{
    CStringW s(L"ab");
    // Inserts the string's own buffer into itself: a, then ab, then b. The source has to be read
    // as it was before the tail is shifted, otherwise the inserted part would already be altered.
    EXPECT_EQ(s.Insert(1, s.GetString()), 4);
    EXPECT_EQ(s, L"aabb");
    // Null text inserts nothing, and the return value is still the current length.
    EXPECT_EQ(s.Insert(1, static_cast<const wchar_t*>(nullptr)), 4);
    EXPECT_EQ(s, L"aabb");
}

// ---------------------------------------------------------------- case mapping

TEST(String, MakeUpperAndLower)
{
    // Case mapping goes beyond ASCII for wide text, unlike CompareNoCase, which leaves É and é
    // apart. Hangul has no case and stays as it is.
    CStringW s(L"Mixed 123 é가");
    EXPECT_EQ(&s.MakeUpper(), &s);
    EXPECT_EQ(s, L"MIXED 123 É가");
    EXPECT_EQ(&s.MakeLower(), &s);
    EXPECT_EQ(s, L"mixed 123 é가");

    CStringA narrow("Vistelle 2.0");
    // MakeUpper alters narrow itself, so the next line starts from the upper-case text.
    EXPECT_STREQ(narrow.MakeUpper(), "VISTELLE 2.0");
    EXPECT_STREQ(narrow.MakeLower(), "vistelle 2.0");
    CStringA empty;
    EXPECT_TRUE(empty.MakeUpper().IsEmpty());
}

// ---------------------------------------------------------------- Format

class StringFormatLength : public testing::TestWithParam<int> {};

// Around every size a first attempt might use, including the exact fit,
// where the CRT writes no terminator.
TEST_P(StringFormatLength, WideResultOfAnyLength)
{
    const std::wstring text(static_cast<size_t>(GetParam()), L'w');
    // Starts with other text to show that Format replaces the content instead of adding to it.
    CStringW s(L"old");
    ASSERT_TRUE(s.Format(L"%s", text.c_str()));
    EXPECT_EQ(s.Str(), text);
    ASSERT_TRUE(s.Format(L"<%s|%d>", text.c_str(), 42));
    // The wrapping adds 5 characters, so each parameter tries two result lengths; 254, for
    // example, also gives 259.
    EXPECT_EQ(s.Str(), L"<" + text + L"|42>");
}

TEST_P(StringFormatLength, NarrowResultOfAnyLength)
{
    const std::string text(static_cast<size_t>(GetParam()), 'n');
    CStringA s;
    ASSERT_TRUE(s.Format("%s", text.c_str()));
    EXPECT_EQ(s.Str(), text);
    // The argument is a separate buffer here; appending a string to itself through a format has
    // its own test.
    ASSERT_TRUE(s.AppendFormat("%s", text.c_str()));
    EXPECT_EQ(s.Str(), text + text);
}

INSTANTIATE_TEST_SUITE_P(Lengths, StringFormatLength,
                         testing::Values(0, 1, 254, 255, 256, 257, 511, 512, 513, 100000));

TEST(StringFormat, WideFormatTakesWideSAndNarrowHs)
{
    CStringW s;
    // In a wide format %s and %ls take wide text, while %hs and %S take narrow; %S means the width
    // opposite to that of the format. Arguments must match these widths, because a mismatch makes
    // the formatter read the text as the wrong type.
    ASSERT_TRUE(s.Format(L"%s|%hs|%S|%ls|%c|%hc", L"wide", "narrow", "upper-S", L"ls", L'가', 'n'));
    EXPECT_EQ(s, L"wide|narrow|upper-S|ls|가|n");
}

TEST(StringFormat, NarrowFormatTakesNarrowSAndWideLs)
{
    CStringA s;
    // In a narrow format %s is narrow while %ls and %S are wide. The field %5.2f rounds 3.14159 to
    // 3.14 and pads it to five places, which gives the blank after the bar.
    ASSERT_TRUE(s.Format("%s|%ls|%S|%5.2f|%03d|%x", "narrow", L"wide", L"S", 3.14159, 7, 255u));
    EXPECT_STREQ(s, "narrow|wide|S| 3.14|007|ff");
}

TEST(StringFormat, StringObjectsPassAsTheirText)
{
    const CStringW wide(L"wide");
    const CStringA narrow("narrow");
    CStringW s;
    // The objects are passed without a cast, yet %s and %hs read a character pointer. This holds
    // only while what reaches the formatter for each object is a pointer to its text; anything
    // wider would also shift the arguments after it.
    ASSERT_TRUE(s.Format(L"%s+%hs", wide, narrow));
    EXPECT_EQ(s, L"wide+narrow");
    CStringA a;
    ASSERT_TRUE(a.Format("%s+%ls", narrow, wide));
    EXPECT_STREQ(a, "narrow+wide");
}

TEST(StringFormat, ItselfAsArgument)
{
    CStringW s(std::wstring(400, L'a').c_str());
    // Both arguments point into the string being replaced, so the full result of 400 + 1 + 400
    // characters has to exist before the old text is given up.
    ASSERT_TRUE(s.Format(L"%s-%s", s, s.GetString()));
    EXPECT_EQ(s.Str(), std::wstring(400, L'a') + L"-" + std::wstring(400, L'a'));

    CStringW t(std::wstring(300, L'b').c_str());
    ASSERT_TRUE(t.AppendFormat(L"%s", t));
    EXPECT_EQ(t.Str(), std::wstring(600, L'b'));
}

TEST(StringFormat, AppendFormatAppends)
{
    CStringW s(L"x=");
    ASSERT_TRUE(s.AppendFormat(L"%d, y=%d", 5, -6));
    EXPECT_EQ(s, L"x=5, y=-6");
    ASSERT_TRUE(s.AppendFormat(L"%%"));
    EXPECT_EQ(s, L"x=5, y=-6%");
}

// Turns an ellipsis into a va_list so that FormatV can be tested directly. Once FormatV has used
// the list its state is indeterminate, so nothing but va_end may follow.
bool FormatThroughList(CStringW& s, const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    const bool ok = s.FormatV(format, args);
    va_end(args);
    return ok;
}

TEST(StringFormat, FormatVTakesAList)
{
    CStringW s;
    const std::wstring text(1000, L'v');
    // The long text followed by a number checks that the list is read from its beginning on each
    // attempt. If a retry continued from a list already used, %s would pick up the wrong argument.
    ASSERT_TRUE(FormatThroughList(s, L"%s:%u", text.c_str(), 9u));
    EXPECT_EQ(s.Str(), text + L":9");
}

// msvcrt converts %ls with the CRT locale ("C" unless someone called
// setlocale), which has no character for U+4E00: the output cannot be made at
// any buffer size, and formatting must stop instead of growing forever.
TEST(StringFormat, NarrowFormatOfUnconvertibleWideTextFails)
{
    // The two functions fail differently: AppendFormat leaves the earlier text in place, while
    // Format leaves the string empty.
    CStringA s("keep");
    EXPECT_FALSE(s.AppendFormat("%ls", L"x\x4E00y"));
    EXPECT_STREQ(s, "keep");
    EXPECT_FALSE(s.Format("%ls", L"x\x4E00y"));
    EXPECT_TRUE(s.IsEmpty());
}

TEST(StringFormat, NullFormatFails)
{
    CStringW s(L"keep");
    EXPECT_FALSE(s.AppendFormat(nullptr));
    EXPECT_EQ(s, L"keep");
    // A null format reports failure by the same rule as other format errors: Format empties the
    // string and AppendFormat keeps it.
    EXPECT_FALSE(s.Format(nullptr));
    EXPECT_TRUE(s.IsEmpty());
}

// ---------------------------------------------------------------- GetBuffer / ReleaseBuffer

TEST(StringBuffer, FilledByWin32)
{
    wchar_t expected[MAX_PATH + 1] = {};
    // GetSystemDirectoryW returns the length without the terminator on success and 0 on failure.
    ASSERT_GT(GetSystemDirectoryW(expected, MAX_PATH + 1), 0u);
    CStringW s;
    // GetBuffer(n) has room for n characters plus the terminator.
    const UINT length = GetSystemDirectoryW(s.GetBuffer(MAX_PATH), MAX_PATH + 1);
    // Writing through the raw pointer does not tell the string its new length. ReleaseBuffer
    // without an argument finds it by looking for the terminator, and has to run before the string
    // is used again.
    s.ReleaseBuffer();
    EXPECT_EQ(s, expected);
    EXPECT_EQ(s.GetLength(), static_cast<int>(length));
}

TEST(StringBuffer, KeepsTheTextAndEndsAtTheFirstNull)
{
    CStringW s(L"hello world");
    wchar_t* buffer = s.GetBuffer(20);
    EXPECT_EQ(std::wstring(buffer), L"hello world");
    s.ReleaseBuffer();
    EXPECT_EQ(s, L"hello world");

    // Asking for fewer characters than the string holds must neither shrink nor clear it: the text
    // of 11 characters is still there, and index 5 can be written.
    buffer = s.GetBuffer(0);
    buffer[5] = L'\0';
    s.ReleaseBuffer();
    EXPECT_EQ(s, L"hello");
    EXPECT_EQ(s.GetLength(), 5);
}

TEST(StringBuffer, FullBufferWithTerminatorInTheExtraPlace)
{
    CStringA s;
    char* buffer = s.GetBuffer(4);
    // Copies four characters and the terminator, so GetBuffer(4) has to provide five places.
    memcpy(buffer, "abcd", 5);
    s.ReleaseBuffer();
    EXPECT_STREQ(s, "abcd");
    EXPECT_EQ(s.GetLength(), 4);
}

TEST(StringBuffer, ExplicitLengthKeepsEmbeddedNulls)
{
    CStringW s;
    wchar_t* buffer = s.GetBuffer(8);
    memcpy(buffer, L"ab\0cd", 5 * sizeof(wchar_t));
    // The explicit length keeps all five characters; searching for the terminator would stop at 2,
    // at the null inside the text.
    s.ReleaseBuffer(5);
    EXPECT_EQ(s.GetLength(), 5);
    EXPECT_EQ(s.Str(), std::wstring(L"ab\0cd", 5));
}

TEST(StringBuffer, SetLength)
{
    CStringW s(L"abcdef");
    wchar_t* buffer = s.GetBufferSetLength(3);
    // GetBufferSetLength changes the length at once, before any release. Cutting to 3 leaves abc,
    // and the write at index 0 makes it xbc.
    EXPECT_EQ(s.GetLength(), 3);
    buffer[0] = L'x';
    s.ReleaseBuffer();
    EXPECT_EQ(s, L"xbc");

    buffer = s.GetBufferSetLength(5);
    // Growing from 3 to 5 keeps the first three characters and leaves the other two to the caller.
    // The copy brings no terminator, so the length is stated at the release.
    memcpy(buffer + 3, L"de", 2 * sizeof(wchar_t));
    s.ReleaseBuffer(5);
    EXPECT_EQ(s, L"xbcde");

    // A negative length counts as 0.
    s.GetBufferSetLength(-1);
    s.ReleaseBuffer();
    EXPECT_TRUE(s.IsEmpty());
}

// ---------------------------------------------------------------- code pages

struct CodePageCase
{
    const char* name;
    unsigned codePage;
    std::string bytes;
};

const CodePageCase kKoreanCodePages[] = {
    {"cp949", 949, kKorean949},
    {"utf8", 65001, kKoreanUtf8},
};

class StringCodePage : public testing::TestWithParam<CodePageCase> {};

TEST_P(StringCodePage, KoreanRoundTrip)
{
    const CodePageCase& c = GetParam();
    // Goes through the pair of member conversions and the pair of static ones, so both routes must
    // give the same bytes and the same wide text.
    const CStringA narrow = CStringW(kKorean).ToCodePage(c.codePage);
    EXPECT_EQ(narrow.Str(), c.bytes);
    EXPECT_EQ(CStringW::FromCodePage(narrow, -1, c.codePage), kKorean);
    EXPECT_EQ(narrow.ToWide(c.codePage), kKorean);
    EXPECT_EQ(CStringA::FromWide(kKorean, -1, c.codePage).Str(), c.bytes);
}

INSTANTIATE_TEST_SUITE_P(Cases, StringCodePage, testing::ValuesIn(kKoreanCodePages), CaseName<CodePageCase>);

TEST(StringCodePageEdges, KoreanThrough1252BecomesQuestionMarks)
{
    // One question mark stands for each character that code page 1252 lacks, five here, and not
    // for each byte of another encoding.
    EXPECT_STREQ(CStringW(kKorean).ToCodePage(1252), "?????");
    EXPECT_STREQ(CStringA::FromWide(L"a가b", -1, 1252), "a?b");
}

TEST(StringCodePageEdges, ExplicitLengthKeepsEmbeddedNulls)
{
    // Five bytes become three characters: a, the null, and one syllable from the last three bytes.
    // A conversion that stopped at a null would return a alone.
    const CStringW wide = CStringW::FromCodePage("a\0\xEA\xB0\x80", 5, 65001);
    EXPECT_EQ(wide.Str(), std::wstring(L"a\0가", 3));
    const CStringA back = wide.ToCodePage(65001);
    EXPECT_EQ(back.Str(), std::string("a\0\xEA\xB0\x80", 5));
    EXPECT_EQ(CStringA::FromWide(L"x\0y", 3, 949).Str(), std::string("x\0y", 3));
}

TEST(StringCodePageEdges, LengthLimitsAndTerminator)
{
    EXPECT_EQ(CStringW::FromCodePage("abc\0def", -1, 65001), L"abc");
    EXPECT_EQ(CStringW::FromCodePage("abcdef", 2, 65001), L"ab");
    // The length counts units of the source, not of the result: two wide characters in, four bytes
    // out in code page 949.
    EXPECT_EQ(CStringA::FromWide(kKorean, 2, 949).Str(), std::string(kKorean949, 4));
    EXPECT_TRUE(CStringW::FromCodePage("abc", 0, 65001).IsEmpty());
    EXPECT_TRUE(CStringW::FromCodePage(nullptr, -1, 65001).IsEmpty());
    // A null source gives empty text even when a positive length comes with it, so the pointer
    // must be checked before the length is used.
    EXPECT_TRUE(CStringA::FromWide(nullptr, 3, 65001).IsEmpty());
    EXPECT_TRUE(CStringW().ToCodePage(949).IsEmpty());
    EXPECT_TRUE(CStringA().ToWide(949).IsEmpty());
}

TEST(StringCodePageEdges, Utf8OutsideTheBasicPlane)
{
    // A surrogate pair for U+1F600: two wide units that make one character and four UTF-8 bytes.
    // Converting the units one at a time would break it.
    const CStringW face(L"\xD83D\xDE00");
    EXPECT_STREQ(face.ToCodePage(65001), "\xF0\x9F\x98\x80");
    EXPECT_EQ(CStringW::FromCodePage("\xF0\x9F\x98\x80", -1, 65001), face);
}

// ---------------------------------------------------------------- LoadString

// Each test sets the thread locale (and UI language) the way the program
// does, and puts back what it found.
class StringLoad : public testing::Test
{
protected:
    void SetUp() override { m_savedLocale = GetThreadLocale(); }
    void TearDown() override
    {
        SetThreadLocale(m_savedLocale);
        SetThreadUILanguage(LANGIDFROMLCID(m_savedLocale));
    }
    static void UseLanguage(LANGID language)
    {
        // Sets both the UI language and the locale of the thread, so that resource lookup and the
        // thread's ANSI code page follow the same language.
        SetThreadUILanguage(language);
        ASSERT_TRUE(SetThreadLocale(MAKELCID(language, SORT_DEFAULT)));
    }

    LCID m_savedLocale = 0;
};

TEST_F(StringLoad, KoreanThreadGetsKoreanText)
{
    UseLanguage(1042);
    CStringW s;
    EXPECT_TRUE(s.LoadString(kIdHello));
    EXPECT_EQ(s, kKorean);
    // Ids 97 and 101 are entries 1 and 5 of the same block. Entries are stored one after another
    // with a length in front, so reaching a later one means stepping over those before it.
    EXPECT_TRUE(s.LoadString(kIdFirst));
    EXPECT_EQ(s, L"첫째");
}

TEST_F(StringLoad, EnglishThreadGetsEnglishText)
{
    UseLanguage(1033);
    CStringW s;
    EXPECT_TRUE(s.LoadString(kIdHello));
    EXPECT_EQ(s, L"Hello");
    EXPECT_TRUE(s.LoadString(kIdFirst));
    EXPECT_EQ(s, L"First");
}

// A language without a table of its own falls back to the system's choice
// among the tables present.
TEST_F(StringLoad, LanguageWithoutTableGetsAnotherLanguage)
{
    UseLanguage(1041);
    CStringW s;
    EXPECT_TRUE(s.LoadString(kIdHello));
    EXPECT_TRUE(s == L"Hello" || s == kKorean) << testing::PrintToString(s.Str());
    EXPECT_TRUE(s.LoadString(kIdEnglishOnly));
    EXPECT_EQ(s, L"English only");
}

// The thread language's table decides, as LoadString does on Windows: a
// string it lacks is not taken from another language.
TEST_F(StringLoad, StringMissingFromTheLanguageTableIsMissing)
{
    UseLanguage(1042);
    CStringW s(L"previous");
    // The Korean table has this block but holds no text for 102, which counts as missing. The
    // earlier content has to go, so a caller that ignores the result does not show an old text.
    EXPECT_FALSE(s.LoadString(kIdEnglishOnly));
    EXPECT_TRUE(s.IsEmpty());
}

TEST_F(StringLoad, MissingIdGivesFalseAndEmpty)
{
    for (LANGID language : {LANGID(1042), LANGID(1033)}) {
        UseLanguage(language);
        // The last id is 65637, whose low 16 bits are 101. Cutting ids to 16 bits would find the
        // text of kIdHello, so this one has to be reported as missing.
        for (unsigned id : {kIdMissingInBlock, kIdMissingBlock, 0x10000u + kIdHello}) {
            CStringW s(L"previous");
            EXPECT_FALSE(s.LoadString(id)) << id;
            EXPECT_TRUE(s.IsEmpty()) << id;
            CStringA a("previous");
            EXPECT_FALSE(a.LoadString(id)) << id;
            EXPECT_TRUE(a.IsEmpty()) << id;
        }
    }
}

TEST_F(StringLoad, ExplicitLanguageWhateverTheThread)
{
    UseLanguage(1033);
    // A null name gives the module of the running program, which is where the test's string tables
    // are linked.
    void* module = GetModuleHandleW(nullptr);
    CStringW s;
    EXPECT_TRUE(s.LoadString(module, kIdHello, 1042));
    EXPECT_EQ(s, kKorean);
    EXPECT_TRUE(s.LoadString(module, kIdHello, 1033));
    EXPECT_EQ(s, L"Hello");
    // Without a language argument the lookup goes back to the thread's language, English here.
    EXPECT_TRUE(s.LoadString(module, kIdFirst));
    EXPECT_EQ(s, L"First");
}

TEST_F(StringLoad, ExplicitLanguageDoesNotFallBack)
{
    UseLanguage(1033);
    CStringW s(L"previous");
    // An explicit language is binding: the thread's English table has this string, but the Korean
    // one asked for does not.
    EXPECT_FALSE(s.LoadString(GetModuleHandleW(nullptr), kIdEnglishOnly, 1042));
    EXPECT_TRUE(s.IsEmpty());
    // A language with no table at all.
    s = L"previous";
    EXPECT_FALSE(s.LoadString(GetModuleHandleW(nullptr), kIdHello, 1041));
    EXPECT_TRUE(s.IsEmpty());
}

TEST_F(StringLoad, NarrowTextIsInTheThreadCodePage)
{
    // Under a Korean thread locale the thread's ANSI code page is 949.
    UseLanguage(1042);
    CStringA s;
    EXPECT_TRUE(s.LoadString(kIdHello));
    // The resource itself is stored as UTF-16, so a narrow load includes a conversion. The
    // expected bytes hold only while the thread locale is the Korean one set above.
    EXPECT_STREQ(s, kKorean949);

    UseLanguage(1033);
    EXPECT_TRUE(s.LoadString(kIdHello));
    EXPECT_STREQ(s, "Hello");
}

TEST_F(StringLoad, CalledThroughTheWindowsMacroName)
{
    UseLanguage(1033);
    CStringW s;
    // windows.h has turned this into LoadStringW.
    EXPECT_TRUE(s.LoadString(kIdHello));
    // The suffix does not choose the character type: a wide string loads wide text under this name
    // too. windows.h defines LoadString as the A or the W name depending on UNICODE, so the class
    // has to answer to both.
    EXPECT_TRUE(s.LoadStringA(kIdHello));
    EXPECT_EQ(s, L"Hello");
}

} // namespace
