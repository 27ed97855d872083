// Control texts as characters: the invitation and its answer read back, and
// the further codes each built with its own items.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conference/CtrlText.h"

namespace {

TEST(CtrlText, InvitationAndAnswerAreReadOnlyWhole)
{
    struct Case {
        const wchar_t* text;
        bool invite;        // read as an invitation
        int room, tick;
        bool reply;         // read as an answer
        int value;
    } const cases[] = {
        {L"1,12,5000,", true, 12, 5000, false, 0},
        {L"1,12,-1294967296,", true, 12, -1294967296, false, 0},
        {L"1,12,", false, 0, 0, false, 0},          // no tick
        {L"1,12,5000", false, 0, 0, false, 0},      // the tick not closed by its comma
        {L"1,12,50x0,", false, 0, 0, false, 0},     // not a number
        {L"1,12,5000,7,", false, 0, 0, false, 0},   // an item too many
        {L"2,4,", false, 0, 0, true, 4},
        {L"2,4", false, 0, 0, false, 0},
        {L"2,,", false, 0, 0, false, 0},
        {L"5,3,", false, 0, 0, false, 0},           // another code
        {L"", false, 0, 0, false, 0},
    };
    for (const Case& c : cases) {
        int room = -1, tick = -1, value = -1;
        EXPECT_EQ(c.invite, ReadInviteText(c.text, room, tick)) << c.text;
        if (c.invite) {
            EXPECT_EQ(c.room, room) << c.text;
            EXPECT_EQ(c.tick, tick) << c.text;
        }
        EXPECT_EQ(c.reply, ReadInviteReplyText(c.text, value)) << c.text;
        if (c.reply) {
            EXPECT_EQ(c.value, value) << c.text;
        }
    }
    // What the builder writes, the reader takes back.
    int room = 0, tick = 0, value = 0;
    EXPECT_TRUE(ReadInviteText(BuildCtrlText(1, {12, int(3000000000u)}).c_str(), room, tick));
    EXPECT_EQ(int(3000000000u), tick);
    EXPECT_TRUE(ReadInviteReplyText(BuildCtrlText(2, {9}).c_str(), value));
    EXPECT_EQ(9, value);
}

TEST(CtrlText, EachFurtherCodeIsBuiltWithItsOwnItems)
{
    struct Case {
        int code;
        std::wstring built;
        const wchar_t* text;
    } const cases[] = {
        {10, BuildFurtherCtrlText(10, {-7}), L"10,-7,"},
        {11, BuildFurtherCtrlText(11, {-7}), L"11,-7,"},
        {13, BuildFurtherCtrlText(13, {-7}), L"13,-7,"},
        {14, BuildFurtherCtrlText(14, {-7}), L"14,-7,"},
        {15, BuildFurtherCtrlText(15, {-7}), L"15,-7,"},
        {16, BuildFurtherCtrlText(16, {-7}), L"16,-7,"},
        {17, BuildFurtherCtrlText(17, {-7}), L"17,-7,"},
        {18, BuildFurtherCtrlText(18, {-7}), L"18,-7,"},
        {19, BuildFurtherCtrlText(19, L"grp(kim)"), L"19,grp(kim),"},
        {20, BuildFurtherCtrlText(20, L"grp(kim)"), L"20,grp(kim),"},
        {21, BuildFurtherCtrlText(21, {1, 2, 3, 4}), L"21,1,2,3,4,"},
        {30, BuildFurtherCtrlText(30, L"grp(kim)"), L"30,grp(kim),"},
        {31, BuildFurtherCtrlText(31, L"grp(kim)"), L"31,grp(kim),"},
        {40, BuildFurtherCtrlText(40), L"40,Refresh,"},
        {42, BuildFurtherCtrlText(42, {-7}), L"42,-7,"},
        {43, BuildFurtherCtrlText(43, {-7}), L"43,-7,"},
        {44, BuildFurtherCtrlText(44, {-7}), L"44,-7,"},
        {45, BuildFurtherCtrlText(45, {-7}), L"45,-7,"},
        {50, BuildFurtherCtrlText(50), L"50,Request,"},
        {51, BuildFurtherCtrlText(51, {-7}), L"51,-7,"},
        {60, BuildFurtherCtrlText(60, {-7}), L"60,-7,"},
        {61, BuildFurtherCtrlText(61, {-7}), L"61,-7,"},
        {62, BuildFurtherCtrlText(62, {-7}), L"62,-7,"},
        {63, BuildFurtherCtrlText(63, {640, 480}), L"63,640,480,"},
        {64, BuildFurtherCtrlText(64, {-7}), L"64,-7,"},
        {65, BuildFurtherCtrlText(65, {-7}), L"65,-7,"},
        {66, BuildFurtherCtrlText(66, {-7}), L"66,-7,"},
        {70, BuildFurtherCtrlText(70, L"grp(kim)"), L"70,grp(kim),"},
        {71, BuildFurtherCtrlText(71, L"grp(kim)"), L"71,grp(kim),"},
    };
    EXPECT_EQ(29u, sizeof(cases) / sizeof(cases[0])) << "codes 10, 11, 13 to 21, 30, 31, 40, 42 to 45, 50, 51, 60 to 66, 70, 71";
    for (const Case& c : cases) {
        CtrlItems items;
        EXPECT_TRUE(FurtherCtrlItems(c.code, items)) << c.code;
        EXPECT_EQ(std::wstring(c.text), c.built) << c.code;
    }
}

TEST(CtrlText, FurtherCodesRefuseItemsTheyDoNotCarry)
{
    CtrlItems items;
    for (int code : {0, 1, 2, 3, 9, 12, 22, 41, 46, 52, 67, 72})
        EXPECT_FALSE(FurtherCtrlItems(code, items)) << code;
    const std::wstring none;
    EXPECT_EQ(none, BuildFurtherCtrlText(63, {640}));          // two numbers
    EXPECT_EQ(none, BuildFurtherCtrlText(21, {1, 2, 3}));      // four numbers
    EXPECT_EQ(none, BuildFurtherCtrlText(10, {1, 2}));         // one number
    EXPECT_EQ(none, BuildFurtherCtrlText(10, L"text"));        // a number, not a text
    EXPECT_EQ(none, BuildFurtherCtrlText(30));                 // a text, not a word
    EXPECT_EQ(none, BuildFurtherCtrlText(1, {12, 5000}));      // the invitation has its own builder
    // A comma would end the item early and a control character would end the
    // server's field: neither goes into a text item.
    EXPECT_EQ(none, BuildFurtherCtrlText(30, L"a,b"));
    EXPECT_EQ(none, BuildFurtherCtrlText(30, L"a\x0001" L"b"));
    EXPECT_EQ(none, BuildFurtherCtrlText(30, nullptr));
}

}  // namespace
