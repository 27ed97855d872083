// Skarn recording the screen, as the main program asks for it: a rectangle
// with a window under it, and the microphone as GSM 6.10 at 44.1 kHz.
#include "capture/skarn/SkarnTestSupport.h"

namespace {

using namespace skarntest;

LRESULT CALLBACK PaintGreen(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_PAINT) {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        RECT client;
        GetClientRect(window, &client);
        HBRUSH brush = CreateSolidBrush(RGB(0, 180, 0));
        FillRect(dc, &client, brush);
        DeleteObject(brush);
        EndPaint(window, &paint);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// The main program's calls for a rectangle of the screen: the window under
// it is recorded, and the microphone as GSM 6.10 at 44.1 kHz.
TEST_F(SkarnRecording, ScreenRectangleWithGsmSound)
{
    path = TempFile(L"screen.avi");
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = PaintGreen;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"SkarnTestWindow";
    RegisterClassW(&windowClass);
    HWND window = CreateWindowExW(WS_EX_TOPMOST, windowClass.lpszClassName, L"", WS_POPUP | WS_VISIBLE, 100, 120, 400,
                                  300, nullptr, nullptr, windowClass.hInstance, nullptr);
    ASSERT_NE(nullptr, window);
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
    DestroyWindow(window);

    Walked walked;
    ASSERT_NO_FATAL_FAILURE(Walk(path, walked));
    EXPECT_EQ(400, walked.video->width);
    EXPECT_EQ(300, walked.video->height);
    CheckFrameTiming(*walked.video, 20, seconds);
    // GSM 6.10 (tag 0x31) in 65-byte blocks of 320 samples.
    CheckSound(walked.sound, ExpectedSound{ 0x31, 44100, 65, 20, 8957 }, seconds);

    AviFrameReader frames(path.c_str());
    COLORREF centre = 0;
    ASSERT_TRUE(frames.Pixel(frames.Length() - 1, 200, 150, &centre));
    EXPECT_TRUE(NearColour(RGB(0, 180, 0), centre)) << std::hex << centre;
}

}  // namespace
