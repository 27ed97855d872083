// The video frame: where it lays its pane, how it zooms and how a zoomed
// picture is dragged (the rules as tables), and the frame's window road:
// double click to full screen and Esc back, wheel steps, drag limits.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "foundation/AppGlobals.h"
#include "foundation/DrawingState.h"
#include "view/DlgDraw.h"
#include "view/DlgDrawBack.h"
#include "view/DlgVideo.h"
#include "view/DlgVideoFrame.h"
#include "view/FrameLayout.h"
#include "view/PaneHooks.h"
#include "view/ViewTestSupport.h"

using namespace view_test;

namespace {

// --- Layout ------------------------------------------------------------------

struct LayoutCase
{
    const char* name;
    FrameLayoutInput in;
    // The expected place in the frame's client area. An axis on which the picture is narrower than
    // the frame is centred with the half pixel dropped: a pane 321 wide in a frame of 640 starts
    // at (640 - 321) / 2 = 159.
    int x, y, width, height;
    // True for a small camera shown unscaled. The same 320 x 240 camera counts as not small once
    // it is fitted, be it to the full screen or to a frame of 300 x 200 that cannot hold it.
    bool small;
};

class FrameLayoutTest : public ::testing::TestWithParam<LayoutCase>
{
};

TEST_P(FrameLayoutTest, PlacesThePane)
{
    const LayoutCase& c = GetParam();
    FrameLayout out = ComputeFrameLayout(c.in);
    // Without a place the other numbers mean nothing, so the test stops here instead of comparing
    // them.
    ASSERT_TRUE(out.place);
    EXPECT_EQ(c.small, out.small);
    EXPECT_EQ(c.x, out.x);
    EXPECT_EQ(c.y, out.y);
    // The picture is first fitted to the frame, then zoomed. 800 x 300 in 640 x 480 fits as 640 x
    // 240, and zoom 120 makes it 768 x 288. Fitted sizes are rounded: 320 x 240 in a frame 200
    // high is 266.7 wide and expected as 267.
    EXPECT_EQ(c.width, out.width);
    EXPECT_EQ(c.height, out.height);
    // Zoom 100 is the fitted picture, which has nothing to drag, so the layout asks for the pan
    // offset to be dropped. At another zoom the offset has to survive a new layout.
    EXPECT_EQ(c.in.zoom == 100, out.resetPan);
}

// {W, H, video width, video height, zoom, pan x, pan y, full screen}
INSTANTIATE_TEST_SUITE_P(
    Frames, FrameLayoutTest,
    ::testing::Values(
        LayoutCase{"SmallCameraAtItsSizePlusOneCentred", {640, 480, 320, 240, 100, 0, 0, false}, 159, 119, 321, 241,
                   true},
        LayoutCase{"SmallCameraFillsTheFullScreen", {1280, 1024, 320, 240, 100, 0, 0, true}, 0, 32, 1280, 960, false},
        LayoutCase{"SmallCameraLargerThanTheFrameIsFitted", {300, 200, 320, 240, 100, 0, 0, false}, 16, 0, 267, 200,
                   false},
        LayoutCase{"ExactFit", {640, 480, 640, 480, 100, 0, 0, false}, 0, 0, 640, 480, false},
        LayoutCase{"FittedPictureStaysCentredBetweenSideBars", {800, 480, 640, 480, 100, 0, 0, false}, 80, 0, 640,
                   480, false},
        LayoutCase{"FittedPictureBetweenBarsAboveAndBelow", {640, 600, 640, 480, 100, 0, 0, false}, 0, 60, 640, 480,
                   false},
        LayoutCase{"ZoomedFromTheTopLeftWithoutPan", {640, 480, 640, 480, 200, 0, 0, false}, 0, 0, 1280, 960,
                   false},
        LayoutCase{"ZoomedAtThePanOffset", {640, 480, 640, 480, 200, -100, -50, false}, -100, -50, 1280, 960,
                   false},
        LayoutCase{"PanBeyondTheRightEdgeIsHeldAtIt", {640, 480, 640, 480, 200, -700, -600, false}, -640, -480,
                   1280, 960, false},
        LayoutCase{"WideZoomedPictureCentredInHeight", {640, 480, 800, 300, 120, 0, 0, false}, 0, 96, 768, 288,
                   false},
        LayoutCase{"SquarePaneOfATurnedCamera", {640, 480, 640, 640, 100, 0, 0, false}, 80, 0, 480, 480, false}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return info.param.name; });

TEST(FrameLayout, NothingWithoutAVideoSize)
{
    // A pane that has had no frame yet has no size to fit, and the layout must say so rather than
    // divide by zero.
    EXPECT_FALSE(ComputeFrameLayout(FrameLayoutInput{640, 480, 0, 0, 100, 0, 0, false}).place);
}

// --- Zoom ----------------------------------------------------------------------

const ZoomRange kInitialRange = {120, 50, 500};

TEST(FrameZoom, WheelStepsThroughTheRangeAndStopsAtBothEnds)
{
    std::vector<int> up, down;
    int zoom = 120;
    for (int i = 0; i < 12; ++i) {
        zoom = WheelZoom(zoom, true, false, 640, 480, kInitialRange).zoom;
        up.push_back(zoom);
    }
    // The last step may pass the maximum: 470 is still below 500 and goes to 520, and from there
    // the wheel moves no further. Callers must not take 500 as the largest zoom they can meet.
    EXPECT_EQ((std::vector<int>{170, 220, 270, 320, 370, 420, 470, 520, 520, 520, 520, 520}), up);
    for (int i = 0; i < 10; ++i) {
        zoom = WheelZoom(zoom, false, false, 640, 480, kInitialRange).zoom;
        down.push_back(zoom);
    }
    // The way down starts from the 520 reached above, so it passes the same stops in reverse and
    // ends exactly on the minimum of 120.
    EXPECT_EQ((std::vector<int>{470, 420, 370, 320, 270, 220, 170, 120, 120, 120}), down);
}

struct ZoomCase
{
    const char* name;
    bool wheel;      // a wheel step (up) or a request
    int zoom;        // before
    // Unused in the wheel rows, which pass 0.
    int requested;   // the request
    bool recording;
    int videoWidth, videoHeight;
    // The zoom after the step, whether the pane must be laid out again, and whether the slider
    // must be moved. An accepted request leaves the slider alone; a refused one puts it back to
    // the minimum.
    ZoomChange expected;
};

class FrameZoomTest : public ::testing::TestWithParam<ZoomCase>
{
};

TEST_P(FrameZoomTest, AppliesTheZoomRules)
{
    const ZoomCase& c = GetParam();
    // The wheel rows all step up. From the fitted 100, which lies below the range, the step counts
    // from the minimum: 120 + 50 = 170.
    ZoomChange change = c.wheel ? WheelZoom(c.zoom, true, c.recording, c.videoWidth, c.videoHeight, kInitialRange)
                                : RequestedZoom(c.zoom, c.requested, c.recording, c.videoWidth, c.videoHeight,
                                                kInitialRange);
    EXPECT_EQ(c.expected.zoom, change.zoom);
    EXPECT_EQ(c.expected.layout, change.layout);
    EXPECT_EQ(c.expected.moveSlider, change.moveSlider);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, FrameZoomTest,
    ::testing::Values(ZoomCase{"WheelFromFitStartsAtTheMinimum", true, 100, 0, false, 640, 480, {170, true, true}},
                      ZoomCase{"WheelWhileRecordingChangesNothing", true, 220, 0, true, 640, 480, {220, false, false}},
                      ZoomCase{"WheelOnASmallCameraGoesToTheMinimum", true, 220, 0, false, 320, 240,
                               {120, false, false}},
                      ZoomCase{"RequestTakesTheZoom", false, 120, 300, false, 640, 480, {300, true, false}},
                      ZoomCase{"RequestOfTheSameZoomDoesNothing", false, 300, 300, false, 640, 480,
                               {300, false, false}},
                      ZoomCase{"RequestWhileRecordingResetsTheSlider", false, 300, 400, true, 640, 480,
                               {120, false, true}},
                      ZoomCase{"RequestOnASmallCameraResetsTheSlider", false, 100, 400, false, 320, 480,
                               {120, false, true}}),
    [](const ::testing::TestParamInfo<ZoomCase>& info) { return info.param.name; });

// --- Dragging -----------------------------------------------------------------

TEST(FramePan, OffsetStaysBetweenTheEdgesAndANarrowAxisStaysCentred)
{
    struct Row
    {
        // The offset goes in and comes out changed, while the position is what the function
        // returns. The two differ where the picture is narrower than the frame.
        int frame, pane, offset, delta, position, offsetAfter;
    };
    // The offset may run from frame - pane to 0. For 640 and 1408 the lower limit is -768, so -700
    // - 200 = -900 is held at -768, and -100 + 500 = 400 is held at 0. A pane of 288 in 480 sits
    // at (480 - 288) / 2 = 96 whatever the drag.
    const Row rows[] = {
        {640, 1408, 0, -100, -100, -100},   // moves
        {640, 1408, -100, 500, 0, 0},       // held at the left edge
        {640, 1408, -700, -200, -768, -768},  // held at the right edge
        {480, 288, 0, 50, 96, 0},           // narrower than the frame: centred, offset kept
    };
    for (const Row& r : rows) {
        int offset = r.offset;
        EXPECT_EQ(r.position, PanAxis(r.frame, r.pane, &offset, r.delta));
        EXPECT_EQ(r.offsetAfter, offset);
    }
}

// --- The frame's windows -------------------------------------------------------

// Two frames in a conference window; pane 0 shows the own camera, pane 1 a
// participant, both with their overlays.
class FrameWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The drawing state, the UI type and the zoom range are globals, so they are set before a
        // frame is opened; the tests count on frames that start at zoom 120.
        ResetDrawingDefaults();
        g_nUiType = UiType::Custom;
        g_nZoomMin = 120;
        g_nZoomStep = 50;
        g_nZoomMax = 500;
        // The participant has to be in the room before the pane is given it, as one the conference
        // does not know is refused.
        conference.participants[L"peer"] = CRoomParticipant{L"Peer", L"192.168.0.2", L"10.0.0.2", 4000};
        for (int i = 0; i < 2; ++i) {
            // The frames lie side by side, 0 to 640 and 640 to 1280, and together fill the
            // conference window.
            frames[i] = OpenFrame(conference, i, RECT{640 * i, 0, 640 * i + 640, 480}, 640, 480);
            ASSERT_NE(nullptr, frames[i]);
        }
        ASSERT_TRUE(Pane(0)->AddRemoteUser(L"me", TRUE));
        ASSERT_TRUE(Pane(1)->AddRemoteUser(L"peer", FALSE));
        // Each frame's first layout, half a second after it was made, moves
        // the slider: done before a test looks at the slider.
        ASSERT_TRUE(PumpUntil([&] { return conference.zoomPositions.size() >= 2; }));
    }
    void TearDown() override
    {
        // The frames go while the fixture is still whole; only then are the active pane and the UI
        // type, which outlive the test, put back for the next one.
        for (auto& frame : frames)
            frame.reset();
        CPaneHooks::Get().SetActivePane(nullptr);
        g_nUiType = UiType::Standard;
    }

    CDlgVideo* Pane(int i) { return frames[i]->GetPane(); }
    CDlgDraw* DrawWindow(int i) { return Pane(i)->GetOverlay()->GetDrawWindow(); }
    // The pane's place in its frame's client area.
    RECT PaneRect(int i)
    {
        RECT r;
        Pane(i)->GetWindowRect(&r);
        // GetWindowRect answers in screen coordinates. The rectangle is mapped as two points, and
        // its left and top turn negative once a zoomed picture is dragged past the frame's edge.
        MapWindowPoints(nullptr, frames[i]->m_hWnd, reinterpret_cast<POINT*>(&r), 2);
        return r;
    }
    // Calls the hook procedure directly, so a test chooses the flags itself. A key sent through
    // the system's input functions would arrive marked as injected, which the pane ignores. The
    // call is synchronous: its effect can be checked without pumping messages.
    static void Key(DWORD key, DWORD flags)
    {
        KBDLLHOOKSTRUCT event = {};
        event.vkCode = key;
        event.flags = flags;
        CPaneHooks::KeyboardProc(HC_ACTION, (flags & LLKHF_UP) ? WM_KEYUP : WM_KEYDOWN,
                                reinterpret_cast<LPARAM>(&event));
    }

    TestConference conference{RECT{0, 0, 1280, 480}};  // the width of the test display
    FakeMedia media;
    TestConfig config;
    // Declared last and so destroyed first: the frames never outlive the conference, media and
    // configuration they were opened with.
    std::unique_ptr<CDlgVideoFrame> frames[2];
};

TEST_F(FrameWindowTest, OverlayLiesOverItsPaneWhereverTheWindowPutsTheFrame)
{
    // The window's layout moves a frame within it, with or without a new size.
    struct Case {
        const char* name;
        RECT to;   // in the window's client area
    } const cases[] = {
        {"moved down", {0, 20, 640, 500}},
        {"moved right and up", {30, 0, 670, 480}},
        {"moved and made smaller", {100, 60, 420, 300}},
    };
    RECT zoomed, frame;
    Pane(0)->GetWindowRect(&zoomed);
    frames[0]->GetWindowRect(&frame);
    // Without this the test would prove little: at zoom 120 the picture is 768 wide in a frame of
    // 640, so the drawing window and the overlay must differ in size.
    ASSERT_GT(zoomed.right - zoomed.left, frame.right - frame.left) << "the first zoom is beyond the frame";
    for (int i = 0; i < 2; ++i) {
        for (const Case& c : cases) {
            // The second frame's cases are shifted by 640, its own place in the conference window.
            frames[i]->MoveWindow(c.to.left + 640 * i, c.to.top, c.to.right - c.to.left, c.to.bottom - c.to.top,
                                  TRUE);
            // The picture is zoomed beyond its frame: the drawing window spans
            // the whole picture, the overlay only what the frame shows of it.
            RECT pane = {}, draw = {}, overlay = {}, frame = {}, visible = {};
            // The windows may need some messages to follow, so the places are read again until
            // they agree. The rectangles live outside the lambda so that a failure prints the last
            // ones seen.
            EXPECT_TRUE(PumpUntil([&] {
                Pane(i)->GetWindowRect(&pane);
                DrawWindow(i)->GetWindowRect(&draw);
                Pane(i)->GetOverlay()->GetWindowRect(&overlay);
                frames[i]->GetWindowRect(&frame);
                IntersectRect(&visible, &pane, &frame);
                return EqualRect(&pane, &draw) && EqualRect(&visible, &overlay);
            }))
                << "frame " << i << " " << c.name << ": pane at " << pane.left << "," << pane.top << "-" << pane.right
                << "," << pane.bottom << ", drawing window at " << draw.left << "," << draw.top << ", overlay at "
                << overlay.left << "," << overlay.top << "-" << overlay.right << "," << overlay.bottom;
        }
    }
}

TEST_F(FrameWindowTest, DoubleClickGoesFullScreenAndEscComesBack)
{
    RECT before;
    frames[0]->GetWindowRect(&before);
    EXPECT_TRUE(CPaneHooks::Get().IsHookedBy(Pane(0))) << "the own camera's pane hooks the keyboard and the mouse";

    // Esc outside full screen does nothing.
    Key(VK_ESCAPE, LLKHF_UP);
    EXPECT_FALSE(Pane(0)->IsFullScreen());

    // Posted to the drawing window, which lies over the pane and is what a user's double click
    // would hit.
    DrawWindow(0)->PostMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(100, 100));
    ASSERT_TRUE(PumpUntil([&] { return Pane(0)->IsFullScreen() != FALSE; }));
    EXPECT_EQ(Pane(0), CPaneHooks::Get().GetActivePane());
    // In full screen the frame is a window of its own, no longer a child of the conference window,
    // whose client area would clip it.
    EXPECT_EQ(nullptr, GetParent(frames[0]->m_hWnd));
    RECT full;
    frames[0]->GetWindowRect(&full);
    EXPECT_EQ(0, full.left);
    EXPECT_EQ(0, full.top);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), full.right);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), full.bottom);
    EXPECT_EQ(1, conference.hidden);
    EXPECT_TRUE(Pane(0)->GetOverlay()->IsWindowVisible());
    EXPECT_FALSE(Pane(1)->GetOverlay()->IsWindowVisible()) << "the other pane's drawing is not over the screen";

    // Only a released Esc, as the keyboard delivers it, leaves full screen.
    Key(VK_ESCAPE, 0);
    Key(VK_ESCAPE, LLKHF_UP | LLKHF_INJECTED);
    Key('A', LLKHF_UP);
    EXPECT_TRUE(Pane(0)->IsFullScreen());
    Key(VK_ESCAPE, LLKHF_UP);
    EXPECT_FALSE(Pane(0)->IsFullScreen());
    // Leaving must undo the whole change: the parent first, then the exact rectangle, and the
    // conference window restored and arranged once each.
    EXPECT_EQ(conference.window.m_hWnd, GetParent(frames[0]->m_hWnd));
    RECT after;
    frames[0]->GetWindowRect(&after);
    EXPECT_EQ(before.left, after.left);
    EXPECT_EQ(before.top, after.top);
    EXPECT_EQ(before.right, after.right);
    EXPECT_EQ(before.bottom, after.bottom);
    EXPECT_EQ(1, conference.restored);
    EXPECT_EQ(1, conference.arranged);
    EXPECT_TRUE(Pane(1)->GetOverlay()->IsWindowVisible());
}

TEST_F(FrameWindowTest, DoubleClickWhileRecordingStaysInPlace)
{
    // Either kind of recording alone must keep the frame in place, so the flags are set one at a
    // time.
    for (BOOL* recording : {&conference.cameraRecording, &conference.windowRecording}) {
        *recording = TRUE;
        Pane(0)->PostMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(100, 100));
        // There is no event to wait for when nothing should happen, so the messages get a fixed
        // time to be handled.
        PumpFor(100);
        EXPECT_FALSE(Pane(0)->IsFullScreen());
        *recording = FALSE;
    }
}

TEST_F(FrameWindowTest, WheelStepsTheZoomAndTheSliderFollows)
{
    ASSERT_EQ(120, frames[0]->GetZoom()) << "UI type 2 starts at the minimum";
    auto wheel = [&](int delta) {
        // The wheel's distance travels in the high word. The cast keeps the bits of a negative
        // step, which the receiver reads back as a signed value.
        Pane(0)->PostMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(delta)), MAKELPARAM(100, 100));
        PumpFor(20);
        return frames[0]->GetZoom();
    };
    EXPECT_EQ(170, wheel(WHEEL_DELTA));
    EXPECT_EQ(220, wheel(WHEEL_DELTA));
    EXPECT_EQ(170, wheel(-WHEEL_DELTA));
    EXPECT_EQ(170, conference.zoomPositions.back()) << "the slider follows";
    RECT pane = PaneRect(0);
    EXPECT_EQ(1088, pane.right - pane.left) << "640 x 1.7";
    EXPECT_EQ(816, pane.bottom - pane.top);

    conference.cameraRecording = TRUE;
    EXPECT_EQ(170, wheel(WHEEL_DELTA)) << "no zoom while recording";
}

TEST_F(FrameWindowTest, DraggingAZoomedPictureStopsAtItsEdges)
{
    frames[0]->PostMessage(WM_SET_ZOOM, 170);
    PumpFor(50);
    ASSERT_EQ(170, frames[0]->GetZoom());
    RECT pane = PaneRect(0);
    ASSERT_EQ(1088, pane.right - pane.left);
    ASSERT_EQ(816, pane.bottom - pane.top);

    auto drag = [&](int fromX, int fromY, int toX, int toY) {
        // The move to the starting point itself adds no distance, so the picture shifts by the
        // last call alone: 500 to 400 is -100 across, 500 to 450 is -50 down.
        frames[0]->Pan(0, fromX, fromY);
        frames[0]->Pan(1, fromX, fromY);
        frames[0]->Pan(1, toX, toY);
    };
    drag(500, 500, 400, 450);
    pane = PaneRect(0);
    EXPECT_EQ(-100, pane.left);
    EXPECT_EQ(-50, pane.top);
    // The visible part is given in the pane's own coordinates: a pane at -100 shows its picture
    // from column 100 on.
    EXPECT_EQ(100, Pane(0)->GetVisibleRect().left);

    drag(500, 500, 2500, 2500);
    pane = PaneRect(0);
    EXPECT_EQ(0, pane.left) << "no gap at the left";
    EXPECT_EQ(0, pane.top) << "no gap at the top";

    drag(2500, 2500, -3000, -3000);
    pane = PaneRect(0);
    // The limit is 640 - 1088 = -448, however far the mouse went; in height it is 480 - 816 =
    // -336, which puts the bottom edge at 480.
    EXPECT_EQ(-448, pane.left);
    EXPECT_EQ(640, pane.right) << "the right edge never shows inside the frame";
    EXPECT_EQ(480, pane.bottom);

    conference.windowRecording = TRUE;
    // A drag that took effect would move the right edge from 640 to 940.
    drag(0, 0, 300, 300);
    EXPECT_EQ(640, PaneRect(0).right) << "no dragging while recording";
    frames[0]->PostMessage(WM_SET_ZOOM, 300);
    PumpFor(50);
    EXPECT_EQ(120, frames[0]->GetZoom()) << "a zoom asked for while recording goes back to the minimum";
    EXPECT_EQ(120, conference.zoomPositions.back());
}

TEST_F(FrameWindowTest, NarrowPictureStaysCentredWhileDraggedAcross)
{
    // Fitted, 800 x 300 becomes 640 x 240; zoom 170 makes that 1088 x 408, wider than the frame
    // but lower than it. One drag thus meets both rules, the held edge and the centred axis.
    Pane(0)->SetVideoSize(800, 300);
    frames[0]->PostMessage(WM_SET_ZOOM, 170);
    PumpFor(50);
    RECT pane = PaneRect(0);
    ASSERT_EQ(1088, pane.right - pane.left);
    ASSERT_EQ(408, pane.bottom - pane.top);
    frames[0]->Pan(0, 0, 0);
    frames[0]->Pan(1, 300, 300);
    // Moves by -100 across and -200 down. The first shows in the pane's left edge, the second must
    // leave the top at 36.
    frames[0]->Pan(1, 200, 100);
    pane = PaneRect(0);
    EXPECT_EQ(-100, pane.left);
    EXPECT_EQ(36, pane.top) << "(480 - 408) / 2";
}

TEST_F(FrameWindowTest, SmallCameraIsShownAtItsSizeAndRefusesZoom)
{
    Pane(0)->SetVideoSize(320, 240);
    frames[0]->PostMessage(WM_SET_ZOOM, 300);
    PumpFor(50);
    EXPECT_EQ(120, frames[0]->GetZoom());
    // A refused zoom asks for no new layout, so the new video size is applied by hand before the
    // pane is measured.
    frames[0]->Layout();
    RECT pane = PaneRect(0);
    EXPECT_EQ(159, pane.left);
    EXPECT_EQ(119, pane.top);
    // One pixel more than the picture each way, and the zoom of 120 is not applied to it: zoomed,
    // the pane would be 768 wide.
    EXPECT_EQ(321, pane.right - pane.left);
    EXPECT_EQ(241, pane.bottom - pane.top);
}

}  // namespace
