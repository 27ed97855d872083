// Cost of one frame on a video pane's drawing path (the pane lock, the
// software turn, DrawDib into the kept context, the caption), with the
// overlay shown, beside a bare DrawDibDraw of the same frame into the same
// window at the same place. 640 x 480 and 1280 x 720, upright and turned by
// 90 degrees; the first frames (DrawDib's set-up, the layout) are left out
// on both sides, and the two sides take turns in blocks of frames.
#include <windows.h>
#include <vfw.h>

#include <cstdio>
#include <memory>

#include "bench/BenchClock.h"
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
// neither side profits from running second.
void MeasureBoth(CDlgVideo* pane, const TestFrame& frame, int rotation, const CBenchClock& clock, double* paneUs,
                 double* bareUs)
{
    for (int i = 0; i < kWarmUp; ++i) {
        pane->DrawFrame(&frame.header, frame.bits.data());
        PumpFor(20);  // the frame lays the pane out for the new size
    }
    BareDraw bare(pane->m_hWnd, frame, rotation);
    for (int i = 0; i < kWarmUp; ++i)
        bare.Draw();
    double paneSeconds = 0, bareSeconds = 0;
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
    }
    *paneUs = paneSeconds * 1e6 / kFrames;
    *bareUs = bareSeconds * 1e6 / kFrames;
}

}  // namespace

int wmain()
{
    CBenchClock clock;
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
            const TestFrame picture = QuadrantFrame(size.cx, size.cy, 24, RGB(255, 0, 0), RGB(0, 255, 0),
                                                    RGB(0, 0, 255), RGB(255, 255, 0));
            double paneUs = 0, bareUs = 0;
            MeasureBoth(pane, picture, rotation, clock, &paneUs, &bareUs);
            std::printf("%4ldx%-5ld %-8d %12.1f %10.0f %12.1f %10.0f %8.2f\n", size.cx, size.cy, rotation, paneUs,
                        1e6 / paneUs, bareUs, 1e6 / bareUs, paneUs / bareUs);
            pane->RemoveRemoteUser();
        }
    }
    std::printf("(25 frames a second leave 40000 us a frame)\n");
    return 0;
}
