// The text converter, the library's message road and the DirectShow names,
// as tables.
#include <windows.h>
#include <uuids.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture/vantcamx/CharCode.h"
#include "capture/vantcamx/CrossbarRouter.h"
#include "capture/vantcamx/GuidName.h"
#include "capture/vantcamx/LibraryMessage.h"
#include "classlib/window/MessageBox.h"
#include "testsupport/BoxRecorder.h"

namespace {

using testsupport::RecordBox;
// A reference to the recorder's own list, so boxes recorded during a test appear here without
// being fetched again.
std::vector<testsupport::RecordedBox>& g_boxes = testsupport::RecordedBoxes();

// Replaces the message box handler with a recorder for the length of a test, so messages can be
// checked and no real box waits for a click. Tests that show no messages use plain TEST instead.
class Parts : public testing::Test
{
protected:
    void SetUp() override
    {
        // The list outlives a single test, so boxes left by an earlier one would spoil the counts.
        g_boxes.clear();
        m_previous = SetMessageBoxHandler(RecordBox);
    }
    // Puts back the handler that SetUp replaced, so tests outside this fixture do not record.
    void TearDown() override { SetMessageBoxHandler(m_previous); }

    MessageBoxHandler m_previous = nullptr;
};

// Before the library's initialisation ever ran, its messages still show.
TEST_F(Parts, MessagesShowBeforeAnyInitialisation)
{
    // Goes the whole way from the hook through the default function to the message box layer, as
    // no test here sets another hook.
    EXPECT_EQ(IDOK, HookMessage(L"Specified Codec is found, but unavailable", MB_ICONEXCLAMATION));
    ASSERT_EQ(1u, g_boxes.size());
    EXPECT_EQ(L"Specified Codec is found, but unavailable", g_boxes[0].text);
    EXPECT_EQ(std::wstring(LibraryName()), g_boxes[0].caption) << "the caption argument is not shown";
    EXPECT_EQ(static_cast<UINT>(MB_ICONEXCLAMATION), g_boxes[0].type);
}

TEST_F(Parts, ConverterRefusesASecondConversionUntilCleared)
{
    const wchar_t kRefused[] = L"CCharCode: you should call clear() before subsequent same conversion";
    CCharCode text;
    ASSERT_NE(nullptr, text.ToAnsi(L"Test Camera"));
    EXPECT_STREQ("Test Camera", text.Ansi());
    // The refusal returns null but leaves the first buffer alone, so pointers from the first
    // conversion stay valid.
    EXPECT_EQ(nullptr, text.ToAnsi(L"again"));
    EXPECT_STREQ("Test Camera", text.Ansi()) << "the first text stays";
    // Works although the ANSI buffer is full: the two directions have separate buffers, and each
    // refuses on its own.
    ASSERT_NE(nullptr, text.ToWide("wide"));
    EXPECT_EQ(nullptr, text.ToWide("again"));
    // One message for each refusal; the two successful conversions show none.
    ASSERT_EQ(2u, g_boxes.size());
    EXPECT_EQ(kRefused, g_boxes[0].text);
    EXPECT_EQ(kRefused, g_boxes[1].text);
    text.clear();
    EXPECT_EQ(nullptr, text.Ansi());
    // A single clear() frees both directions, so both conversions work again.
    EXPECT_STREQ("again", text.ToAnsi(L"again"));
    EXPECT_STREQ(L"again", text.ToWide("again"));
}

TEST_F(Parts, ConverterUsesTheAnsiCodePage)
{
    // The expected bytes below hold for this code page only, so under another one the test stops
    // here instead of failing case by case.
    ASSERT_EQ(949u, GetACP()) << "the test runs in the Korean code page";
    // Each Korean syllable takes two bytes in the code page, so three wide characters become six
    // bytes. The empty text checks that a lone terminator counts as a success.
    const struct
    {
        const wchar_t* wide;
        const char* ansi;
    } cases[] = {
        {L"", ""},
        {L"Test Camera", "Test Camera"},
        {L"비디오", "\xba\xf1\xb5\xf0\xbf\xc0"},
    };
    for (const auto& c : cases) {
        // New converters for each case, since a used one would refuse the next conversion without
        // clear().
        CCharCode to;
        EXPECT_STREQ(c.ansi, to.ToAnsi(c.wide));
        CCharCode back;
        EXPECT_STREQ(c.wide, back.ToWide(c.ansi));
    }
    EXPECT_TRUE(g_boxes.empty());
}

TEST(GuidName, NamesTheMediaGuidsAndWritesOthersOut)
{
    // {E06D80E3-DB46-11CF-B4D1-00805F6CBBEA}, which MinGW does not declare.
    const GUID mpeg2Video = {0xe06d80e3, 0xdb46, 0x11cf, {0xb4, 0xd1, 0x00, 0x80, 0x5f, 0x6c, 0xbb, 0xea}};
    // All fields differ and the tail bytes ascend, so a swapped field or byte would show in the
    // text.
    const GUID unknown = {0x0123abcd, 0x4567, 0x89ef, {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef}};
    // The MPEG-2 row points to a local copy of the GUID, which is found only if the lookup
    // compares values.
    const struct
    {
        const GUID* guid;
        const char* name;
    } cases[] = {
        {&MEDIASUBTYPE_YUY2, "MEDIASUBTYPE_YUY2"},
        {&MEDIASUBTYPE_RGB24, "MEDIASUBTYPE_RGB24"},
        {&MEDIASUBTYPE_RGB1, "MEDIASUBTYPE_RGB1 "},
        {&MEDIATYPE_Interleaved, "MEDIATYPE_Interleaved(DV)"},
        {&MEDIATYPE_Stream, "MEDIATYPE_Stream(NoTimeStamp)"},
        {&FORMAT_VideoInfo2, "FORMAT_VideoInfo2"},
        {&mpeg2Video, "FORMAT_MPEG2Video"},
        {&unknown, "0123ABCD-4567-89EF-0123-456789ABCDEF"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.name, GuidName(*c.guid));
}

TEST(PhysicalConnectorName, NamesEveryKnownConnector)
{
    // Tests both edges of the two number ranges: 13 and 4105 are the last known types, 14 and 4106
    // the first ones beyond them.
    const struct
    {
        long type;
        const char* name;
    } cases[] = {
        {1, "Video Tuner"}, {2, "Video Composite"}, {13, "Video Encoder"}, {14, "Unknown"}, {0, "Unknown"},
        {4096, "Audio Tuner"}, {4105, "Audio Decoder"}, {4106, "Unknown"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(c.name, PhysicalConnectorName(c.type)) << c.type;
}

}  // namespace
