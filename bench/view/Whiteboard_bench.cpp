// Replay of a 1,000-record whiteboard history (the records read from their
// bytes and drawn into the overlay's picture) beside drawing the same 1,000
// elements straight from decoded values with the same primitives, in the
// same run. Pen batches, lines, arrows and filled and outlined shapes in
// the mix a drawing session makes.
#include <windows.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "bench/BenchClock.h"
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

// A memory picture of the window's size, as the overlay keeps one.
class Picture
{
public:
    Picture(HWND window, int width, int height)
    {
        HDC dc = GetDC(window);
        memory = CreateCompatibleDC(dc);
        m_bitmap.CreateCompatibleBitmap(dc, width, height);
        m_old = SelectObject(memory, m_bitmap);
        ReleaseDC(window, dc);
    }
    ~Picture()
    {
        SelectObject(memory, m_old);
        m_bitmap.DeleteObject();
        DeleteDC(memory);
    }
    HDC memory;

private:
    CBitmap m_bitmap;
    HGDIOBJ m_old;
};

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
    Picture picture(draw->m_hWnd, 640, 480);

    double replay = 0, straight = 0;
    for (int run = 0; run < kRuns; ++run) {
        // The history as received: each record's bytes, kept by the overlay.
        for (const Element& e : session) {
            std::vector<uint8_t> record =
                BuildDrawRecord(e.type, 0, e.payload.data(), static_cast<int32_t>(e.payload.size()));
            DrawRecord parsed;
            ParseDrawRecord(record.data(), record.size(), &parsed);
            draw->Sync().History().Add(0, parsed.type, parsed.payload, parsed.length);
        }
        LARGE_INTEGER start = clock.Now();
        draw->ReplayHistory(picture.memory);
        GdiFlush();
        replay += clock.Seconds(start, clock.Now());

        start = clock.Now();
        DrawStraight(picture.memory, session, 640, 480);
        GdiFlush();
        straight += clock.Seconds(start, clock.Now());
    }
    replay /= kRuns;
    straight /= kRuns;
    std::printf("whiteboard history of %d records into a 640 x 480 picture, mean of %d runs\n", kRecords, kRuns);
    std::printf("replay (read and draw):     %8.2f ms  (%6.1f us a record)\n", replay * 1e3, replay * 1e6 / kRecords);
    std::printf("straight (decoded, drawn):  %8.2f ms  (%6.1f us a record)\n", straight * 1e3,
                straight * 1e6 / kRecords);
    std::printf("ratio replay / straight:    %8.2f\n", replay / straight);
    return 0;
}
