// Skarn recording the screen, as the main program asks for it: a rectangle
// with a window under it, and the microphone as GSM 6.10 at 44.1 kHz.
#include "capture/skarn/SkarnTestSupport.h"
#include "testsupport/ColourWindow.h"

#include <memory>

namespace {

using namespace skarntest;

// The main program's calls for a rectangle of the screen: the window under
// it is recorded, and the microphone as GSM 6.10 at 44.1 kHz.
TEST_F(SkarnRecording, ScreenRectangleWithGsmSound)
{
    path = TempFile(L"screen.avi");
    std::unique_ptr<ColourWindow> window(new ColourWindow(RGB(0, 180, 0), 100, 120, 400, 300));
    ASSERT_TRUE(window->IsOpen());
    SetCursorPos(1000, 900);
    PumpFor(300);

    capture = SkarnCreateCapture(0, nullptr, nullptr);
    ASSERT_NE(nullptr, capture);
    RECT rect = { 100, 120, 500, 420 };
    ASSERT_EQ(1, SkarnSetAudioDevice(capture, WAVE_MAPPER));
    ASSERT_EQ(1, SkarnSetVideoDevice(capture, -1));
    ASSERT_EQ(1, SkarnSetScreenInput(capture, 2, nullptr, &rect));
    ASSERT_EQ(1, SkarnSetAviVideoCodecProperty(capture, ICTYPE_VIDEO, kX264, 30, 8, 50, 1));
    ASSERT_EQ(1, SkarnSetAviAudioCodecs(capture, 1, 44100, 8957, 0));
    ASSERT_EQ(1, SkarnSetRecordCursor(capture, TRUE));
    ASSERT_EQ(1, SkarnSetFileName(capture, path.c_str()));

    ASSERT_EQ(1, SkarnStart(capture, TRUE)) << SkarnGetLastError(capture);
    DWORD started = timeGetTime();
    PumpFor(3500);
    double seconds = (timeGetTime() - started) / 1000.0;
    ASSERT_EQ(1, SkarnStop(capture));
    window.reset();

    Walked walked;
    ASSERT_NO_FATAL_FAILURE(Walk(path, walked));
    EXPECT_EQ(400, walked.video->width);
    EXPECT_EQ(300, walked.video->height);
    CheckFrameTiming(*walked.video, 20, seconds);
    // GSM 6.10 (tag 0x31) in 65-byte blocks of 320 samples.
    CheckSound(walked.sound, ExpectedSound{ 0x31, 44100, 65, 20, 8957 }, seconds);

    AviFrameReader frames(path.c_str());
    COLORREF centre = 0;
    ASSERT_TRUE(frames.Pixel(LastPictureIndex(*walked.video), 200, 150, &centre));
    EXPECT_TRUE(NearColour(RGB(0, 180, 0), centre)) << std::hex << centre;
}

}  // namespace
