// The camera library stand-in: resolution texts a test controls, selection,
// frames of the asked size and rate with their image size filled in, a stop
// that returns only after the callback has been left, the transcript, and
// the pictures of a real camera (the test camera) handed on as it drew them.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "interfaces/qelcam.h"
#include "outside/qelcam/TestPattern.h"
#include "outside/vcam/TestPattern.h"
#include "outside/vcam/VcamTestSupport.h"
#include "testsupport/TestFolders.h"

namespace {

std::atomic<int> g_frames{0};
std::atomic<int> g_badFrames{0};
std::atomic<int> g_inCallback{0};
std::atomic<int> g_lastNumber{-1};

void OUTSIDE_CB CountFrame(BITMAPINFOHEADER* header, BYTE* bits)
{
    g_inCallback = 1;
    if (header->biWidth != 176 || header->biHeight != 144 || header->biBitCount != 24 ||
        header->biSizeImage != static_cast<DWORD>(TestPatternStride(176, 24) * 144))
        ++g_badFrames;
    int number = ReadTestPatternFrame(bits, header->biWidth, header->biHeight, 24);
    if (number != (g_lastNumber + 1) % 65536)
        ++g_badFrames;
    g_lastNumber = number;
    Sleep(5);
    ++g_frames;
    g_inCallback = 0;
}

void OUTSIDE_CB StopFromCallback(BITMAPINFOHEADER*, BYTE*)
{
    ++g_frames;
    Qel_StopPreview();
}

class QelcamTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetEnvironmentVariableA("OUTSIDE_QELCAM_RES0", "640\x01" "480\x01MEDIASUBTYPE_RGB24\x02");
        g_frames = 0;
        g_badFrames = 0;
        g_lastNumber = -1;
    }
    void TearDown() override
    {
        Qel_StopPreview();
        Qel_Finalize();
        SetEnvironmentVariableA("OUTSIDE_QELCAM_RES0", nullptr);
        SetEnvironmentVariableA("OUTSIDE_QELCAM_LOG", nullptr);
    }
};

TEST_F(QelcamTest, ResolutionTextAndSelectionFollowTheListedCameras)
{
    char text[QEL_RESOLUTION_TEXT_BYTES];
    int n = Qel_EnumVideoResolution(0, text);
    ASSERT_GT(n, 0);
    EXPECT_STREQ("640\x01" "480\x01MEDIASUBTYPE_RGB24\x02", text);
    EXPECT_EQ(0, Qel_EnumVideoResolution(40, text)) << "no such camera";
    EXPECT_GE(Qel_SelectDevices(0, -1, nullptr), 1);
    EXPECT_EQ(0, Qel_SelectDevices(40, -1, nullptr));
    EXPECT_EQ(0, Qel_SelectDevices(-1, -1, nullptr));
}

TEST_F(QelcamTest, TextLongerThanTheBufferIsNotWritten)
{
    std::string record = "640\x01" "480\x01MEDIASUBTYPE_RGB24\x02";
    std::string longText;
    while (longText.size() < 5000)
        longText += record;
    // Environment values stop at 32,767 characters; 5,000 is well inside.
    SetEnvironmentVariableA("OUTSIDE_QELCAM_RES0", nullptr);
    SetEnvironmentVariableA("OUTSIDE_QELCAM_RES1", longText.c_str());
    char text[QEL_RESOLUTION_TEXT_BYTES + 16];
    memset(text, '#', sizeof(text));
    // The variable is longer than the library's buffer, so it is not taken.
    EXPECT_EQ(0, Qel_EnumVideoResolution(1, text));
    EXPECT_EQ('#', text[QEL_RESOLUTION_TEXT_BYTES]);
    SetEnvironmentVariableA("OUTSIDE_QELCAM_RES1", nullptr);
}

TEST_F(QelcamTest, FramesArriveNumberedAndStopWaitsForTheCallback)
{
    ASSERT_GE(Qel_SelectDevices(0, -1, nullptr), 1);
    Qel_SetVideoFormat(176, 144, "MEDIASUBTYPE_RGB24");
    ASSERT_EQ(1, Qel_StartPreview(0, 50.0, CountFrame));
    for (int i = 0; i < 400 && g_frames < 10; ++i)
        Sleep(10);
    Qel_StopPreview();
    EXPECT_EQ(0, g_inCallback.load()) << "the stop returned while the callback ran";
    int frames = g_frames;
    EXPECT_GE(frames, 10);
    EXPECT_EQ(0, g_badFrames.load());
    Sleep(100);
    EXPECT_EQ(frames, g_frames.load()) << "frames after the stop";
}

TEST_F(QelcamTest, CallbackMayStopTheCamera)
{
    ASSERT_GE(Qel_SelectDevices(0, -1, nullptr), 1);
    ASSERT_EQ(1, Qel_StartPreview(0, 100.0, StopFromCallback));
    for (int i = 0; i < 200 && g_frames < 1; ++i)
        Sleep(10);
    Sleep(50);
    EXPECT_EQ(1, g_frames.load());
}

TEST_F(QelcamTest, NoFramesWithoutASelectedCamera)
{
    Qel_UnselectDevices();
    EXPECT_EQ(0, Qel_StartPreview(0, 30.0, CountFrame));
}

TEST_F(QelcamTest, TranscriptHasOneLinePerCall)
{
    testsupport::ScratchFolder folder(L"qelcam_test");
    const std::wstring path = folder.File(L"transcript.log");
    SetEnvironmentVariableW(L"OUTSIDE_QELCAM_LOG", path.c_str());
    Qel_SelectDevices(0, -1, nullptr);
    Qel_SetVideoFormat(320, 240, "MEDIASUBTYPE_YUY2");
    Qel_StopPreview();
    SetEnvironmentVariableW(L"OUTSIDE_QELCAM_LOG", nullptr);
    const std::string log = testsupport::ReadBytes(path);
    EXPECT_EQ("SelectDevices 0 -1 -> 1\r\nSetVideoFormat 320 240 MEDIASUBTYPE_YUY2\r\nStopPreview\r\n", log);
}

// The last picture the camera handed over, and how many came.
struct Kept
{
    std::mutex lock;
    BITMAPINFOHEADER header = {};
    std::vector<BYTE> bits;
    int count = 0;
};
Kept g_kept;

void OUTSIDE_CB KeepFrame(BITMAPINFOHEADER* header, BYTE* bits)
{
    std::lock_guard<std::mutex> hold(g_kept.lock);
    g_kept.header = *header;
    g_kept.bits.assign(bits, bits + header->biSizeImage);
    ++g_kept.count;
}

// Previews the selected camera at width x height until three pictures came
// (five seconds at most) and keeps the last one.
void PreviewThreeFrames(int width, int height, BITMAPINFOHEADER& header, std::vector<BYTE>& bits)
{
    {
        std::lock_guard<std::mutex> hold(g_kept.lock);
        g_kept.count = 0;
        g_kept.bits.clear();
    }
    Qel_SetVideoFormat(width, height, "MEDIASUBTYPE_RGB24");
    ASSERT_EQ(1, Qel_StartPreview(0, 30.0, KeepFrame));
    for (int i = 0; i < 500; ++i) {
        {
            std::lock_guard<std::mutex> hold(g_kept.lock);
            if (g_kept.count >= 3)
                break;
        }
        Sleep(10);
    }
    Qel_StopPreview();
    std::lock_guard<std::mutex> hold(g_kept.lock);
    ASSERT_GE(g_kept.count, 3);
    header = g_kept.header;
    bits = g_kept.bits;
}

class QelcamCameraTest : public ::testing::Test
{
protected:
    // Registers the test camera and enumerates its resolutions, as the
    // library's initialisation does.
    void SetUp() override
    {
        ASSERT_EQ(0, RegisterTestCameras(L"rgb"));
        static char text[QEL_RESOLUTION_TEXT_BYTES];
        ASSERT_GT(Qel_EnumVideoResolution(0, text), 0);
    }
    void TearDown() override
    {
        Qel_StopPreview();
        Qel_Finalize();
        UnregisterTestCameras();
    }
};

// What the user sees in the preview and the peer in its frame: the test
// camera's eight bars in chart order, the picture byte for byte as the
// camera drew it (no channel swapped, no line turned over or shifted).
TEST_F(QelcamCameraTest, PicturesAreTheCamerasOwnWithItsEightBars)
{
    const int width = 320, height = 240;
    ASSERT_GE(Qel_SelectDevices(0, -1, nullptr), 1);
    BITMAPINFOHEADER header;
    std::vector<BYTE> bits;
    ASSERT_NO_FATAL_FAILURE(PreviewThreeFrames(width, height, header, bits));
    ASSERT_EQ(width, header.biWidth);
    ASSERT_EQ(height, header.biHeight);
    ASSERT_EQ(24, header.biBitCount);
    ASSERT_EQ(PatternFrameSize(width, height), header.biSizeImage);

    uint32_t frame = 0;
    ASSERT_TRUE(ReadTestPatternCounter(bits.data(), width, height, &frame)) << "not the test camera's picture";
    std::vector<uint8_t> drawn(PatternFrameSize(width, height));
    RenderTestPattern(drawn.data(), width, height, frame);
    EXPECT_TRUE(drawn == bits) << "frame " << frame << " differs from the camera's picture";

    struct Bar
    {
        const char* name;
        uint8_t blue, green, red;
    };
    const Bar bars[8] = {{"white", 255, 255, 255}, {"yellow", 0, 255, 255}, {"cyan", 255, 255, 0},
                         {"green", 0, 255, 0},     {"magenta", 255, 0, 255}, {"red", 0, 0, 255},
                         {"blue", 255, 0, 0},      {"black", 0, 0, 0}};
    const int barWidth = width / 8;
    const int shift = static_cast<int>(frame * 4 % width);   // the bars move 4 pixels a frame
    for (int k = 0; k < 8; ++k) {
        int x = (shift + k * barWidth + barWidth / 2) % width;
        const BYTE* pixel = bits.data() + x * 3;   // the bottom line, below the counter
        EXPECT_EQ(bars[k].blue, pixel[0]) << bars[k].name << " bar, blue";
        EXPECT_EQ(bars[k].green, pixel[1]) << bars[k].name << " bar, green";
        EXPECT_EQ(bars[k].red, pixel[2]) << bars[k].name << " bar, red";
    }
}

// A size the camera does not deliver still gives pictures of that size:
// the synthetic ones, with a transcript line saying why.
TEST_F(QelcamCameraTest, SizeTheCameraLacksGivesSyntheticFrames)
{
    testsupport::ScratchFolder folder(L"qelcam_camera_test");
    const std::wstring path = folder.File(L"transcript.log");
    SetEnvironmentVariableW(L"OUTSIDE_QELCAM_LOG", path.c_str());
    ASSERT_GE(Qel_SelectDevices(0, -1, nullptr), 1);
    BITMAPINFOHEADER header;
    std::vector<BYTE> bits;
    PreviewThreeFrames(176, 144, header, bits);
    SetEnvironmentVariableW(L"OUTSIDE_QELCAM_LOG", nullptr);
    const std::string log = testsupport::ReadBytes(path);
    ASSERT_EQ(176, header.biWidth);
    ASSERT_EQ(144, header.biHeight);
    EXPECT_GE(ReadTestPatternFrame(bits.data(), 176, 144, 24), 0);
    EXPECT_NE(std::string::npos, log.find("camera 0 lists no RGB24 176x144: synthetic frames")) << log;
}

}  // namespace
