// Cost of one frame on a video pane's drawing path (the pane lock, the
// software turn, DrawDib into the kept context, the caption), with the
// overlay shown, beside a bare DrawDibDraw of the same frame into the same
// window at the same place. 640 x 480 and 1280 x 720, upright and turned by
// 90 degrees; the first frames (DrawDib's set-up, the layout) are left out
// on both sides, and the two sides take turns in blocks of frames.
//
// After each pair of blocks each side draws the frame once more, untimed,
// onto a backdrop of a colour the frame does not hold, and what the window
// then holds is read back (its own client area, so that the overlay and
// other windows do not show) and judged against the picture expected at
// the four quadrants' centres and a grid of points: the frame turned as
// the pane is set for the pane, the frame upright in the same place for the
// bare side (DrawDib does not turn). Points within kBorder pixels of a
// quadrant's border or the picture's edge, where the stretch may put a
// border a pixel either way, and the caption's band at the top are not
// judged; a colour may be off by kTolerance a channel.
#include <windows.h>
#include <vfw.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "bench/BenchClock.h"
#include "bench/BenchVerdict.h"
#include "classlib/window/Gdi.h"
#include "view/DlgVideo.h"
#include "view/DlgVideoFrame.h"
#include "view/VideoTurn.h"
#include "view/ViewTestSupport.h"

using namespace view_test;

namespace {

const int kBlocks = 10;
const int kBlockFrames = 25;   // one second of video at 25 frames a second
const int kFrames = kBlocks * kBlockFrames;
const int kWarmUp = 10;

const COLORREF kQuadrants[4] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(255, 255, 0)};
const char* const kQuadrantNames[4] = {"top-left", "top-right", "bottom-left", "bottom-right"};
const COLORREF kBackdrop = RGB(255, 0, 255);
const int kBorder = 2;
const int kCaptionBand = 24;  // the pane's name, 10 points, 3 pixels in from the top
const int kTolerance = 8;
const int kGrid = 12;

// The quadrant of the frame (0 top-left to 3 bottom-right) shown at a point
// of the picture's place on screen, the picture turned clockwise by
// rotation; -1 where the point is not judged.
int QuadrantAt(const TurnPlacement& place, int rotation, int x, int y)
{
    const int dx = x - place.left, dy = y - place.top;
    if (dx < kBorder || dy < kBorder || dx >= place.width - kBorder || dy >= place.height - kBorder)
        return -1;
    if (std::abs(2 * dx - place.width) <= 2 * kBorder || std::abs(2 * dy - place.height) <= 2 * kBorder)
        return -1;
    const bool right = 2 * dx > place.width, bottom = 2 * dy > place.height;
    bool frameRight = right, frameBottom = bottom;
    if (rotation == 90) {
        frameRight = bottom;
        frameBottom = !right;
    } else if (rotation == 180) {
        frameRight = !right;
        frameBottom = !bottom;
    } else if (rotation == 270) {
        frameRight = !bottom;
        frameBottom = right;
    }
    return (frameBottom ? 2 : 0) + (frameRight ? 1 : 0);
}

// The points judged: the quadrants' centres on screen and a kGrid x kGrid
// grid of cell centres over the picture's place.
std::vector<POINT> SamplePoints(const TurnPlacement& place)
{
    std::vector<POINT> points;
    for (int qy = 1; qy <= 3; qy += 2)
        for (int qx = 1; qx <= 3; qx += 2)
            points.push_back(POINT{place.left + qx * place.width / 4, place.top + qy * place.height / 4});
    for (int gy = 0; gy < kGrid; ++gy)
        for (int gx = 0; gx < kGrid; ++gx)
            points.push_back(POINT{place.left + (2 * gx + 1) * place.width / (2 * kGrid),
                                   place.top + (2 * gy + 1) * place.height / (2 * kGrid)});
    return points;
}

// What one side left in the window, judged; the first point that is wrong
// and how many are, or nothing when all are right.
struct Judgement
{
    int wrong = 0, judged = 0;
    POINT at = {0, 0};
    COLORREF shown = 0, expected = 0;
    int quadrant = 0;
};

Judgement Judge(HWND window, const TurnPlacement& place, int rotation)
{
    const PixelCapture shown = CaptureWindow(window);
    Judgement judgement;
    for (const POINT& p : SamplePoints(place)) {
        const int quadrant = QuadrantAt(place, rotation, p.x, p.y);
        if (quadrant < 0 || p.y < kCaptionBand || p.x >= shown.width || p.y >= shown.height)
            continue;
        ++judgement.judged;
        const COLORREF colour = shown.At(p.x, p.y);
        if (Near(colour, kQuadrants[quadrant], kTolerance))
            continue;
        if (judgement.wrong++ == 0) {
            judgement.at = p;
            judgement.shown = colour;
            judgement.expected = kQuadrants[quadrant];
            judgement.quadrant = quadrant;
        }
    }
    return judgement;
}

// The window's client area painted with the backdrop, so that a side that
// draws nothing leaves it.
void PaintBackdrop(HWND window)
{
    RECT client;
    GetClientRect(window, &client);
    HDC dc = GetDC(window);
    FillRect(dc, &client, CBrush(kBackdrop));
    ReleaseDC(window, dc);
    GdiFlush();
}

unsigned Hex(COLORREF c)
{
    return (unsigned(GetRValue(c)) << 16) | (unsigned(GetGValue(c)) << 8) | GetBValue(c);
}

// Keeps the first wrong judgement of a side over the blocks, and how many
// blocks were wrong.
struct SideVerdict
{
    explicit SideVerdict(const char* name) : side(name) {}
    const char* side;
    int wrongBlocks = 0, firstBlock = 0;
    Judgement first;

    void Add(int block, const Judgement& judgement)
    {
        if (judgement.wrong == 0 && judgement.judged > 0)
            return;
        if (wrongBlocks++ == 0) {
            firstBlock = block;
            first = judgement;
        }
    }
    void Report(const SIZE& size, int rotation, const TurnPlacement& place, CBenchVerdict* verdict) const
    {
        if (wrongBlocks == 0)
            return;
        if (first.judged == 0) {
            verdict->Wrong("%ldx%ld turn %d %s: no point of the picture at (%d, %d) %d x %d could be judged", size.cx,
                           size.cy, rotation, side, place.left, place.top, place.width, place.height);
            return;
        }
        verdict->Wrong("%ldx%ld turn %d %s: at (%ld, %ld) the window shows #%06X, expected #%06X (the frame's %s "
                       "quadrant); %d of %d points wrong, after block %d (%d of %d blocks wrong)",
                       size.cx, size.cy, rotation, side, first.at.x, first.at.y, Hex(first.shown),
                       Hex(first.expected), kQuadrantNames[first.quadrant], first.wrong, first.judged,
                       firstBlock + 1, wrongBlocks, kBlocks);
    }
};

// A bare DrawDibDraw of the frame into the pane's window at the place the
// pane draws it; DrawDib is opened once, before the timing.
class BareDraw
{
public:
    BareDraw(HWND window, const TestFrame& frame, int rotation)
        : m_window(window), m_dc(GetDC(window)), m_drawDib(DrawDibOpen()), m_header(frame.header),
          m_bits(const_cast<BYTE*>(frame.bits.data()))
    {
        RECT client;
        GetClientRect(window, &client);
        m_place = PlaceTurnedPicture(rotation, client.right, client.bottom, m_header.biWidth, m_header.biHeight);
        DrawDibBegin(m_drawDib, m_dc, 0, 0, &m_header, m_header.biWidth, m_header.biHeight, 0x0008);
    }
    ~BareDraw()
    {
        DrawDibClose(m_drawDib);
        ReleaseDC(m_window, m_dc);
    }
    const TurnPlacement& Place() const { return m_place; }
    void Draw()
    {
        DrawDibDraw(m_drawDib, m_dc, m_place.left, m_place.top, m_place.width, m_place.height, &m_header, m_bits, 0,
                    0, m_header.biWidth, m_header.biHeight, 0x0208);
    }

private:
    HWND m_window;
    HDC m_dc;
    HDRAWDIB m_drawDib;
    BITMAPINFOHEADER m_header;
    BYTE* m_bits;
    TurnPlacement m_place;
};

// Microseconds a frame on both sides: blocks of frames taken in turn, so that
// neither side profits from running second. After each pair of blocks, what
// each side draws is judged (not timed).
void MeasureBoth(CDlgVideo* pane, const TestFrame& frame, const SIZE& size, int rotation, const CBenchClock& clock,
                 double* paneUs, double* bareUs, CBenchVerdict* verdict)
{
    for (int i = 0; i < kWarmUp; ++i) {
        pane->DrawFrame(&frame.header, frame.bits.data());
        PumpFor(20);  // the frame lays the pane out for the new size
    }
    BareDraw bare(pane->m_hWnd, frame, rotation);
    for (int i = 0; i < kWarmUp; ++i)
        bare.Draw();
    double paneSeconds = 0, bareSeconds = 0;
    SideVerdict paneSide{"pane"}, bareSide{"bare"};
    for (int block = 0; block < kBlocks; ++block) {
        LARGE_INTEGER start = clock.Now();
        for (int i = 0; i < kBlockFrames; ++i)
            pane->DrawFrame(&frame.header, frame.bits.data());
        GdiFlush();
        paneSeconds += clock.Seconds(start, clock.Now());
        start = clock.Now();
        for (int i = 0; i < kBlockFrames; ++i)
            bare.Draw();
        GdiFlush();
        bareSeconds += clock.Seconds(start, clock.Now());

        // The pane shows the frame turned as it is set; the bare side, the
        // frame upright in the same place.
        PaintBackdrop(pane->m_hWnd);
        pane->DrawFrame(&frame.header, frame.bits.data());
        GdiFlush();
        paneSide.Add(block, Judge(pane->m_hWnd, bare.Place(), rotation));
        PaintBackdrop(pane->m_hWnd);
        bare.Draw();
        GdiFlush();
        bareSide.Add(block, Judge(pane->m_hWnd, bare.Place(), 0));
    }
    paneSide.Report(size, rotation, bare.Place(), verdict);
    bareSide.Report(size, rotation, bare.Place(), verdict);
    *paneUs = paneSeconds * 1e6 / kFrames;
    *bareUs = bareSeconds * 1e6 / kFrames;
}

}  // namespace

int wmain()
{
    CBenchClock clock;
    CBenchVerdict verdict;
    TestConference conference(RECT{0, 0, 1280, 1000});
    FakeMedia media;
    TestConfig config;
    std::printf("video pane drawing path, %d frames a side in blocks of %d taken in turn, overlay shown\n", kFrames,
                kBlockFrames);
    std::printf("%-10s %-8s %12s %10s %12s %10s %8s\n", "frame", "turn", "pane us", "pane fps", "bare us",
                "bare fps", "ratio");
    const SIZE sizes[] = {{640, 480}, {1280, 720}};
    for (const SIZE& size : sizes) {
        for (int rotation : {0, 90}) {
            std::unique_ptr<CDlgVideoFrame> frame =
                OpenFrame(conference, 1, RECT{0, 0, size.cx, size.cy}, size.cx, size.cy);
            CDlgVideo* pane = frame->GetPane();
            conference.participants[L"peer"] = CRoomParticipant{L"Peer", L"192.168.0.2", L"10.0.0.2", 4000};
            pane->AddRemoteUser(L"peer", FALSE);
            pane->SetRotation(rotation);
            PumpFor(50);
            const TestFrame picture =
                QuadrantFrame(size.cx, size.cy, 24, kQuadrants[0], kQuadrants[1], kQuadrants[2], kQuadrants[3]);
            double paneUs = 0, bareUs = 0;
            MeasureBoth(pane, picture, size, rotation, clock, &paneUs, &bareUs, &verdict);
            std::printf("%4ldx%-5ld %-8d %12.1f %10.0f %12.1f %10.0f %8.2f\n", size.cx, size.cy, rotation, paneUs,
                        1e6 / paneUs, bareUs, 1e6 / bareUs, paneUs / bareUs);
            pane->RemoveRemoteUser();
        }
    }
    std::printf("(25 frames a second leave 40000 us a frame)\n");
    return verdict.Status();
}
