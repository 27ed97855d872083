// Checks of a recorded AVI file for the tests of the screen recorders: the
// file walks cleanly with its index, the video's length follows the
// recording's wall time, and the sound stream has its format and about as
// many bytes as that time gives.
#pragma once

#include "testsupport/AviWalk.h"
#include "testsupport/TestFolders.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

struct Walked
{
    AviFile avi;
    const AviStream* video = nullptr;
    const AviStream* sound = nullptr;
};

inline void Walk(const std::wstring& path, Walked& walked)
{
    std::string error;
    ASSERT_TRUE(WalkAvi(testsupport::ReadBytes(path), walked.avi, error)) << error;
    EXPECT_TRUE(walked.avi.hasIndex);
    for (const AviStream& stream : walked.avi.streams) {
        if (stream.type == "vids")
            walked.video = &stream;
        else if (stream.type == "auds")
            walked.sound = &stream;
    }
    ASSERT_NE(nullptr, walked.video);
}

// Every frame lands at the index the clock gives it: the video's length
// follows the recording's wall time however many frames were grabbed (the
// few still queued at the stop are not written).
inline void CheckFrameTiming(const AviStream& video, int fps, double seconds)
{
    EXPECT_EQ(unsigned(fps), video.rate / video.scale);
    EXPECT_LE(double(video.length), seconds * fps + 2);
    EXPECT_GE(double(video.length), seconds * fps * 0.9 - 6);
}

struct ExpectedSound
{
    uint16_t formatTag;
    uint32_t samplesPerSec;
    uint16_t blockAlign;
    uint32_t formatBytes;
    uint32_t bytesPerSecond;
};

// The sound stream's format, whole blocks, and about as many bytes as the
// recording's wall time gives (the recorders make up for a device that starts late).
inline void CheckSound(const AviStream* sound, const ExpectedSound& expected, double seconds)
{
    ASSERT_NE(nullptr, sound);
    EXPECT_EQ(expected.formatTag, sound->formatTag);
    EXPECT_EQ(expected.samplesPerSec, sound->samplesPerSec);
    EXPECT_EQ(expected.blockAlign, sound->blockAlign);
    EXPECT_EQ(expected.formatBytes, sound->formatBytes);
    EXPECT_EQ(0u, sound->dataBytes % expected.blockAlign);
    EXPECT_LE(double(sound->dataBytes), (seconds + 0.5) * expected.bytesPerSecond);
    EXPECT_GE(double(sound->dataBytes), (seconds - 0.5) * expected.bytesPerSecond);
}

// The index of the stream's last frame that carries a picture (a frame the
// recorder skipped, or the codec dropped, is an empty chunk, which shows
// nothing of its own); -1 when there is none.
inline long LastPictureIndex(const AviStream& video)
{
    for (size_t i = video.chunks.size(); i-- > 0;) {
        if (!video.chunks[i].empty())
            return long(i);
    }
    return -1;
}
