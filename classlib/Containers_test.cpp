/*
 * Checks the growable array and the string list through their public members: returned indexes,
 * growth, insertion, removal, search and copying. Many tests fill a small container, change it and
 * compare its whole content as a std::vector, which the Items overloads build, so a wrong order or
 * a stray element shows in one comparison. InsertAt and RemoveAt run from tables, one named test
 * per row. Two further tests pass an array its own element, where growing could invalidate the
 * argument.
 */
#include "classlib/Array.h"
#include "classlib/StringList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// gtest finds PrintTo by argument-dependent lookup, so it stands outside the unnamed namespace.
// Failed comparisons then print the text of the string.
template <class Char>
void PrintTo(const CStringT<Char>& text, std::ostream* os)
{
    *os << testing::PrintToString(text.Str());
}

namespace {

template <class T, class Arg>
std::vector<T> Items(const CArray<T, Arg>& array)
{
    // An empty array gives begin() == end(), hence an empty vector.
    return std::vector<T>(array.begin(), array.end());
}

std::vector<std::wstring> Items(const CStringListW& list)
{
    std::vector<std::wstring> items;
    for (const CStringW& s : list)
        items.push_back(s.Str());
    return items;
}

// ---------------------------------------------------------------- CArray

TEST(Array, AddGivesTheIndex)
{
    CArray<int> array;
    EXPECT_TRUE(array.IsEmpty());
    // -1 keeps a loop that runs up to and including the upper bound from running on an empty
    // array.
    EXPECT_EQ(array.GetUpperBound(), -1);
    EXPECT_EQ(array.Add(10), 0);
    EXPECT_EQ(array.Add(20), 1);
    EXPECT_EQ(array.GetSize(), 2);
    EXPECT_EQ(array.GetCount(), 2);
    EXPECT_EQ(array.GetUpperBound(), 1);
    EXPECT_EQ(array[1], 20);
    EXPECT_EQ(array.GetAt(0), 10);
}

TEST(Array, WritesThroughEveryAccessor)
{
    // The second argument makes the members take elements by value, the classic form; the other
    // tests use the default const reference.
    CArray<int, int> array;
    array.SetSize(3);
    array.SetAt(0, 1);
    array.ElementAt(1) = 2;
    array[2] = 3;
    EXPECT_EQ(Items(array), (std::vector<int>{1, 2, 3}));
    int sum = 0;
    // Iterating by reference must reach the stored elements: the sum sees 1 + 2 + 3, and the last
    // element becomes 3 * 10.
    for (int& v : array) {
        sum += v;
        v *= 10;
    }
    EXPECT_EQ(sum, 6);
    EXPECT_EQ(array.GetData()[2], 30);
}

TEST(Array, SetSizeGrowsWithZeroesAndShrinks)
{
    CArray<void*> pointers;
    // The array's own address serves as a handy non-null pointer, distinct from the null elements
    // that growing adds.
    pointers.Add(&pointers);
    pointers.SetSize(4);
    EXPECT_EQ(pointers.GetSize(), 4);
    EXPECT_EQ(pointers[0], &pointers);
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(pointers[i], nullptr) << i;
    pointers.SetSize(1);
    EXPECT_EQ(pointers.GetSize(), 1);
    EXPECT_EQ(pointers[0], &pointers);
    pointers.SetSize(0);
    EXPECT_TRUE(pointers.IsEmpty());
}

TEST(Array, GetDataIsNullWhenEmpty)
{
    CArray<int> array;
    EXPECT_EQ(array.GetData(), nullptr);
    EXPECT_EQ(array.begin(), array.end());
    array.Add(1);
    EXPECT_NE(array.GetData(), nullptr);
    array.RemoveAll();
    // Clearing a std::vector keeps its capacity, so its data() may stay non-null; GetData has to
    // test for emptiness itself.
    EXPECT_EQ(array.GetData(), nullptr);
    EXPECT_EQ(array.GetSize(), 0);
}

// One InsertAt call: count copies go before index, which may lie past the end.
struct InsertCase
{
    const char* name;
    int index;
    int count;
    std::vector<int> expected;
};

// All on {1, 2, 3}, inserting 9.
const InsertCase kInsertCases[] = {
    {"at_front", 0, 1, {9, 1, 2, 3}},
    {"inside", 1, 1, {1, 9, 2, 3}},
    {"at_end_appends", 3, 1, {1, 2, 3, 9}},
    {"several_copies", 1, 3, {1, 9, 9, 9, 2, 3}},
    {"past_end_pads_with_zeroes", 5, 2, {1, 2, 3, 0, 0, 9, 9}},
};

// A fixture without state of its own; it exists to carry the row and to name the suite.
class ArrayInsertAt : public testing::TestWithParam<InsertCase> {};

TEST_P(ArrayInsertAt, PlacesTheCopies)
{
    const InsertCase& c = GetParam();
    CArray<int> array;
    for (int v : {1, 2, 3})
        array.Add(v);
    array.InsertAt(c.index, 9, c.count);
    EXPECT_EQ(Items(array), c.expected);
}

// The row's name becomes part of the test name, where gtest accepts only letters, digits and
// underscores, and it must be unique within the table.
INSTANTIATE_TEST_SUITE_P(Cases, ArrayInsertAt, testing::ValuesIn(kInsertCases),
                         [](const testing::TestParamInfo<InsertCase>& info) { return info.param.name; });

// The inserted value is an element of the array itself; growing the storage
// moves it, so a reference taken before would dangle.
TEST(Array, InsertAtWithOwnElement)
{
    CArray<CStringW> array;
    array.Add(L"first");
    array.Add(L"second");
    for (int i = 0; i < 6; ++i)
        array.InsertAt(array.GetSize() + 2, array[0], 3);
    // Each round pads with 2 empty strings up to the index and then adds 3 copies, so 6 rounds add
    // 30 elements to the first 2.
    EXPECT_EQ(array.GetSize(), 2 + 6 * 5);
    EXPECT_EQ(array[array.GetUpperBound()], L"first");
    // Here the source sits at the insertion point and is itself shifted: the copies fill 1 to 100
    // and the original moves to 101.
    array.InsertAt(1, array[1], 100);
    EXPECT_EQ(array[100], L"second");
    EXPECT_EQ(array[101], L"second");
}

TEST(Array, AddOwnElementWhileGrowing)
{
    CArray<std::wstring> array;
    // 100 characters are too long to be stored inside the string object, so a copy from a moved
    // element would read released memory rather than pass by luck.
    array.Add(std::wstring(100, L'x'));
    for (int i = 0; i < 40; ++i)
        array.Add(array[0]);
    for (const std::wstring& s : array)
        EXPECT_EQ(s, std::wstring(100, L'x'));
}

// One RemoveAt call; every row keeps index <= 5 - count, which RemoveAt asserts.
struct RemoveCase
{
    const char* name;
    int index;
    int count;
    std::vector<int> expected;
};

// All on {0, 1, 2, 3, 4}.
const RemoveCase kRemoveCases[] = {
    {"first", 0, 1, {1, 2, 3, 4}},
    {"last", 4, 1, {0, 1, 2, 3}},
    {"run_inside", 1, 3, {0, 4}},
    {"everything", 0, 5, {}},
    {"zero_count_removes_nothing", 2, 0, {0, 1, 2, 3, 4}},
};

class ArrayRemoveAt : public testing::TestWithParam<RemoveCase> {};

TEST_P(ArrayRemoveAt, RemovesTheRun)
{
    const RemoveCase& c = GetParam();
    CArray<int> array;
    for (int v = 0; v < 5; ++v)
        array.Add(v);
    array.RemoveAt(c.index, c.count);
    EXPECT_EQ(Items(array), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ArrayRemoveAt, testing::ValuesIn(kRemoveCases),
                         [](const testing::TestParamInfo<RemoveCase>& info) { return info.param.name; });

TEST(Array, CopiesAreIndependent)
{
    CArray<CStringW> a;
    a.Add(L"x");
    CArray<CStringW> b(a);
    // Both a changed element and a changed size in the copy must leave the source as it was.
    b[0] = L"y";
    b.Add(L"z");
    EXPECT_EQ(a.GetSize(), 1);
    EXPECT_EQ(a[0], L"x");
    EXPECT_EQ(b[0], L"y");
}

// ---------------------------------------------------------------- CStringList

TEST(StringList, EndsAndOrder)
{
    CStringListW list;
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.AddTail(L"b"), 0);
    EXPECT_EQ(list.AddTail(L"c"), 1);
    // AddHead shifts the strings already there, so the indexes 0 and 1 returned above are now 1
    // and 2.
    EXPECT_EQ(list.AddHead(L"a"), 0);
    EXPECT_EQ(list.GetCount(), 3);
    EXPECT_EQ(list.GetHead(), L"a");
    EXPECT_EQ(list.GetTail(), L"c");
    EXPECT_EQ(Items(list), (std::vector<std::wstring>{L"a", L"b", L"c"}));
    EXPECT_EQ(list.GetAt(1), L"b");
}

TEST(StringList, RemoveHeadAndTailGiveTheRemovedString)
{
    CStringListW list;
    for (const wchar_t* s : {L"one", L"two", L"three"})
        list.AddTail(s);
    EXPECT_EQ(list.RemoveHead(), L"one");
    EXPECT_EQ(list.RemoveTail(), L"three");
    EXPECT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.GetHead(), L"two");
    // Taking the last string from the head must leave a list that reports itself empty.
    EXPECT_EQ(list.RemoveHead(), L"two");
    EXPECT_TRUE(list.IsEmpty());
}

TEST(StringList, DrainsAsAQueue)
{
    CStringListW list;
    std::vector<std::wstring> out;
    for (int i = 0; i < 100; ++i) {
        CStringW s;
        s.Format(L"%d", i);
        list.AddTail(s);
        // Mixes removal with adding: one string leaves after every third one added, 33 in the
        // loop, and the other 67 are drained below. The output must still be 0 to 99 in order.
        if (i % 3 == 2)
            out.push_back(list.RemoveHead().Str());
    }
    while (!list.IsEmpty())
        out.push_back(list.RemoveHead().Str());
    ASSERT_EQ(out.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(out[static_cast<size_t>(i)], std::to_wstring(i));
}

TEST(StringList, FindGivesIndexOrMinusOne)
{
    CStringListW list;
    for (const wchar_t* s : {L"alpha", L"beta", L"", L"beta"})
        list.AddTail(s);
    EXPECT_EQ(list.Find(L"alpha"), 0);
    // "beta" is stored at 1 and 3; the first match counts.
    EXPECT_EQ(list.Find(L"beta"), 1);
    EXPECT_EQ(list.Find(L""), 2);
    // The comparison is case-sensitive.
    EXPECT_EQ(list.Find(L"Beta"), -1);
    EXPECT_EQ(list.Find(L"gamma"), -1);
    EXPECT_EQ(CStringListW().Find(L"x"), -1);
}

TEST(StringList, EditByIndexAndRemoveAll)
{
    CStringListW list;
    for (const wchar_t* s : {L"a", L"b", L"c"})
        list.AddTail(s);
    list.SetAt(1, L"B");
    // GetAt gives a reference on a non-const list, so the append changes the stored string. After
    // RemoveAt(0), "B" and "c!" have moved to 0 and 1.
    list.GetAt(2) += L"!";
    list.RemoveAt(0);
    EXPECT_EQ(Items(list), (std::vector<std::wstring>{L"B", L"c!"}));
    for (CStringW& s : list)
        s.MakeUpper();
    EXPECT_EQ(Items(list), (std::vector<std::wstring>{L"B", L"C!"}));
    list.RemoveAll();
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.GetCount(), 0);
}

TEST(StringList, NarrowFormAndCharacterSetForm)
{
    CStringListA narrow;
    // Both bytes lie above 0x7F; they must come back unchanged and be found again.
    narrow.AddTail("\xBE\xC8");
    narrow.AddHead("x");
    EXPECT_EQ(narrow.Find("\xBE\xC8"), 1);
    EXPECT_STREQ(narrow.GetTail(), "\xBE\xC8");

    // Tests build with UNICODE: CStringList holds CString, which is wide.
    CStringList list;
    list.AddTail(CString(L"wide"));
    EXPECT_EQ(list.GetHead(), L"wide");
}

} // namespace
