// The camera library stand-in: resolution texts a test controls, selection,
// frames of the asked size and rate with their image size filled in, a stop
// that returns only after the callback has been left, and the transcript.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <string>

#include "outside/include/qelcam.h"
#include "outside/qelcam/TestPattern.h"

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
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    std::wstring path = std::wstring(temp) + L"qelcam_test.log";
    DeleteFileW(path.c_str());
    SetEnvironmentVariableW(L"OUTSIDE_QELCAM_LOG", path.c_str());
    Qel_SelectDevices(0, -1, nullptr);
    Qel_SetVideoFormat(320, 240, "MEDIASUBTYPE_YUY2");
    Qel_StopPreview();
    SetEnvironmentVariableW(L"OUTSIDE_QELCAM_LOG", nullptr);
    std::ifstream in(path.c_str(), std::ios::binary);
    std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    DeleteFileW(path.c_str());
    EXPECT_EQ("SelectDevices 0 -1 -> 1\r\nSetVideoFormat 320 240 MEDIASUBTYPE_YUY2\r\nStopPreview\r\n", log);
}

}  // namespace
