// Skarn through its exports, as the main program and outside callers use it:
// recordings of the caller's own surface (headless) and of a window on the
// screen, with sound, read back by an independent AVI walker.
#include "capture/skarn/Skarn.h"
#include "outside/x264codec/X264TestSupport.h"
#include "testsupport/AviFrames.h"
#include "testsupport/AviWalk.h"
#include "testsupport/DialogCatcher.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <mmsystem.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace {

const DWORD kX264 = mmioFOURCC('X', '2', '6', '4');

std::wstring TempFile(const wchar_t* name)
{
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    return std::wstring(folder) + L"skarn_" + std::to_wstring(GetCurrentProcessId()) + L"_" + name;
}

std::string ReadFileBytes(const std::wstring& path)
{
    std::ifstream in(path.c_str(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Keeps the thread's windows painted while time passes.
void PumpFor(DWORD milliseconds)
{
    DWORD start = GetTickCount();
    while (GetTickCount() - start < milliseconds) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

// The caller's own surface: a memory DC with a 32-bit DIB section it paints.
struct CallerSurface
{
    CallerSurface(int width, int height) : width(width), height(height)
    {
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        dc = CreateCompatibleDC(nullptr);
        void* bits = nullptr;
        bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        previous = SelectObject(dc, bitmap);
    }
    ~CallerSurface()
    {
        SelectObject(dc, previous);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    void Fill(COLORREF colour)
    {
        HBRUSH brush = CreateSolidBrush(colour);
        RECT all = { 0, 0, width, height };
        FillRect(dc, &all, brush);
        DeleteObject(brush);
        GdiFlush();
    }

    int width, height;
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ previous = nullptr;
};

struct Walked
{
    AviFile avi;
    const AviStream* video = nullptr;
    const AviStream* sound = nullptr;
};

void Walk(const std::wstring& path, Walked& walked)
{
    std::string error;
    ASSERT_TRUE(WalkAvi(ReadFileBytes(path), walked.avi, error)) << error;
    EXPECT_TRUE(walked.avi.hasIndex);
    for (const AviStream& stream : walked.avi.streams) {
        if (stream.type == "vids")
            walked.video = &stream;
        else if (stream.type == "auds")
            walked.sound = &stream;
    }
    ASSERT_NE(nullptr, walked.video);
}

class SkarnRecording : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(InstallX264CodecForTests()); }
    void TearDown() override
    {
        if (capture != nullptr) {
            SkarnStop(capture);
            SkarnDestroyCapture(capture);
        }
        DeleteFileW(path.c_str());
    }

    // The X264 codec at fps frames per second, as the main program asks for it.
    void SetVideo(int fps)
    {
        ASSERT_EQ(1, SkarnSetAviVideoCodecProperty(capture, ICTYPE_VIDEO, kX264, 30, 8, 1000 / fps, 1));
        ASSERT_EQ(1, SkarnSetFileName(capture, path.c_str()));
    }

    HSKARNCAPTURE capture = nullptr;
    std::wstring path;
};

TEST(SkarnExports, NullCaptureIsRefused)
{
    RECT rect = { 0, 0, 10, 10 };
    const std::function<int()> calls[] = {
        [] { return SkarnDestroyCapture(nullptr); },
        [] { return SkarnSetAudioDevice(nullptr, WAVE_MAPPER); },
        [] { return SkarnSetVideoDevice(nullptr, -1); },
        [&] { return SkarnSetScreenInput(nullptr, 2, nullptr, &rect); },
        [] { return SkarnSetRecordCursor(nullptr, TRUE); },
        [] { return SkarnSetRecordLogo(nullptr, TRUE); },
        [] { return SkarnSetCustomCursor(nullptr, nullptr); },
        [] { return SkarnSetCustomLogo(nullptr, nullptr, 1); },
        [] { return SkarnGetCaptureState(nullptr); },
        [] { return SkarnGetCaptureFrames(nullptr); },
        [] { return SkarnGetDuration(nullptr); },
        [] { return SkarnSetFileName(nullptr, L"x.avi"); },
        [] { return SkarnSetAviOptions(nullptr, 15, 1, 1); },
        [] { return SkarnSetAviVideoCodec(nullptr, 1, 1); },
        [] { return SkarnSetAviVideoCodecProperty(nullptr, ICTYPE_VIDEO, kX264, 30, 8, 50, 1); },
        [] { return SkarnSetAviAudioCodec(nullptr, 2); },
        [] { return SkarnSetAviAudioCodecs(nullptr, 2, 1, 16, 8000); },
        [] { return SkarnStart(nullptr, FALSE); },
        [] { return SkarnStop(nullptr); },
        [] { return SkarnPause(nullptr); },
        [] { return SkarnResume(nullptr); },
    };
    for (size_t i = 0; i < sizeof(calls) / sizeof(calls[0]); ++i)
        EXPECT_EQ(0, calls[i]()) << "call " << i;
    EXPECT_EQ(3, SkarnGetLastError(nullptr));
    EXPECT_EQ(nullptr, SkarnGetLastErrorMsg(1));
    EXPECT_STREQ(L"Can't open the AVI File", SkarnGetLastErrorMsg(17));
}

TEST(SkarnExports, RequestsOutsideTheirStatesAreRefused)
{
    HSKARNCAPTURE capture = SkarnCreateCapture(0, nullptr, nullptr);
    ASSERT_NE(nullptr, capture);
    EXPECT_EQ(6, SkarnGetCaptureState(capture));
    EXPECT_EQ(0, SkarnGetLastError(capture));
    EXPECT_EQ(0, SkarnPause(capture));
    EXPECT_EQ(0, SkarnResume(capture));
    EXPECT_EQ(0, SkarnStop(capture));
    EXPECT_EQ(0, SkarnSetScreenInput(capture, 7, nullptr, nullptr));
    EXPECT_EQ(0, SkarnSetCustomLogo(capture, nullptr, 5));
    EXPECT_EQ(0, SkarnSetFileName(capture, nullptr));
    EXPECT_EQ(1, SkarnDestroyCapture(capture));
}

// A headless recording of the caller's surface with PCM sound: the file walks
// cleanly with its index, the frames follow the clock, the sound the rate,
// the pictures show what the caller drew, and destroying the capture leaves
// the caller's DC and bitmap alone.
TEST_F(SkarnRecording, CallerSurfaceWithSound)
{
    path = TempFile(L"surface.avi");
    CallerSurface surface(320, 240);
    surface.Fill(RGB(200, 0, 0));
    capture = SkarnCreateCapture(0, surface.dc, surface.bitmap);
    ASSERT_NE(nullptr, capture);
    RECT rect = { 0, 0, surface.width, surface.height };
    ASSERT_EQ(1, SkarnSetScreenInput(capture, 2, nullptr, &rect));
    SetVideo(15);
    ASSERT_EQ(1, SkarnSetAviAudioCodecs(capture, 2, 1, 16, 8000));

    ASSERT_EQ(1, SkarnStart(capture, TRUE)) << SkarnGetLastError(capture);
    DWORD started = timeGetTime();
    Sleep(1500);
    surface.Fill(RGB(0, 0, 200));
    Sleep(2000);
    EXPECT_EQ(2, SkarnGetCaptureState(capture));
    double seconds = (timeGetTime() - started) / 1000.0;
    ASSERT_EQ(1, SkarnStop(capture));
    EXPECT_EQ(6, SkarnGetCaptureState(capture));
    EXPECT_EQ(0, SkarnGetLastError(capture));
    int captured = SkarnGetCaptureFrames(capture);

    EXPECT_EQ(1, SkarnDestroyCapture(capture));
    capture = nullptr;
    EXPECT_EQ(OBJ_MEMDC, GetObjectType(surface.dc));
    BITMAP bitmap = {};
    EXPECT_NE(0, GetObjectW(surface.bitmap, sizeof(bitmap), &bitmap));

    Walked walked;
    ASSERT_NO_FATAL_FAILURE(Walk(path, walked));
    const AviStream& video = *walked.video;
    EXPECT_EQ(320, video.width);
    EXPECT_EQ(240, video.height);
    EXPECT_EQ(mmioFOURCC('H', '2', '6', '4'), video.compression);
    EXPECT_EQ(15u, video.rate / video.scale);
    // Every frame lands at the index the clock gives it: the length follows
    // the wall time however many frames were grabbed (the few still queued
    // at the stop are not written).
    EXPECT_LE(double(video.length), seconds * 15 + 2);
    EXPECT_GE(double(video.length), seconds * 15 * 0.9 - 6);
    EXPECT_EQ(size_t(captured), video.NonEmptyChunks());

    ASSERT_NE(nullptr, walked.sound);
    const AviStream& sound = *walked.sound;
    EXPECT_EQ(1, sound.formatTag);
    EXPECT_EQ(8000u, sound.samplesPerSec);
    EXPECT_EQ(2u, sound.blockAlign);
    EXPECT_EQ(18u, sound.formatBytes);
    EXPECT_EQ(0u, sound.dataBytes % 2);
    EXPECT_LE(double(sound.dataBytes), (seconds + 0.5) * 16000);
    EXPECT_GE(double(sound.dataBytes), (seconds - 0.5) * 16000);

    AviFrameReader frames(path.c_str());
    ASSERT_TRUE(frames.IsOpen());
    COLORREF first = 0, last = 0;
    ASSERT_TRUE(frames.Pixel(0, 160, 120, &first));
    ASSERT_TRUE(frames.Pixel(frames.Length() - 1, 160, 120, &last));
    EXPECT_TRUE(NearColour(RGB(200, 0, 0), first)) << std::hex << first;
    EXPECT_TRUE(NearColour(RGB(0, 0, 200), last)) << std::hex << last;
}

// A pause leaves no gap: the frames after it continue the indexes, and the
// duration counts the recorded time only.
TEST_F(SkarnRecording, PauseAndResume)
{
    path = TempFile(L"pause.avi");
    CallerSurface surface(64, 48);
    surface.Fill(RGB(0, 150, 0));
    capture = SkarnCreateCapture(0, surface.dc, surface.bitmap);
    ASSERT_NE(nullptr, capture);
    RECT rect = { 0, 0, surface.width, surface.height };
    ASSERT_EQ(1, SkarnSetScreenInput(capture, 2, nullptr, &rect));
    SetVideo(10);

    ASSERT_EQ(1, SkarnStart(capture, FALSE));
    Sleep(1000);
    ASSERT_EQ(1, SkarnPause(capture));
    EXPECT_EQ(3, SkarnGetCaptureState(capture));
    EXPECT_EQ(0, SkarnPause(capture));
    int framesAtPause = SkarnGetCaptureFrames(capture);
    Sleep(1500);
    EXPECT_LE(SkarnGetCaptureFrames(capture), framesAtPause + 1);
    ASSERT_EQ(1, SkarnResume(capture));
    EXPECT_EQ(0, SkarnResume(capture));
    Sleep(1000);
    ASSERT_EQ(1, SkarnStop(capture));
    int duration = SkarnGetDuration(capture);
    EXPECT_GE(duration, 1);
    EXPECT_LE(duration, 2);

    Walked walked;
    ASSERT_NO_FATAL_FAILURE(Walk(path, walked));
    EXPECT_EQ(nullptr, walked.sound);
    EXPECT_GE(walked.video->length, 14u);
    EXPECT_LE(walked.video->length, 23u);  // 3.5 s of wall time would give 35
}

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
    EXPECT_EQ(20u, walked.video->rate / walked.video->scale);
    EXPECT_LE(double(walked.video->length), seconds * 20 + 2);
    EXPECT_GE(double(walked.video->length), seconds * 20 * 0.9 - 6);
    ASSERT_NE(nullptr, walked.sound);
    const AviStream& sound = *walked.sound;
    EXPECT_EQ(0x31, sound.formatTag);
    EXPECT_EQ(44100u, sound.samplesPerSec);
    EXPECT_EQ(65u, sound.blockAlign);
    EXPECT_EQ(20u, sound.formatBytes);
    EXPECT_EQ(0u, sound.dataBytes % 65);
    EXPECT_LE(double(sound.dataBytes), (seconds + 0.5) * 8957);
    EXPECT_GE(double(sound.dataBytes), (seconds - 0.5) * 8957);

    AviFrameReader frames(path.c_str());
    COLORREF centre = 0;
    ASSERT_TRUE(frames.Pixel(frames.Length() - 1, 200, 150, &centre));
    EXPECT_TRUE(NearColour(RGB(0, 180, 0), centre)) << std::hex << centre;
}

TEST_F(SkarnRecording, FailedStartsEndStopped)
{
    CallerSurface surface(64, 48);
    capture = SkarnCreateCapture(0, surface.dc, surface.bitmap);
    ASSERT_NE(nullptr, capture);
    RECT rect = { 0, 0, 64, 48 };
    ASSERT_EQ(1, SkarnSetScreenInput(capture, 2, nullptr, &rect));

    // The file cannot be created.
    path = TempFile(L"missing\\folder\\x.avi");
    SetVideo(10);
    EXPECT_EQ(0, SkarnStart(capture, FALSE));
    EXPECT_EQ(17, SkarnGetLastError(capture));
    EXPECT_EQ(6, SkarnGetCaptureState(capture));

    // No such sound device: the user is told, and nothing is left running.
    path = TempFile(L"nodevice.avi");
    SetVideo(10);
    ASSERT_EQ(1, SkarnSetAviAudioCodecs(capture, 2, 1, 16, 8000));
    ASSERT_EQ(1, SkarnSetAudioDevice(capture, 1000));
    {
        DialogCatcher boxes;
        ASSERT_TRUE(boxes.IsHooked());
        EXPECT_EQ(0, SkarnStart(capture, TRUE));
        ASSERT_EQ(1u, boxes.Seen().size());
        EXPECT_EQ(L"Audio Error", boxes.Seen()[0].caption);
        EXPECT_FALSE(boxes.Seen()[0].text.empty());
    }
    EXPECT_EQ(12, SkarnGetLastError(capture));
    EXPECT_EQ(6, SkarnGetCaptureState(capture));

    // The same capture records once the set-up is right.
    EXPECT_EQ(1, SkarnStart(capture, FALSE));
    EXPECT_EQ(0, SkarnStart(capture, FALSE));
    EXPECT_EQ(1, SkarnStop(capture));
}

}  // namespace
