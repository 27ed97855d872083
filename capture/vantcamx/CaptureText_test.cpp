// The texts and numbers vantcamx hands its callers, as tables.
#include "capture/vantcamx/CaptureText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One call of WriteWholeEntries: capacity is what the function is told, while the real buffer is
// larger. Text and count are the expected results, and name labels a failure.
struct ListCase
{
    const char* name;
    std::vector<std::string> entries;
    size_t capacity;
    const char* text;
    int count;
};

// Guard bytes after the given capacity show that nothing is written past it.
TEST(WriteWholeEntries, WritesWholeEntriesWithinTheCapacity)
{
    // With its '|' this makes 199 characters, which would just fit a 200-byte buffer alone. After
    // "a|" only 197 are left, so the entry is refused whole.
    const std::string long199(198, 'x');
    // In the last row "aaaa|" uses 5 of the 11 text bytes. The 11-character entry is refused, and
    // "c|" stays out although it would fit in the remaining 6, because the first refusal ends the
    // loop.
    const ListCase cases[] = {
        {"empty list writes an empty string", {}, 16, "", 0},
        {"all fit", {"Test Camera|", "Zed|"}, 64, "Test Camera|Zed|", 2},
        {"exact fit keeps room for the terminator", {"abc|", "de|"}, 8, "abc|de|", 2},
        {"one byte short drops the whole last entry", {"abc|", "de|"}, 7, "abc|", 1},
        {"first entry too long gives an empty string", {"abcdef|"}, 4, "", 0},
        {"a long driver name is not cut in two", {"a|", long199 + "|"}, 200, "a|", 1},
        {"capacity one holds only the terminator", {"a|"}, 1, "", 0},
        {"entries after a refused one are not written", {"aaaa|", "bbbbbbbbbb|", "c|"}, 12, "aaaa|", 1},
    };
    for (const ListCase& c : cases) {
        // Filled with '#' rather than zeros, so a missing terminator shows up in the text
        // comparison, and the eight extra bytes act as the guard.
        std::vector<char> out(c.capacity + 8, '#');
        int count = WriteWholeEntries(c.entries, out.data(), c.capacity);
        EXPECT_EQ(c.count, count) << c.name;
        EXPECT_STREQ(c.text, out.data()) << c.name;
        // Starts at the first byte beyond the stated capacity; the assertion stops the test at the
        // first overwritten guard byte.
        for (size_t i = c.capacity; i < out.size(); ++i)
            ASSERT_EQ('#', out[i]) << c.name << ": byte " << i << " written";
    }
}

TEST(WriteWholeEntries, NullOrEmptyBufferIsLeftAlone)
{
    EXPECT_EQ(0, WriteWholeEntries({"a|"}, nullptr, 10));
    char one = '#';
    EXPECT_EQ(0, WriteWholeEntries({"a|"}, &one, 0));
    // With capacity 0 not even the terminator may be written.
    EXPECT_EQ('#', one);
}

TEST(CapabilityEntry, MatchesTheCallersFieldLayout)
{
    // The literals are split after "\x01" because a hex escape takes in all hex digits that
    // follow: "\x01480" would be read as one character. Before "MEDIASUBTYPE" no split is needed,
    // as M is no hex digit.
    const struct
    {
        long width, height;
        const char* subtype;
        std::string text;
    } cases[] = {
        {640, 480, "MEDIASUBTYPE_YUY2", std::string("640\x01" "480\x01MEDIASUBTYPE_YUY2\x02")},
        {1280, -720, "MEDIASUBTYPE_RGB24", std::string("1280\x01" "720\x01MEDIASUBTYPE_RGB24\x02")},
        {160, 120, "MEDIASUBTYPE_RGB1 ", std::string("160\x01" "120\x01MEDIASUBTYPE_RGB1 \x02")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.text, CapabilityEntry(c.width, c.height, c.subtype)) << c.subtype;
    // 3 + 1 + 3 + 1 + 17 + 1: two three-digit numbers, the 17-character name and three control
    // bytes.
    EXPECT_EQ(26u, CapabilityEntry(640, 480, "MEDIASUBTYPE_YUY2").size());
}

TEST(FrameDuration, TruncatesThroughTwoIntegerSteps)
{
    // The expected values are truncated, not rounded: 60 fps gives 166666, though the exact
    // quotient is 166666.67. At 0 fps the division yields infinity, which takes the same path as a
    // value too large for 32 bits.
    const struct
    {
        double fps;
        int64_t duration;
    } cases[] = {
        {15.0, 666666}, {30.0, 333333}, {25.0, 400000}, {29.97, 333667}, {7.5, 1333333}, {60.0, 166666},
        // 10,000,000 / fps × 100 beyond 32 bits becomes the processor's
        // indefinite integer (INT32_MIN) before the second step, not undefined behaviour.
        {0.1, -21474836}, {0.0, -21474836},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.duration, FrameDuration(c.fps)) << c.fps;
}

TEST(MasterStreamIndex, FollowsTheModeAndTheAudioDevice)
{
    // The audio flag matters for mode 2 alone; the modes 3 and -1 show that values outside the
    // known range select no stream.
    const struct
    {
        int mode;
        bool audio;
        int stream;
    } cases[] = {
        {0, true, -1}, {1, true, 0}, {1, false, 0}, {2, true, 1}, {2, false, 0}, {3, true, -1}, {-1, true, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.stream, MasterStreamIndex(c.mode, c.audio)) << c.mode << " " << c.audio;
}

TEST(FrameImageSize, UsesTheFormatsOwnBitCount)
{
    // The 12-bit row counts 320 * 12 / 8 = 480 bytes a row, times 240 rows, as the function knows
    // only an average bit count and no planes.
    const struct
    {
        const char* name;
        long width, height;
        int bits;
        uint32_t size;
    } cases[] = {
        {"RGB24 640x480", 640, 480, 24, 921600},
        {"YUY2 640x480 is two bytes a pixel", 640, 480, 16, 614400},
        {"RGB32 320x240", 320, 240, 32, 307200},
        {"RGB24 rows pad to four bytes", 174, 144, 24, 75456},
        {"top-down height counts its rows", 160, -120, 24, 57600},
        {"12-bit planar", 320, 240, 12, 115200},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.size, FrameImageSize(c.width, c.height, c.bits)) << c.name;
}

TEST(GuidText, UpperCaseWithoutBraces)
{
    // The first two bytes form the fourth group of the text and the other six the fifth, in memory
    // order. The lower-case source digits come out in upper case.
    const uint8_t yuy2Tail[8] = {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71};
    EXPECT_EQ("32595559-0000-0010-8000-00AA00389B71", GuidText(0x32595559, 0x0000, 0x0010, yuy2Tail));
    const uint8_t zero[8] = {};
    EXPECT_EQ("00000000-0000-0000-0000-000000000000", GuidText(0, 0, 0, zero));
}

}  // namespace
