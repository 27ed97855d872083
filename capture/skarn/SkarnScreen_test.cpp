// Skarn recording the screen: a rectangle with a window under it and the
// microphone as GSM 6.10 at 44.1 kHz, as the main program asks for it; a
// window by its handle and the whole desktop, with the cursor drawn in.
#include "capture/skarn/SkarnTestSupport.h"
#include "classlib/window/Gdi.h"
#include "testsupport/ColourWindow.h"

#include <memory>
#include <ostream>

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

// A cursor of the test's own: a 32 x 32 magenta square with its hot spot
// at (8, 8), which no window of the test shows.
class MagentaCursor
{
public:
    MagentaCursor()
    {
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth = kSize;
        info.bmiHeader.biHeight = kSize;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        CBitmap colour;
        colour.Attach(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
        if (colour.m_hObject != nullptr) {
            DWORD* pixels = static_cast<DWORD*>(bits);
            for (int i = 0; i < kSize * kSize; ++i)
                pixels[i] = 0xFFFF00FF;
        }
        const BYTE opaque[kSize * kSize / 8] = {};  // an AND mask of zeros keeps every colour pixel
        // The cursor keeps copies of the two pictures.
        CBitmap mask;
        mask.Attach(CreateBitmap(kSize, kSize, 1, 1, opaque));
        ICONINFO icon = { FALSE, DWORD(kHotSpot), DWORD(kHotSpot), mask, colour };
        m_cursor = CreateIconIndirect(&icon);
    }
    ~MagentaCursor()
    {
        if (m_cursor != nullptr)
            DestroyCursor(m_cursor);
    }
    MagentaCursor(const MagentaCursor&) = delete;
    MagentaCursor& operator=(const MagentaCursor&) = delete;

    HCURSOR Handle() const { return m_cursor; }
    // The screen point in the middle of the square when the pointer is at point.
    static POINT Middle(POINT point) { return { point.x - kHotSpot + kSize / 2, point.y - kHotSpot + kSize / 2 }; }

    static const int kSize = 32;
    static const int kHotSpot = 8;

private:
    HCURSOR m_cursor = nullptr;
};

enum class CursorSource
{
    Pointer,  // the pointer's own cursor, as the main program records
    Custom,   // SkarnSetCustomCursor
    Off,      // SkarnSetRecordCursor(FALSE)
};

struct InputCase
{
    const char* name;
    int type;             // SkarnSetScreenInput's type: 0 desktop, 1 window, 2 rectangle
    CursorSource cursor;
};

void PrintTo(const InputCase& c, std::ostream* out)
{
    *out << c.name;
}

class SkarnInput : public SkarnRecording, public ::testing::WithParamInterface<InputCase>
{
};

// The window (or the whole desktop, or a rectangle) is recorded with the
// cursor drawn where the pointer is, hot spot on the pointer, as a player
// shows the recording.
TEST_P(SkarnInput, RecordsTheRegionWithTheCursorWhereThePointerIs)
{
    const InputCase& c = GetParam();
    path = TempFile(L"input.avi");
    const COLORREF green = RGB(0, 180, 0);
    const RECT bounds = { 100, 120, 500, 420 };
    std::unique_ptr<ColourWindow> window(
        new ColourWindow(green, bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top));
    ASSERT_TRUE(window->IsOpen());
    MagentaCursor magenta;
    ASSERT_NE(nullptr, magenta.Handle());
    const POINT pointer = { 250, 270 };
    SetForegroundWindow(window->Handle());
    SetCursorPos(pointer.x, pointer.y);
    PumpFor(300);
    // The cursor of the window's thread, which the foreground window's
    // thread shows; the custom one is drawn instead of another.
    SetCursor(c.cursor == CursorSource::Custom ? LoadCursor(nullptr, IDC_ARROW) : magenta.Handle());

    capture = SkarnCreateCapture(0, nullptr, nullptr);
    ASSERT_NE(nullptr, capture);
    RECT origin = bounds;
    if (c.type == 0) {
        ASSERT_EQ(1, SkarnSetScreenInput(capture, 0, nullptr, nullptr));
        SetRect(&origin, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    } else {
        ASSERT_EQ(1, SkarnSetScreenInput(capture, c.type, c.type == 1 ? window->Handle() : nullptr,
                                         c.type == 2 ? &bounds : nullptr));
    }
    ASSERT_NO_FATAL_FAILURE(SetVideo(5));
    ASSERT_EQ(1, SkarnSetRecordCursor(capture, c.cursor != CursorSource::Off));
    if (c.cursor == CursorSource::Custom) {
        ASSERT_EQ(1, SkarnSetCustomCursor(capture, magenta.Handle()));
    }

    ASSERT_EQ(1, SkarnStart(capture, FALSE)) << SkarnGetLastError(capture);
    PumpFor(1500);
    ASSERT_EQ(1, SkarnStop(capture));
    ASSERT_EQ(1, SkarnDestroyCapture(capture));
    capture = nullptr;
    window.reset();

    Walked walked;
    ASSERT_NO_FATAL_FAILURE(Walk(path, walked));
    EXPECT_EQ(origin.right - origin.left, walked.video->width);
    EXPECT_EQ(origin.bottom - origin.top, walked.video->height);
    AviFrameReader frames(path.c_str());
    const long last = LastPictureIndex(*walked.video);
    auto at = [&](POINT screen) {
        COLORREF colour = CLR_INVALID;
        EXPECT_TRUE(frames.Pixel(last, screen.x - origin.left, screen.y - origin.top, &colour));
        return colour;
    };
    const int hotSpot = MagentaCursor::kHotSpot;
    const COLORREF windowMiddle = at({ 400, 370 });
    const COLORREF cursorMiddle = at(MagentaCursor::Middle(pointer));
    // Inside the square near its top-left corner, up and left of the
    // pointer: there only when the hot spot sits on the pointer.
    const COLORREF cursorCorner = at({ pointer.x - hotSpot + 4, pointer.y - hotSpot + 4 });
    // Beside the square, left of the hot spot and above it.
    const COLORREF beside = at({ pointer.x - hotSpot - 6, pointer.y });
    const COLORREF above = at({ pointer.x, pointer.y - hotSpot - 6 });
    EXPECT_TRUE(NearColour(green, windowMiddle)) << std::hex << windowMiddle;
    EXPECT_TRUE(NearColour(green, beside)) << std::hex << beside;
    EXPECT_TRUE(NearColour(green, above)) << std::hex << above;
    const COLORREF drawn = c.cursor == CursorSource::Off ? green : RGB(255, 0, 255);
    EXPECT_TRUE(NearColour(drawn, cursorMiddle)) << std::hex << cursorMiddle;
    EXPECT_TRUE(NearColour(drawn, cursorCorner)) << std::hex << cursorCorner;
}

const InputCase kInputCases[] = {
    { "WindowByHandleWithThePointersCursor", 1, CursorSource::Pointer },
    { "WholeDesktopWithACustomCursor", 0, CursorSource::Custom },
    { "RectangleWithoutCursor", 2, CursorSource::Off },
};

INSTANTIATE_TEST_SUITE_P(Inputs, SkarnInput, ::testing::ValuesIn(kInputCases),
                         [](const ::testing::TestParamInfo<InputCase>& info) { return info.param.name; });

}  // namespace
