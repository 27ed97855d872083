// Replay of a 1,000-record whiteboard history (the records read from their
// bytes and drawn into the overlay's picture) beside drawing the same 1,000
// elements straight from decoded values with the same primitives, in the
// same run. Pen batches, lines, arrows and filled and outlined shapes in
// the mix a drawing session makes. Each side draws into a picture of its
// own, cleared to the overlay's background before each run; after the runs
// the two pictures must be the same pixel for pixel.
#include <windows.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "bench/BenchClock.h"
#include "bench/BenchVerdict.h"
#include "classlib/window/Gdi.h"
#include "foundation/DrawingState.h"
#include "view/DlgDraw.h"
#include "view/DlgDrawBack.h"
#include "view/DlgVideo.h"
#include "view/DlgVideoFrame.h"
#include "view/DrawPacket.h"
#include "view/DrawPrimitives.h"
#include "view/ViewTestSupport.h"

using namespace view_test;

namespace {

const int kRecords = 1000;
const int kRuns = 5;

struct Element
{
    int type;
    std::vector<uint8_t> payload;
};

std::vector<Element> MakeSession()
{
    std::vector<Element> session;
    for (int i = 0; i < kRecords; ++i) {
        const int x = (i * 37) % 900 + 20, y = (i * 53) % 700 + 20;
        switch (i % 4) {
        case 0:
        case 1: {
            PenPayload pen = {};
            pen.previous = i % 8 == 0 ? DrawPoint{-1, -1} : DrawPoint{x, y};
            pen.colour = RGB(237, 28, 36);
            pen.width = 2;
            pen.count = 10;
            for (int p = 0; p < 10; ++p)
                pen.points[p] = DrawPoint{x + 5 * p, y + 3 * p};
            session.push_back({DRAW_PEN, EncodePen(pen)});
            break;
        }
        case 2: {
            TwoPointPayload line = {};
            line.colour = RGB(237, 28, 36);
            line.width = 3;
            line.cap = i % 8 == 2 ? DRAW_CAP_ARROW : DRAW_CAP_PLAIN;
            line.start = DrawPoint{x, y};
            line.end = DrawPoint{x + 80, y + 40};
            session.push_back({i % 8 == 2 ? DRAW_ARROW : DRAW_LINE, EncodeTwoPoint(line)});
            break;
        }
        default: {
            ShapePayload shape = {};
            shape.colour = RGB(237, 28, 36);
            shape.width = 2;
            shape.rect = DrawRectangle{x, y, x + 60, y + 40};
            const int types[] = {DRAW_RECT, DRAW_RECT_FILL, DRAW_ELLIPSE, DRAW_ELLIPSE_FILL, DRAW_TRIANGLE1};
            session.push_back({types[(i / 4) % 5], EncodeShape(shape)});
            break;
        }
        }
    }
    return session;
}

// The same elements, decoded once and drawn with the same primitives and
// the same canvas-to-client scaling.
void DrawStraight(HDC dc, const std::vector<Element>& session, int width, int height)
{
    CDrawPrimitives primitives;
    auto client = [&](DrawPoint p) { return POINT{p.x * width / 1024, p.y * height / 768}; };
    for (const Element& e : session) {
        if (e.type == DRAW_PEN) {
            PenPayload pen;
            DecodePen(e.payload.data(), static_cast<int32_t>(e.payload.size()), &pen);
            DrawPoint from = pen.previous.x >= 0 ? pen.previous : pen.points[0];
            for (int p = 0; p < pen.count; ++p) {
                primitives.PenSegmentWith(dc, pen.colour, pen.width, client(from), client(pen.points[p]));
                from = pen.points[p];
            }
        } else if (e.type == DRAW_LINE || e.type == DRAW_ARROW) {
            TwoPointPayload line;
            DecodeTwoPoint(e.payload.data(), static_cast<int32_t>(e.payload.size()), &line);
            primitives.DrawLineWith(dc, line.colour, line.width, client(line.start), client(line.end), line.cap);
        } else {
            ShapePayload shape;
            DecodeShape(e.payload.data(), static_cast<int32_t>(e.payload.size()), &shape);
            POINT a = client(DrawPoint{shape.rect.left, shape.rect.top});
            POINT b = client(DrawPoint{shape.rect.right, shape.rect.bottom});
            RECT r = {a.x, a.y, b.x, b.y};
            if (e.type == DRAW_RECT)
                primitives.DrawRectWith(dc, shape.colour, shape.width, r);
            else if (e.type == DRAW_RECT_FILL)
                primitives.FillRectWith(dc, shape.colour, shape.width, r);
            else if (e.type == DRAW_ELLIPSE)
                primitives.DrawEllipseWith(dc, shape.colour, shape.width, r);
            else if (e.type == DRAW_ELLIPSE_FILL)
                primitives.FillEllipseWith(dc, shape.colour, shape.width, r);
            else
                primitives.FillTriangleWith(dc, shape.colour, shape.width, r, e.type);
        }
    }
}

// A memory picture of the window's size, as the overlay keeps one: the
// overlay's background under a transparent background mode.
class Picture
{
public:
    Picture(HWND window, int width, int height) : m_width(width), m_height(height)
    {
        HDC dc = GetDC(window);
        memory = CreateCompatibleDC(dc);
        m_bitmap.CreateCompatibleBitmap(dc, width, height);
        m_old = SelectObject(memory, m_bitmap);
        SetBkMode(memory, TRANSPARENT);
        ReleaseDC(window, dc);
    }
    ~Picture()
    {
        SelectObject(memory, m_old);
        m_bitmap.DeleteObject();
        DeleteDC(memory);
    }
    void Clear()
    {
        const RECT all = {0, 0, m_width, m_height};
        ::FillRect(memory, &all, CBrush(kOverlayKeyColour));
        GdiFlush();
    }
    // What the picture holds, through a bitmap of its own.
    PixelCapture Pixels() const { return PixelCapture(memory, RECT{0, 0, m_width, m_height}); }
    HDC memory;

private:
    int m_width, m_height;
    CBitmap m_bitmap;
    HGDIOBJ m_old;
};

// The replay's picture against the straight one: the first pixel that
// differs (row by row from the top), both colours, and how many differ.
void Compare(const Picture& replayed, const Picture& straight, int width, int height, CBenchVerdict* verdict)
{
    const PixelCapture a = replayed.Pixels(), b = straight.Pixels();
    int differ = 0, firstX = -1, firstY = -1;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (a.At(x, y) != b.At(x, y)) {
                if (differ++ == 0)
                    firstX = x, firstY = y;
            }
        }
    }
    if (differ == 0)
        return;
    // COLORREF holds blue in its high byte: shown as #RRGGBB.
    auto shown = [](COLORREF c) { return unsigned(GetRValue(c) << 16 | GetGValue(c) << 8 | GetBValue(c)); };
    verdict->Wrong("pictures: %d of %d pixels differ, the first at (%d, %d): replay #%06X, straight #%06X", differ,
                   width * height, firstX, firstY, shown(a.At(firstX, firstY)), shown(b.At(firstX, firstY)));
}

}  // namespace

int wmain()
{
    CBenchClock clock;
    ResetDrawingDefaults();
    TestConference conference(RECT{0, 0, 700, 520});
    FakeMedia media;
    TestConfig config;
    std::unique_ptr<CDlgVideoFrame> frame = OpenFrame(conference, 0, RECT{0, 0, 640, 480}, 640, 480);
    CDlgDraw* draw = frame->GetPane()->GetOverlay()->GetDrawWindow();
    const std::vector<Element> session = MakeSession();
    // Both sides scale the canvas to the overlay's client area, as the replay does.
    RECT client;
    draw->GetClientRect(&client);
    const int width = client.right, height = client.bottom;
    Picture replayed(draw->m_hWnd, width, height), straightPicture(draw->m_hWnd, width, height);
    CBenchVerdict verdict;

    double replay = 0, straight = 0;
    for (int run = 0; run < kRuns; ++run) {
        replayed.Clear();
        straightPicture.Clear();
        // The history as received: each record's bytes, kept by the overlay.
        for (const Element& e : session) {
            std::vector<uint8_t> record =
                BuildDrawRecord(e.type, 0, e.payload.data(), static_cast<int32_t>(e.payload.size()));
            DrawRecord parsed;
            ParseDrawRecord(record.data(), record.size(), &parsed);
            draw->Sync().History().Add(0, parsed.type, parsed.payload, parsed.length);
        }
        // The replay takes the records out of the history: each run replays these 1,000, no more.
        const int kept = draw->Sync().History().Count(0);
        LARGE_INTEGER start = clock.Now();
        draw->ReplayHistory(replayed.memory);
        GdiFlush();
        replay += clock.Seconds(start, clock.Now());
        const int left = draw->Sync().History().Count(0);
        if (kept != kRecords || left != 0)
            verdict.Wrong("run %d: the history held %d records before the replay (%d drawn straight) and %d after",
                          run + 1, kept, kRecords, left);

        start = clock.Now();
        DrawStraight(straightPicture.memory, session, width, height);
        GdiFlush();
        straight += clock.Seconds(start, clock.Now());
    }
    Compare(replayed, straightPicture, width, height, &verdict);
    replay /= kRuns;
    straight /= kRuns;
    std::printf("whiteboard history of %d records into a %d x %d picture, mean of %d runs\n", kRecords, width,
                height, kRuns);
    std::printf("replay (read and draw):     %8.2f ms  (%6.1f us a record)\n", replay * 1e3, replay * 1e6 / kRecords);
    std::printf("straight (decoded, drawn):  %8.2f ms  (%6.1f us a record)\n", straight * 1e3,
                straight * 1e6 / kRecords);
    std::printf("ratio replay / straight:    %8.2f\n", replay / straight);
    return verdict.Status();
}
