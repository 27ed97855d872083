// Releasing the library while the H.264 camera records: the graph goes first,
// so the recording is closed and handed to Reelsmith, which converts it with
// avc2avi and joins it with the microphone's WAV into the output AVI.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "media/video/H264Graph.h"
#include "media/video/RuvoVideo.h"
#include "outside/vcam/VcamTestSupport.h"
#include "testsupport/AviWalk.h"
#include "testsupport/MessagePump.h"
#include "testsupport/Regsvr32.h"
#include "testsupport/TestFolders.h"

namespace {

std::wstring FilterPath()
{
    return testsupport::ProgramFolder() + L"\\VxMpeg2TS.ax";
}

TEST(H264Release, ReleaseDuringARecordingEndsAsAJoinedAvi)
{
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    ASSERT_EQ(0, RegisterTestCameras(L"qel"));
    ASSERT_EQ(0, testsupport::RunRegsvr32(FilterPath(), false));
    testsupport::ScratchFolder folder(L"h264release");
    g_h264.SetRecordFolder(folder.File(L"records"));
    ASSERT_EQ(1, RuvoVideo_Init(nullptr, 0, 1033));
    RECT rect = {};
    RuvoVideo_StartCapture(nullptr, rect, 0, 640, 480, 15);
    std::wstring video = folder.File(L"video.avi");
    std::wstring output = folder.File(L"talk.avi");
    ASSERT_EQ(1, RuvoVideo_StartRecordH264(&video[0], &output[0], nullptr, 0));
    testsupport::PumpFor(3000);

    RuvoVideo_Release();
    EXPECT_FALSE(g_h264.Exists()) << "the graph goes with the library";
    EXPECT_FALSE(g_h264.IsRecording());

    // Reelsmith runs detached: the joined file is there once the converted
    // video, the last of its inputs, is gone.
    bool joined = testsupport::PumpUntil(
        [&] { return testsupport::FileExists(output) && !testsupport::FileExists(video); }, 120000);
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
}

}  // namespace
