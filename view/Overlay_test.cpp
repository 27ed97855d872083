// The drawing overlay over a video pane, under a display: strokes drawn
// with the pointer appear over the video and go out as records, the key
// colour lets the video through, received records are drawn (malformed ones
// dropped), repainting keeps the drawing without leaking GDI objects, and
// drawing leaves the user's active window active. Also the shape
// primitives' geometry and heads.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "foundation/DrawingState.h"
#include "view/DlgDraw.h"
#include "view/DlgDrawBack.h"
#include "view/DlgVideo.h"
#include "view/DlgVideoFrame.h"
#include "view/DrawGeometry.h"
#include "view/DrawPacket.h"
#include "view/DrawPrimitives.h"
#include "view/PaneHooks.h"
#include "view/ViewTestSupport.h"

using namespace view_test;

namespace {

const COLORREF kVideo = RGB(0, 160, 0);
const COLORREF kPen = RGB(237, 28, 36);
const COLORREF kBlue = RGB(0, 0, 255);

// The own camera's pane in a frame of the given size, showing a green
// picture under its overlay.
class OverlayTest : public ::testing::Test
{
protected:
    // where: the conference window on the screen; onScreen: the test looks
    // at the screen, not only at the windows' own pixels.
    void Open(int width, int height, RECT where = RECT{0, 0, 700, 520}, bool onScreen = false)
    {
        ResetDrawingDefaults();
        conference.reset(new TestConference(where, onScreen));
        frame = OpenFrame(*conference, 0, RECT{10, 10, 10 + width, 10 + height}, width, height);
        ASSERT_NE(nullptr, frame);
        ASSERT_TRUE(Pane()->AddRemoteUser(L"me", TRUE));
        picture = SolidFrame(width, height, kVideo);
        const POINT middle = {width / 2, height / 2};
        ASSERT_TRUE(VideoShows(middle, kVideo));
        ASSERT_TRUE(OverlayShows(middle, kOverlayKeyColour)) << "a new overlay is all key colour";
    }
    void TearDown() override
    {
        frame.reset();
        conference.reset();
        CPaneHooks::Get().SetActivePane(nullptr);
    }

    CDlgVideo* Pane() { return frame->GetPane(); }
    CDlgDraw* Draw() { return Pane()->GetOverlay()->GetDrawWindow(); }
    void ShowVideo() { Pane()->DrawFrame(&picture.header, picture.bits.data()); }
    // Waits until the pixel shows the colour while the video keeps arriving:
    // in the overlay's own pixels, the pane's, or on the screen over the pane.
    bool Shows(PixelCapture (*capture)(HWND), HWND window, POINT at, COLORREF colour)
    {
        return PumpUntil(
            [&] {
                ShowVideo();
                return Near(capture(window).At(at.x, at.y), colour);
            },
            3000);
    }
    bool OverlayShows(POINT at, COLORREF colour) { return Shows(CaptureWindow, Draw()->m_hWnd, at, colour); }
    bool VideoShows(POINT at, COLORREF colour) { return Shows(CaptureWindow, Pane()->m_hWnd, at, colour); }
    bool ScreenShows(POINT at, COLORREF colour) { return Shows(CaptureScreenOver, Pane()->m_hWnd, at, colour); }
    void Mouse(UINT message, int x, int y)
    {
        Draw()->PostMessage(message, message == WM_LBUTTONUP ? 0 : MK_LBUTTON, MAKELPARAM(x, y));
    }
    void Repaint()
    {
        Draw()->Invalidate(FALSE);
        Draw()->UpdateWindow();
    }
    std::vector<uint8_t> FilledRect(COLORREF colour, DrawRectangle canvas)
    {
        ShapePayload shape = {};
        shape.colour = colour;
        shape.width = 2;
        shape.rect = canvas;
        std::vector<uint8_t> payload = EncodeShape(shape);
        return BuildDrawRecord(DRAW_RECT_FILL, 0, payload.data(), static_cast<int32_t>(payload.size()));
    }

    std::unique_ptr<TestConference> conference;
    FakeMedia media;
    TestConfig config;
    std::unique_ptr<CDlgVideoFrame> frame;
    TestFrame picture;
};

TEST_F(OverlayTest, StrokeDrawnWithThePointerShowsOverTheVideoAndIsSent)
{
    Open(640, 480);
    conference->inRoom = TRUE;
    g_drawingState.drawType = DRAW_PEN;
    Mouse(WM_LBUTTONDOWN, 100, 100);
    for (int x = 110; x <= 300; x += 10)
        Mouse(WM_MOUSEMOVE, x, 100);
    Mouse(WM_LBUTTONUP, 300, 100);
    ASSERT_TRUE(OverlayShows(POINT{200, 100}, kPen)) << "the stroke is in the overlay's pixels";
    EXPECT_TRUE(OverlayShows(POINT{200, 300}, kOverlayKeyColour));

    // A repaint merges the stroke into the overlay's picture.
    Repaint();
    EXPECT_TRUE(OverlayShows(POINT{200, 100}, kPen));
    EXPECT_TRUE(OverlayShows(POINT{200, 300}, kOverlayKeyColour));

    // 22 points: batches of 10, 10 and 2, in canvas units, from pane 0.
    std::vector<std::vector<uint8_t>> sent = media.SentRecords();
    ASSERT_EQ(3u, sent.size());
    const int counts[] = {10, 10, 2};
    for (size_t i = 0; i < sent.size(); ++i) {
        DrawRecord record;
        ASSERT_TRUE(ParseDrawRecord(sent[i].data(), sent[i].size(), &record));
        EXPECT_EQ(DRAW_PEN, record.type);
        EXPECT_EQ(0, record.pane);
        PenPayload pen;
        ASSERT_TRUE(DecodePen(record.payload, record.length, &pen));
        EXPECT_EQ(counts[i], pen.count);
        EXPECT_EQ(kPen, pen.colour);
        for (int p = 0; p < pen.count; ++p)
            EXPECT_EQ(160, pen.points[p].y) << "y 100 of 480 is 160 of 768";
        if (i == 0) {
            EXPECT_EQ(160, pen.points[0].x) << "x 100 of 640 is 160 of 1024";
            EXPECT_EQ(-1, pen.previous.x);
        }
    }
}

// The button-up of a stroke may never reach the drawing window (released
// over another window, or the capture taken by a menu or the window
// manager): the stroke ends where it was last seen, is sent whole, and the
// mouse is free again for every window. Without that, every later click went
// to the drawing window.
TEST_F(OverlayTest, AStrokeWhoseButtonUpGoesElsewhereEndsAndFreesTheMouse)
{
    struct Case {
        const char* name;
        bool captureTaken;  // else the next move comes without the button
    } cases[] = {{"a move without the button", false}, {"the capture taken by another window", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open(640, 480);
        conference->inRoom = TRUE;
        g_drawingState.drawType = DRAW_PEN;
        Mouse(WM_LBUTTONDOWN, 100, 100);
        Mouse(WM_MOUSEMOVE, 150, 100);
        ASSERT_TRUE(PumpUntil([&] { return GetCapture() == Draw()->m_hWnd; }, 3000)) << "the stroke holds the mouse";
        if (c.captureTaken)
            SetCapture(conference->window.m_hWnd);
        else
            Draw()->PostMessage(WM_MOUSEMOVE, 0, MAKELPARAM(160, 100));
        PumpFor(200);
        EXPECT_NE(Draw()->m_hWnd, GetCapture());
        ReleaseCapture();
        // The stroke went out whole: its last record ends it.
        std::vector<std::vector<uint8_t>> sent = media.SentRecords();
        ASSERT_EQ(1u, sent.size());
        DrawRecord record;
        ASSERT_TRUE(ParseDrawRecord(sent[0].data(), sent[0].size(), &record));
        PenPayload pen;
        ASSERT_TRUE(DecodePen(record.payload, record.length, &pen));
        EXPECT_EQ(3, pen.count);
        // A move with the button seen down again draws nothing: no stroke runs.
        Mouse(WM_MOUSEMOVE, 400, 300);
        PumpFor(200);
        EXPECT_TRUE(OverlayShows(POINT{300, 300}, kOverlayKeyColour));
        EXPECT_EQ(1u, media.SentRecords().size());
        TearDown();
        media.ClearCalls();
    }
}

TEST_F(OverlayTest, OnTheScreenKeyColourShowsTheVideoAndTheStrokeCoversIt)
{
    // A corner of the display where the other test programs' windows seldom are.
    Open(240, 180, RECT{1280 - 260, 1024 - 200, 1280, 1024}, true);
    g_drawingState.drawType = DRAW_PEN;
    g_drawingState.penWidth = 6;
    Mouse(WM_LBUTTONDOWN, 20, 90);
    Mouse(WM_MOUSEMOVE, 120, 90);
    Mouse(WM_LBUTTONUP, 220, 90);
    ASSERT_TRUE(OverlayShows(POINT{100, 90}, kPen));
    EXPECT_TRUE(ScreenShows(POINT{100, 90}, kPen)) << "the overlay lies over the video";
    EXPECT_TRUE(ScreenShows(POINT{100, 40}, kVideo)) << "its key colour lets the video through";
}

TEST_F(OverlayTest, ShapesAreDrawnAndSentButADotIsNot)
{
    Open(640, 480);
    conference->inRoom = TRUE;
    g_drawingState.drawType = DRAW_RECT_FILL;
    Mouse(WM_LBUTTONDOWN, 300, 300);
    Mouse(WM_MOUSEMOVE, 301, 301);
    Mouse(WM_LBUTTONUP, 301, 301);
    PumpFor(100);
    EXPECT_TRUE(media.SentRecords().empty()) << "a drag of one pixel is neither drawn nor sent";

    Mouse(WM_LBUTTONDOWN, 400, 250);  // from the bottom right
    Mouse(WM_MOUSEMOVE, 350, 200);
    Mouse(WM_MOUSEMOVE, 300, 150);  // the shape is the band of the last move
    Mouse(WM_LBUTTONUP, 290, 140);
    ASSERT_TRUE(OverlayShows(POINT{350, 200}, kPen));
    std::vector<std::vector<uint8_t>> sent = media.SentRecords();
    ASSERT_EQ(1u, sent.size());
    DrawRecord record;
    ASSERT_TRUE(ParseDrawRecord(sent[0].data(), sent[0].size(), &record));
    ShapePayload shape;
    ASSERT_TRUE(DecodeShape(record.payload, record.length, &shape));
    EXPECT_EQ(DRAW_RECT_FILL, record.type);
    EXPECT_EQ(480, shape.rect.left) << "normalised, in canvas units";
    EXPECT_EQ(240, shape.rect.top);
    EXPECT_EQ(640, shape.rect.right);
    EXPECT_EQ(400, shape.rect.bottom);

    g_drawingState.drawType = DRAW_LINE;
    Mouse(WM_LBUTTONDOWN, 50, 50);
    Mouse(WM_LBUTTONUP, 50, 50);
    PumpFor(100);
    EXPECT_EQ(2u, media.SentRecords().size()) << "a line of no length is sent";
}

TEST_F(OverlayTest, NothingIsSentOutsideAMeetingRoom)
{
    Open(320 + 16, 240 + 16);
    g_drawingState.drawType = DRAW_ARROW;
    Mouse(WM_LBUTTONDOWN, 20, 20);
    Mouse(WM_LBUTTONUP, 200, 20);
    PumpFor(100);
    EXPECT_TRUE(media.SentRecords().empty());
    EXPECT_EQ(1, Draw()->Sync().History().Count(0)) << "but the record is kept for the repaint";
}

TEST_F(OverlayTest, ReceivedRecordsAreDrawnAndKeptAcrossRepaints)
{
    Open(640, 480);
    std::vector<uint8_t> record = FilledRect(kBlue, DrawRectangle{256, 192, 512, 384});
    Pane()->OnDrawData(record.data(), static_cast<int>(record.size()));
    ASSERT_TRUE(OverlayShows(POINT{240, 180}, kBlue)) << "canvas (256..512, 192..384) is client (160..320, 120..240)";
    EXPECT_TRUE(OverlayShows(POINT{100, 100}, kOverlayKeyColour));
    Repaint();
    EXPECT_TRUE(OverlayShows(POINT{240, 180}, kBlue));

    // A received clear-all wipes what was drawn before it, also once the
    // overlay repaints from its merged picture; what comes after it stays.
    std::vector<uint8_t> clear = BuildDrawRecord(DRAW_CLEAR, 0, nullptr, 0);
    Pane()->OnDrawData(clear.data(), static_cast<int>(clear.size()));
    std::vector<uint8_t> after = FilledRect(kBlue, DrawRectangle{0, 0, 128, 96});
    Pane()->OnDrawData(after.data(), static_cast<int>(after.size()));
    EXPECT_TRUE(OverlayShows(POINT{240, 180}, kOverlayKeyColour));
    Repaint();
    EXPECT_TRUE(OverlayShows(POINT{240, 180}, kOverlayKeyColour)) << "the merged picture keeps the wiped drawing";
    EXPECT_TRUE(OverlayShows(POINT{40, 30}, kBlue));

    // Clearing a drawing when its participant goes is local: nothing is sent.
    conference->inRoom = TRUE;
    Pane()->ClearDrawing();
    EXPECT_TRUE(OverlayShows(POINT{40, 30}, kOverlayKeyColour));
    EXPECT_TRUE(media.SentRecords().empty());

    // The user's eraser clears both sides: a clear-all record of this pane.
    Pane()->OnDrawData(record.data(), static_cast<int>(record.size()));
    Pane()->ClearDrawing(true);
    EXPECT_TRUE(OverlayShows(POINT{240, 180}, kOverlayKeyColour));
    const std::vector<std::vector<uint8_t>> sent = media.SentRecords();
    ASSERT_EQ(1u, sent.size());
    DrawRecord parsed;
    ASSERT_TRUE(ParseDrawRecord(sent[0].data(), sent[0].size(), &parsed));
    EXPECT_EQ(DRAW_CLEAR, parsed.type);
    EXPECT_EQ(0, parsed.pane);
    EXPECT_EQ(0, parsed.length);
}

TEST_F(OverlayTest, ARecordReceivedWhileTheOverlayPaintsItsPictureStillShows)
{
    // A received record is drawn at once on the relay's thread and waits for
    // the overlay's picture; a paint of the UI thread that began before it
    // came lays the older picture over it, as the key colour here does.
    Open(640, 480);
    Repaint();
    std::vector<uint8_t> record = FilledRect(kBlue, DrawRectangle{256, 192, 512, 384});
    Pane()->OnDrawData(record.data(), static_cast<int>(record.size()));
    HDC dc = GetDC(Draw()->m_hWnd);
    const RECT all = {0, 0, 640, 480};
    FillRect(dc, &all, CBrush(kOverlayKeyColour));
    ReleaseDC(Draw()->m_hWnd, dc);
    EXPECT_TRUE(OverlayShows(POINT{240, 180}, kBlue)) << "the record waits for a paint that never comes";
}

TEST_F(OverlayTest, MalformedRecordsAreDroppedWithoutDrawing)
{
    Open(320 + 16, 240 + 16);
    std::vector<uint8_t> good = FilledRect(kBlue, DrawRectangle{0, 0, 1024, 768});
    struct Bad
    {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Bad> bad;
    bad.push_back({"short", std::vector<uint8_t>(good.begin(), good.begin() + 7)});
    std::vector<uint8_t> negative = good;
    negative[4] = negative[5] = negative[6] = negative[7] = 0xFF;
    bad.push_back({"negative length", negative});
    std::vector<uint8_t> oversized = good;
    oversized[5] = 0x10;
    bad.push_back({"oversized length", oversized});
    bad.push_back({"short payload", std::vector<uint8_t>(good.begin(), good.begin() + 8 + 20)});
    std::vector<uint8_t> unknown = good;
    unknown[0] = 13;
    bad.push_back({"type 13", unknown});
    unknown[0] = 99;
    bad.push_back({"type 99", unknown});
    for (const Bad& b : bad)
        Pane()->OnDrawData(b.bytes.data(), static_cast<int>(b.bytes.size()));
    Repaint();
    PumpFor(200);
    EXPECT_EQ(0, CaptureWindow(Draw()->m_hWnd).Count(kBlue)) << "nothing of them is drawn";
    EXPECT_EQ(0, Draw()->Sync().History().Count(0)) << "the repaint took the ignored types out";
}

TEST_F(OverlayTest, RepaintingAThousandTimesKeepsTheGdiObjectCount)
{
    Open(160, 120);
    std::vector<uint8_t> record = FilledRect(kBlue, DrawRectangle{100, 100, 200, 200});
    // One round first: the picture and GDI+'s own objects exist from here on.
    Pane()->OnDrawData(record.data(), static_cast<int>(record.size()));
    Repaint();
    const long before = GdiObjectCount();
    for (int i = 0; i < 1000; ++i) {
        // Each paint with a waiting record makes a new picture.
        Pane()->OnDrawData(record.data(), static_cast<int>(record.size()));
        Repaint();
    }
    const long after = GdiObjectCount();
    EXPECT_LE(after - before, 10) << before << " objects before, " << after << " after";
}

// Every window this thread is about to activate, whoever asks. An
// activation of no window is this thread losing the activation to another
// program's window (tests beside this one show theirs), not one of its own
// windows taking it.
std::vector<HWND> g_activated;
LRESULT CALLBACK RecordActivation(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HCBT_ACTIVATE && wParam != 0)
        g_activated.push_back(reinterpret_cast<HWND>(wParam));
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

TEST_F(OverlayTest, DrawingLeavesTheActiveWindowActive)
{
    Open(640, 480);
    // The user types in another window, say the chat.
    CWnd chat;
    ASSERT_TRUE(chat.CreateEx(0, nullptr, L"Chat", WS_POPUP | WS_VISIBLE, RECT{700, 0, 1000, 200}, nullptr, 0));
    HWND edit = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE, 0, 0, 300, 30, chat.m_hWnd, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    // Another program's window may hold the activation: it is asked for
    // until the chat window has it and its edit box the focus, before the
    // activations are counted.
    ASSERT_TRUE(PumpUntil(
        [&] {
            if (GetForegroundWindow() != chat.m_hWnd)
                SetForegroundWindow(chat.m_hWnd);
            else if (GetFocus() != edit)
                SetFocus(edit);
            return GetForegroundWindow() == chat.m_hWnd && GetFocus() == edit;
        },
        10000));
    PumpFor(50);

    // Drawing, a click on the frame, moving and resizing the frame, showing
    // the overlay: none of it activates a window.
    g_activated.clear();
    HHOOK hook = SetWindowsHookExW(WH_CBT, RecordActivation, nullptr, GetCurrentThreadId());
    g_drawingState.drawType = DRAW_PEN;
    Mouse(WM_LBUTTONDOWN, 100, 100);
    Mouse(WM_MOUSEMOVE, 200, 200);
    Mouse(WM_LBUTTONUP, 200, 200);
    frame->PostMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    frame->MoveWindow(20, 20, 600, 450, TRUE);
    Pane()->HideOverlay();
    Pane()->ShowOverlay();
    Pane()->UpdatePreviewRect();
    PumpFor(100);
    UnhookWindowsHookEx(hook);
    EXPECT_TRUE(g_activated.empty()) << g_activated.size() << " activations, the first of " << g_activated[0];
    EXPECT_EQ(MA_NOACTIVATE, Draw()->SendMessage(WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(chat.m_hWnd),
                                                 MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN)))
        << "a click on the drawing does not activate it";
    chat.DestroyWindow();
}

// --- Shape primitives -----------------------------------------------------------

TEST(ShapeGeometry, TrianglesPointWhereTheirTypeSays)
{
    const DrawRectangle r = {10, 20, 110, 220};
    struct Row
    {
        int type;
        DrawPoint apex, base1, base2;
    };
    const Row rows[] = {
        {DRAW_TRIANGLE1, {60, 20}, {10, 220}, {110, 220}},
        {DRAW_TRIANGLE2, {60, 220}, {10, 20}, {110, 20}},
        {DRAW_TRIANGLE3, {10, 120}, {110, 20}, {110, 220}},
        {DRAW_TRIANGLE4, {110, 120}, {10, 20}, {10, 220}},
        {DRAW_RECT, {0, 0}, {0, 0}, {0, 0}},
    };
    for (const Row& row : rows) {
        DrawTriangle t = TrianglePoints(r, row.type);
        const DrawPoint expected[3] = {row.apex, row.base1, row.base2};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(expected[i].x, t.points[i].x) << "type " << row.type << " point " << i;
            EXPECT_EQ(expected[i].y, t.points[i].y) << "type " << row.type << " point " << i;
        }
    }
    // Dragged from the bottom right to the top left, the apex is still at the top.
    DrawRectangle dragged = NormalisedRectangle(DrawPoint{110, 220}, DrawPoint{10, 20});
    EXPECT_EQ(20, TrianglePoints(dragged, DRAW_TRIANGLE1).points[0].y);
}

TEST(ShapeGeometry, CrossGoesThroughTheMiddleOfTheDragInEveryDirection)
{
    struct Row
    {
        DrawPoint from, to;
        int middleX, middleY;
    };
    const Row rows[] = {
        {{0, 0}, {100, 60}, 50, 30},    // right and down
        {{0, 60}, {100, 0}, 50, 30},    // right and up
        {{100, 0}, {0, 60}, 50, 30},    // left and down
        {{100, 60}, {0, 0}, 50, 30},    // left and up
        {{0, 0}, {101, 61}, 50, 30},    // integer halves
    };
    for (const Row& row : rows) {
        DrawCross cross = CrossPoints(row.from, row.to);
        EXPECT_EQ(row.middleX, cross.verticalFrom.x);
        EXPECT_EQ(row.middleX, cross.verticalTo.x);
        EXPECT_EQ(row.from.y, cross.verticalFrom.y);
        EXPECT_EQ(row.to.y, cross.verticalTo.y);
        EXPECT_EQ(row.middleY, cross.horizontalFrom.y);
        EXPECT_EQ(row.from.x, cross.horizontalFrom.x);
        EXPECT_EQ(row.to.x, cross.horizontalTo.x);
    }
}

// A white 32-bit picture to draw on.
class Canvas
{
public:
    Canvas()
    {
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth = kSize;
        info.bmiHeader.biHeight = -kSize;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        m_bitmap.Attach(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
        m_pixels = static_cast<uint32_t*>(bits);
        dc = CreateCompatibleDC(nullptr);
        m_old = SelectObject(dc, m_bitmap);
        RECT all = {0, 0, kSize, kSize};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    }
    ~Canvas()
    {
        SelectObject(dc, m_old);
        DeleteDC(dc);
        m_bitmap.DeleteObject();
    }
    bool Inked(int x, int y)
    {
        GdiFlush();
        return (m_pixels[y * kSize + x] & 0xFFFFFF) != 0xFFFFFF;
    }
    // Inked pixels of the column x, or of the row y.
    int ColumnInk(int x)
    {
        int n = 0;
        for (int y = 0; y < kSize; ++y)
            n += Inked(x, y) ? 1 : 0;
        return n;
    }
    int RowInk(int y)
    {
        int n = 0;
        for (int x = 0; x < kSize; ++x)
            n += Inked(x, y) ? 1 : 0;
        return n;
    }
    // The most ink of the columns (rows) from to to, end excluded.
    int WidestColumn(int from, int to)
    {
        int most = 0;
        for (int x = from; x < to; ++x)
            most = std::max(most, ColumnInk(x));
        return most;
    }
    int WidestRow(int from, int to)
    {
        int most = 0;
        for (int y = from; y < to; ++y)
            most = std::max(most, RowInk(y));
        return most;
    }
    std::vector<uint32_t> Pixels()
    {
        GdiFlush();
        return std::vector<uint32_t>(m_pixels, m_pixels + kSize * kSize);
    }

    static const int kSize = 200;
    HDC dc;

private:
    CBitmap m_bitmap;
    HGDIOBJ m_old;
    uint32_t* m_pixels;
};

TEST(ShapePrimitives, AnArrowHasItsHeadAtTheEndOnly)
{
    ResetDrawingDefaults();
    g_drawingState.penWidth = 8;
    Canvas canvas;
    CDrawPrimitives primitives;
    primitives.DrawLine(canvas.dc, POINT{20, 100}, POINT{180, 100}, DRAW_CAP_ARROW);
    const int line = canvas.ColumnInk(100);
    EXPECT_GT(canvas.WidestColumn(150, 180), line + 4) << "the head is wider than the line";
    EXPECT_EQ(line, canvas.WidestColumn(20, 60)) << "no head at the start";
}

TEST(ShapePrimitives, ACornerWithArrowCapsHasHeadsAtBothEnds)
{
    ResetDrawingDefaults();
    Canvas canvas;
    CDrawPrimitives primitives;
    // The path runs (180, 20) -> (20, 20) -> (20, 180).
    primitives.DrawCornerWith(canvas.dc, RGB(0, 0, 255), 8, POINT{20, 20}, POINT{180, 180}, DRAW_CAP_ARROW);
    const int line = canvas.ColumnInk(100);
    EXPECT_GT(canvas.WidestColumn(150, 190), line + 4) << "head at (180, 20)";
    EXPECT_GT(canvas.WidestRow(150, 190), line + 4) << "head at (20, 180)";
}

TEST(ShapePrimitives, ReceivedWidthIsTheRecordsAndErasersChangeNoPixel)
{
    ResetDrawingDefaults();
    Canvas canvas;
    CDrawPrimitives primitives;
    primitives.DrawLineWith(canvas.dc, RGB(0, 0, 255), 12, POINT{20, 100}, POINT{180, 100}, DRAW_CAP_PLAIN);
    EXPECT_GE(canvas.ColumnInk(100), 11);
    EXPECT_LE(canvas.ColumnInk(100), 13);

    std::vector<uint32_t> before = canvas.Pixels();
    primitives.ErasePoint(canvas.dc, POINT{100, 100}, 50);
    primitives.EraseRect(canvas.dc, RECT{0, 0, 200, 200});
    EXPECT_EQ(before, canvas.Pixels());
}

TEST(ShapePrimitives, RubberBandsLeaveNothingWhenFinished)
{
    ResetDrawingDefaults();
    CDrawPrimitives primitives;
    for (int tool : {DRAW_LINE, DRAW_RECT, DRAW_ELLIPSE, DRAW_TRIANGLE1}) {
        g_drawingState.drawType = tool;
        Canvas canvas;
        std::vector<uint32_t> clean = canvas.Pixels();
        POINT start = {30, 30}, end = start;
        RECT previous = {0, 0, 0, 0}, result = {0, 0, 0, 0};
        for (int step = 40; step <= 160; step += 40) {
            POINT point = {step, step + 10};
            if (tool == DRAW_LINE)
                primitives.RubberLine(canvas.dc, start, point, &end, false);
            else if (tool == DRAW_RECT)
                primitives.RubberRect(canvas.dc, start, point, &previous, &result, false);
            else if (tool == DRAW_ELLIPSE)
                primitives.RubberEllipse(canvas.dc, start, point, &previous, &result, false);
            else
                primitives.RubberTriangle(canvas.dc, start, point, &previous, &result, false);
        }
        EXPECT_NE(clean, canvas.Pixels()) << "tool " << tool << " shows its band";
        POINT last = {170, 175};
        if (tool == DRAW_LINE)
            primitives.RubberLine(canvas.dc, start, last, &end, true);
        else if (tool == DRAW_RECT)
            primitives.RubberRect(canvas.dc, start, last, &previous, &result, true);
        else if (tool == DRAW_ELLIPSE)
            primitives.RubberEllipse(canvas.dc, start, last, &previous, &result, true);
        else
            primitives.RubberTriangle(canvas.dc, start, last, &previous, &result, true);
        EXPECT_EQ(clean, canvas.Pixels()) << "tool " << tool << " erased its band";
        if (tool != DRAW_LINE) {
            EXPECT_EQ(30, result.left);
            EXPECT_EQ(170, result.bottom);
        }
    }
}

}  // namespace
