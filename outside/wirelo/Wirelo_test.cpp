// The network address stand-in: its knobs, the adapter address it finds, and
// the 60-byte bound of both texts.
#include <windows.h>

#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "interfaces/wirelo.h"

namespace {

// The destructor unsets the variables the cases may have set, so one case's knobs do not reach a
// later Call() in the same process, even when an assertion leaves the test early.
class Knobs
{
public:
    ~Knobs()
    {
        for (const char* name : {"OUTSIDE_WIRELO_FIRST", "OUTSIDE_WIRELO_SECOND", "OUTSIDE_WIRELO_FAIL"})
            SetEnvironmentVariableA(name, nullptr);
    }
    void Set(const char* name, const char* value) { SetEnvironmentVariableA(name, value); }
};

struct Texts {
    int result;
    std::string first, second;
    bool firstEnded, secondEnded;  // a terminator within the 60 bytes
};

// Runs the function on buffers eight bytes longer than its bound, filled with 'x'. A missing
// terminator and a write just past the bound therefore both show up instead of passing unnoticed.
Texts Call()
{
    char first[WIRELO_TEXT_BYTES + 8], second[WIRELO_TEXT_BYTES + 8];
    memset(first, 'x', sizeof(first));
    memset(second, 'x', sizeof(second));
    Texts texts;
    texts.result = Wirelo_GetPrimaryShortInfo(first, second);
    texts.firstEnded = memchr(first, '\0', WIRELO_TEXT_BYTES) != nullptr;
    texts.secondEnded = memchr(second, '\0', WIRELO_TEXT_BYTES) != nullptr;
    // strlen runs only once a terminator is known to lie within the bound; otherwise the text is
    // left empty rather than read past the array.
    texts.first.assign(first, texts.firstEnded ? strlen(first) : 0);
    texts.second.assign(second, texts.secondEnded ? strlen(second) : 0);
    EXPECT_EQ('x', first[WIRELO_TEXT_BYTES]) << "nothing is written past 60 bytes";
    EXPECT_EQ('x', second[WIRELO_TEXT_BYTES]);
    return texts;
}

TEST(Wirelo, KnobsGiveTheTexts)
{
    // Eighty characters exceed the room for text: the copy keeps 59 and puts the terminator in the
    // last of the 60 bytes.
    const std::string longText(80, '7');
    struct Case {
        const char* first;
        const char* second;
        std::string wantFirst, wantSecond;
    } cases[] = {
        {"127.0.0.1", nullptr, "127.0.0.1", ""},
        {"10.1.2.3", "192.168.0.9", "10.1.2.3", "192.168.0.9"},
        {"0.0.0.0", "", "0.0.0.0", ""},
        {longText.c_str(), longText.c_str(), std::string(59, '7'), std::string(59, '7')},
    };
    for (const Case& c : cases) {
        Knobs knobs;
        knobs.Set("OUTSIDE_WIRELO_FIRST", c.first);
        // A null leaves the variable unset while "" sets it to nothing. Both read back with length
        // 0, so both must give an empty second text.
        if (c.second != nullptr)
            knobs.Set("OUTSIDE_WIRELO_SECOND", c.second);
        Texts texts = Call();
        EXPECT_EQ(1, texts.result) << c.first;
        EXPECT_TRUE(texts.firstEnded && texts.secondEnded) << c.first;
        EXPECT_EQ(c.wantFirst, texts.first);
        EXPECT_EQ(c.wantSecond, texts.second);
    }
}

TEST(Wirelo, WithoutKnobsReportsAnAdapterAddressOrNone)
{
    Texts texts = Call();
    ASSERT_EQ(1, texts.result);
    EXPECT_EQ("", texts.second);
    EXPECT_NE("", texts.first) << "no address is written as 0.0.0.0";
    unsigned a, b, c, d;
    EXPECT_EQ(4, sscanf(texts.first.c_str(), "%u.%u.%u.%u", &a, &b, &c, &d)) << texts.first;
}

TEST(Wirelo, FailureKnobFailsAndWritesNothing)
{
    Knobs knobs;
    knobs.Set("OUTSIDE_WIRELO_FAIL", "1");
    // With a first text available, a call that ignored the failure knob would overwrite the
    // buffers, so the unchanged texts prove that it returned before copying.
    knobs.Set("OUTSIDE_WIRELO_FIRST", "127.0.0.1");
    char first[WIRELO_TEXT_BYTES] = "untouched", second[WIRELO_TEXT_BYTES] = "untouched";
    EXPECT_EQ(0, Wirelo_GetPrimaryShortInfo(first, second));
    EXPECT_STREQ("untouched", first);
    EXPECT_STREQ("untouched", second);
}

}  // namespace
