// Cost of one frame on a video pane's drawing path (the pane lock, the
// software turn, DrawDib into the kept context, the caption), with the
// overlay shown, beside a bare DrawDibDraw of the same frame into the same
// window at the same place. 640 x 480 and 1280 x 720, upright and turned by
// 90 degrees; the first frames (DrawDib's set-up, the layout) are left out
// on both sides.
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

const int kFrames = 250;   // ten seconds of video at 25 frames a second
const int kWarmUp = 10;

double PaneMicroseconds(CDlgVideo* pane, const TestFrame& frame, const CBenchClock& clock)
{
    for (int i = 0; i < kWarmUp; ++i) {
        pane->DrawFrame(&frame.header, frame.bits.data());
        PumpFor(20);  // the frame lays the pane out for the new size
    }
    LARGE_INTEGER start = clock.Now();
    for (int i = 0; i < kFrames; ++i)
        pane->DrawFrame(&frame.header, frame.bits.data());
    GdiFlush();
    return clock.Seconds(start, clock.Now()) * 1e6 / kFrames;
}

double BareMicroseconds(HWND window, const TestFrame& frame, int rotation, const CBenchClock& clock)
{
    RECT client;
    GetClientRect(window, &client);
    TurnPlacement place = PlaceTurnedPicture(rotation, client.right, client.bottom, frame.header.biWidth,
                                             frame.header.biHeight);
    HDC dc = GetDC(window);
    HDRAWDIB drawDib = DrawDibOpen();
    BITMAPINFOHEADER header = frame.header;
    DrawDibBegin(drawDib, dc, 0, 0, &header, header.biWidth, header.biHeight, 0x0008);
    BYTE* bits = const_cast<BYTE*>(frame.bits.data());
    for (int i = 0; i < kWarmUp; ++i)
        DrawDibDraw(drawDib, dc, place.left, place.top, place.width, place.height, &header, bits, 0, 0,
                    header.biWidth, header.biHeight, 0x0208);
    LARGE_INTEGER start = clock.Now();
    for (int i = 0; i < kFrames; ++i)
        DrawDibDraw(drawDib, dc, place.left, place.top, place.width, place.height, &header, bits, 0, 0,
                    header.biWidth, header.biHeight, 0x0208);
    GdiFlush();
    double result = clock.Seconds(start, clock.Now()) * 1e6 / kFrames;
    DrawDibClose(drawDib);
    ReleaseDC(window, dc);
    return result;
}

}  // namespace

int wmain()
{
    CBenchClock clock;
    TestConference conference(RECT{0, 0, 1280, 1000});
    FakeMedia media;
    TestConfig config;
    std::printf("video pane drawing path, %d frames a run, overlay shown\n", kFrames);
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
            const double paneUs = PaneMicroseconds(pane, picture, clock);
            const double bareUs = BareMicroseconds(pane->m_hWnd, picture, rotation, clock);
            std::printf("%4ldx%-5ld %-8d %12.1f %10.0f %12.1f %10.0f %8.2f\n", size.cx, size.cy, rotation, paneUs,
                        1e6 / paneUs, bareUs, 1e6 / bareUs, paneUs / bareUs);
            pane->RemoveRemoteUser();
        }
    }
    std::printf("(25 frames a second leave 40000 us a frame)\n");
    return 0;
}
