// Releasing the library while the H.264 camera records: the graph goes first,
// so the recording is closed and handed to Reelsmith, which converts it with
// avc2avi and joins it with the microphone's WAV into the output AVI. A tone
// plays into the microphone throughout, and the joined sound must hold it.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "media/video/H264Graph.h"
#include "media/video/RuvoVideo.h"
#include "outside/vcam/VcamTestSupport.h"
#include "testsupport/AviWalk.h"
#include "testsupport/Descendants.h"
#include "testsupport/HostTone.h"
#include "testsupport/MessagePump.h"
#include "testsupport/Regsvr32.h"
#include "testsupport/TestFolders.h"
#include "testsupport/ToneShare.h"

namespace {

std::wstring FilterPath()
{
    return testsupport::ProgramFolder() + L"\\VxMpeg2TS.ax";
}

const double kTone = 1000;

// Tenths of a second of the sound stream's first channel (16-bit PCM) that
// are the tone: at 12,000 samples a second a tenth holds a whole number of
// its periods.
int TenthsOfTone(const AviStream& sound)
{
    std::vector<uint8_t> bytes;
    for (const std::vector<uint8_t>& chunk : sound.chunks)
        bytes.insert(bytes.end(), chunk.begin(), chunk.end());
    const size_t frameBytes = size_t(sound.channels) * 2;
    const size_t tenth = sound.samplesPerSec / 10;
    std::vector<int16_t> first(tenth);
    int tone = 0;
    for (size_t at = 0; frameBytes > 0 && tenth > 0 && at + tenth * frameBytes <= bytes.size();
         at += tenth * frameBytes) {
        for (size_t i = 0; i < tenth; ++i)
            std::memcpy(&first[i], &bytes[at + i * frameBytes], 2);
        tone += testsupport::ToneShare(first.data(), tenth, kTone, sound.samplesPerSec) > 0.5 ? 1 : 0;
    }
    return tone;
}

TEST(H264Release, ReleaseDuringARecordingEndsAsAJoinedAvi)
{
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    ASSERT_EQ(0, RegisterTestCameras(L"qel"));
    ASSERT_EQ(0, testsupport::RunRegsvr32(FilterPath(), false));
    testsupport::ScratchFolder folder(L"h264release");
    HostTone tone(folder, kTone);
    ASSERT_TRUE(tone.started);
    g_h264.SetRecordFolder(folder.File(L"records"));
    ASSERT_EQ(1, RuvoVideo_Init(nullptr, 0, 1033));
    RECT rect = {};
    RuvoVideo_StartCapture(nullptr, rect, 0, 640, 480, 15);
    std::wstring video = folder.File(L"video.avi");
    std::wstring output = folder.File(L"talk.avi");
    ASSERT_EQ(1, RuvoVideo_StartRecordH264(&video[0], &output[0], nullptr, 0));
    // The microphone's first sound comes up to about two seconds late.
    testsupport::PumpFor(4000);

    RuvoVideo_Release();
    EXPECT_FALSE(g_h264.Exists()) << "the graph goes with the library";
    EXPECT_FALSE(g_h264.IsRecording());

    // Reelsmith runs detached: the joined file is there once the converted
    // video, the last of its inputs, is gone.
    testsupport::Descendants started;
    bool joined = testsupport::PumpUntil(
        [&] {
            started.Look();
            return testsupport::FileExists(output) && !testsupport::FileExists(video);
        },
        120000);
    // A Reelsmith that did not join, or that does not end, holds the test's
    // output, and with it ctest, until its time-out: it is ended.
    EXPECT_EQ(0, started.EndAfter(joined ? 30000 : 0)) << "still running: " << started.Ended();
    testsupport::RunRegsvr32(FilterPath(), true);
    UnregisterTestCameras();
    CoUninitialize();
    ASSERT_TRUE(joined);
    AviFile avi;
    std::string error;
    ASSERT_TRUE(WalkAvi(testsupport::ReadBytes(output), avi, error)) << error;
    ASSERT_GE(avi.streams.size(), 1u);
    EXPECT_EQ("vids", avi.streams[0].type);
    EXPECT_EQ(0x34363248u, avi.streams[0].compression);  // 'H264'
    EXPECT_GT(avi.streams[0].width, 0);
    EXPECT_GT(avi.streams[0].height, 0);
    EXPECT_GT(avi.streams[0].length, 10u);
    // The microphone's sound beside the pictures: the recorder's WAV as it
    // was (PCM, 12,000 samples a second, two channels), a second of it at
    // the least for the three seconds recorded.
    ASSERT_EQ(2u, avi.streams.size()) << "no sound stream";
    const AviStream& sound = avi.streams[1];
    EXPECT_EQ("auds", sound.type);
    EXPECT_EQ(1u, sound.formatTag);
    EXPECT_EQ(12000u, sound.samplesPerSec);
    EXPECT_EQ(2u, sound.channels);
    EXPECT_GE(sound.dataBytes, uint64_t(sound.avgBytesPerSec)) << sound.dataBytes << " bytes of sound";
    EXPECT_GT(sound.avgBytesPerSec, 0u);
    // What the microphone heard, not silence in its place: half a second
    // of the tone at the least.
    EXPECT_GE(TenthsOfTone(sound), 5);
}

}  // namespace
