#include "capture/skarn/SkarnRules.h"

#include <gtest/gtest.h>

#include <cwchar>

using namespace skarn;

namespace {

TEST(SkarnRules, ErrorTexts)
{
    struct Case
    {
        int code;
        const wchar_t* text;
    };
    const Case cases[] = {
        { 0, L"No errors" },
        { 1, nullptr },  // screen depth: the message box says it
        { 3, nullptr },  // a null capture
        { 12, L"Can't open audio device with current audio format" },
        { 14, L"Can't write audio data to the AVI File" },
        { 15, L"Can't write video data to the AVI File" },
        { 16, L"Unsupported" },
        { 17, L"Can't open the AVI File" },
        { 18, L"Can't write data to the AVI File" },
        { 19, L"Video for Windows version too old" },
        { 20, L"No picture was recorded" },
        { 21, nullptr },
        { -1, nullptr },
    };
    for (const Case& c : cases) {
        const wchar_t* text = ErrorText(c.code);
        if (c.text == nullptr)
            EXPECT_EQ(nullptr, text) << c.code;
        else
            EXPECT_STREQ(c.text, text) << c.code;
    }
}

TEST(SkarnRules, BufferPairsFollowTheFrameRate)
{
    const int cases[][2] = { { 0, 2 }, { 1, 2 }, { 2, 1 }, { 3, 1 }, { 4, 2 }, { 11, 5 }, { 30, 5 } };
    for (const auto& c : cases)
        EXPECT_EQ(c[1], BufferPairs(c[0])) << "fps " << c[0];
}

TEST(SkarnRules, FrameTiming)
{
    // Frames due: whole frames of wall time, exact at the boundaries.
    EXPECT_EQ(0u, FramesDue(999, 1));
    EXPECT_EQ(1u, FramesDue(1000, 1));
    EXPECT_EQ(1u, FramesDue(200, 5));
    EXPECT_EQ(0u, FramesDue(66, 15));
    EXPECT_EQ(1u, FramesDue(67, 15));
    EXPECT_EQ(300u, FramesDue(10000, 30));
    EXPECT_EQ(0u, FramesDue(5000, 0));

    // Index 0 is grabbed once: a second frame at 0 would shift the video by one.
    EXPECT_TRUE(IsFrameDue(0, -1));
    EXPECT_FALSE(IsFrameDue(0, 0));
    EXPECT_TRUE(IsFrameDue(1, 0));
    EXPECT_FALSE(IsFrameDue(7, 7));

    // The first frame opens the video at index 0, even when the capture
    // thread first ran frames late; later frames keep the clock's index.
    EXPECT_EQ(0u, FrameIndexFor(0, -1));
    EXPECT_EQ(0u, FrameIndexFor(4, -1));
    EXPECT_EQ(4u, FrameIndexFor(4, 0));
    EXPECT_EQ(9u, FrameIndexFor(9, 7));

    // The frame a stop falls in ends at or after the stop: 15 frames for a
    // second at 15 a second, 2 for 1.5 s at 1 a second, none past it.
    EXPECT_EQ(14u, FrameAtStop(1000, 15));
    EXPECT_EQ(15u, FrameAtStop(1001, 15));
    EXPECT_EQ(0u, FrameAtStop(1000, 1));
    EXPECT_EQ(1u, FrameAtStop(1500, 1));
    EXPECT_EQ(0u, FrameAtStop(1, 20));
    EXPECT_EQ(0u, FrameAtStop(0, 20));
    EXPECT_EQ(0u, FrameAtStop(800, 0));

    EXPECT_EQ(46u, WaitAfterGrab(66, 20));
    EXPECT_EQ(10u, WaitAfterGrab(66, 66));
    EXPECT_EQ(10u, WaitAfterGrab(66, 500));
}

// Woken before its next frame, the capture thread sleeps until that frame is
// due and no longer: at 15 a second, woken at 532 ms after frame 7, frame 8
// is due at 534 ms; a whole interval (66 ms) more woke it at 598 ms or, a
// sleep ending two milliseconds late, past frame 9's 600 ms, and frame 8 was
// never grabbed.
TEST(SkarnRules, WaitUntilDueEndsWhenTheNextFrameIsDue)
{
    EXPECT_EQ(2u, WaitUntilDue(532, 8, 15));
    EXPECT_EQ(0u, WaitUntilDue(534, 8, 15));
    EXPECT_EQ(0u, WaitUntilDue(600, 8, 15));
    EXPECT_EQ(0u, WaitUntilDue(100, 0, 30));
    EXPECT_EQ(0u, WaitUntilDue(100, 5, 0));
    for (int fps : {1, 7, 15, 25, 30, 60}) {
        for (uint32_t frame = 1; frame < 200; ++frame) {
            for (uint32_t elapsed = 0; FramesDue(elapsed, fps) < frame; elapsed += 7) {
                const uint32_t wait = WaitUntilDue(elapsed, frame, fps);
                ASSERT_EQ(frame, FramesDue(elapsed + wait, fps)) << fps << " fps, frame " << frame << " at " << elapsed;
                ASSERT_LT(FramesDue(elapsed + wait - 1, fps), frame) << fps << " fps, frame " << frame << " at " << elapsed;
            }
        }
    }
}

TEST(SkarnRules, FrameImageBytesPadRowsToFourBytes)
{
    EXPECT_EQ(1280u * 720u * 4u, FrameImageBytes(1280, 720, 32));
    EXPECT_EQ(2404u * 10u, FrameImageBytes(801, 10, 24));
    EXPECT_EQ(8u, FrameImageBytes(3, 1, 16));
    EXPECT_EQ(0u, FrameImageBytes(0, 10, 32));
}

TEST(SkarnRules, LogoPlaces)
{
    struct Case
    {
        int position, x, y;
    };
    // Region 100 x 60, logo 20 x 10.
    const Case cases[] = {
        { 1, 0, 0 },   { 2, 40, 0 },  { 3, 80, 0 },  { 4, 0, 25 },  { 5, 40, 25 },
        { 6, 80, 25 }, { 7, 0, 50 },  { 8, 40, 50 }, { 9, 80, 50 }, { 0, 80, 0 }, { 12, 80, 0 },
    };
    for (const Case& c : cases) {
        Place place = LogoPlace(c.position, 100, 60, 20, 10);
        EXPECT_EQ(c.x, place.x) << c.position;
        EXPECT_EQ(c.y, place.y) << c.position;
    }
    // A logo as wide as the region sits at 0 on that axis only.
    Place wide = LogoPlace(9, 100, 60, 100, 10);
    EXPECT_EQ(0, wide.x);
    EXPECT_EQ(50, wide.y);
}

TEST(SkarnRules, SoundFormats)
{
    SoundFormat gsm = SoundFormatOfCodecs(1, 44100, 8957, 0);
    EXPECT_EQ(kFormatGsm610, gsm.formatTag);
    EXPECT_EQ(1, gsm.channels);
    EXPECT_EQ(44100u, gsm.samplesPerSec);
    EXPECT_EQ(8957u, gsm.avgBytesPerSec);
    EXPECT_EQ(65, gsm.blockAlign);
    EXPECT_EQ(2, gsm.extraSize);
    EXPECT_EQ(320, gsm.samplesPerBlock);
    EXPECT_EQ(650u, gsm.bufferBytes);

    SoundFormat stereo = SoundFormatOfCodecs(2, 2, 16, 44100);
    EXPECT_EQ(kFormatPcm, stereo.formatTag);
    EXPECT_EQ(2, stereo.channels);
    EXPECT_EQ(16, stereo.bitsPerSample);
    EXPECT_EQ(4, stereo.blockAlign);
    EXPECT_EQ(176400u, stereo.avgBytesPerSec);
    EXPECT_EQ(1764u, stereo.bufferBytes);

    SoundFormat pcm = SoundFormatOfCodec(3);
    EXPECT_EQ(kFormatPcm, pcm.formatTag);
    EXPECT_EQ(8000u, pcm.samplesPerSec);
    EXPECT_EQ(16000u, pcm.avgBytesPerSec);
    EXPECT_EQ(960u, pcm.bufferBytes);
    EXPECT_EQ(kFormatGsm610, SoundFormatOfCodec(-1).formatTag);
}

TEST(SkarnRules, GsmIsRecordedAsPcmInBuffersOfWholeBlocks)
{
    SoundFormat capture = CaptureFormatFor(SoundFormatOfCodecs(1, 44100, 8957, 0));
    EXPECT_EQ(kFormatPcm, capture.formatTag);
    EXPECT_EQ(44100u, capture.samplesPerSec);
    EXPECT_EQ(1, capture.channels);
    EXPECT_EQ(16, capture.bitsPerSample);
    EXPECT_EQ(88200u, capture.avgBytesPerSec);
    EXPECT_EQ(10u * 320u * 2u, capture.bufferBytes);  // ten GSM blocks

    // PCM is recorded as it is, in whole sample frames.
    SoundFormat stereo = CaptureFormatFor(SoundFormatOfCodecs(2, 2, 16, 22050));
    EXPECT_EQ(880u, stereo.bufferBytes);
}

TEST(SkarnRules, SoundStreamHeaders)
{
    SoundStreamHeader pcm = SoundStreamHeaderFor(2, SoundFormatOfCodec(2));
    EXPECT_EQ(1u, pcm.scale);
    EXPECT_EQ(8000u, pcm.rate);
    EXPECT_EQ(2u, pcm.sampleSize);
    EXPECT_EQ(18u, pcm.formatBytes);

    SoundStreamHeader gsm = SoundStreamHeaderFor(1, SoundFormatOfCodecs(1, 44100, 8957, 0));
    EXPECT_EQ(65u, gsm.scale);
    EXPECT_EQ(8957u, gsm.rate);
    EXPECT_EQ(65u, gsm.sampleSize);
    EXPECT_EQ(20u, gsm.formatBytes);
}

}  // namespace
