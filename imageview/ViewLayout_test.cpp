// The view rules of the picture viewer without a window: a host that shrinks
// its client area by a bar's thickness whenever a bar is shown stands in for
// the window, and each case checks the numbers one operation leaves.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "imageview/ViewLayout.h"

namespace {

// Drives CViewLayout through a fake IViewHost and compares sizes, origins, pans, zoom and bars
// with fixed numbers. AspectSize is checked alone from a table, while most other rules run as rows
// that hold a start state, one action and the expected result. A row puts the same start into host
// and view, may lay it out with a resize, performs the action and then compares both sides.
// Showing a bar shrinks the next client size, so a layout meets the feedback a window would give.
// The separate tests at the end cover repeated operations, a resize during a layout and a layout
// that could go round in circles.
const int32_t kBar = 17;  // thickness of a scroll bar in the fake window

// Serves both as the record of what the view told the host and as the expectation in a row, so the
// two compare field by field.
struct BarState {
    bool shown;
    int32_t maximum, page, position;
};

class FakeHost : public IViewHost
{
public:
    FakeHost(int32_t width, int32_t height, int32_t aspectWidth, int32_t aspectHeight)
        : width_(width), height_(height), aspectWidth_(aspectWidth), aspectHeight_(aspectHeight)
    {
    }

    // The indexes cross over on purpose: the vertical bar (1) takes width and the horizontal bar
    // (0) takes height. An outer size of 417 x 317 with both bars shown answers 400 x 300.
    void GetClientSize(int32_t* width, int32_t* height) override
    {
        *width = width_ - (bars[1].shown ? kBar : 0);
        *height = height_ - (bars[0].shown ? kBar : 0);
    }
    bool GetAspectSize(int32_t* width, int32_t* height) override
    {
        // A width of 0 means there is no picture. The outputs then stay untouched, so the return
        // value has to be looked at first.
        if (aspectWidth_ == 0)
            return false;
        *width = aspectWidth_;
        *height = aspectHeight_;
        return true;
    }
    void ShowBar(ViewBar bar, int32_t maximum, int32_t page, int32_t position) override
    {
        // Replaces the whole record, so numbers from an earlier showing cannot survive into this
        // one.
        bars[Index(bar)] = BarState{true, maximum, page, position};
        // Counts calls, including those for a bar that is already shown, so a layout that keeps
        // restarting shows up as a high count.
        ++shows;
    }
    // Clears the flag alone; maximum, page and position keep their old values and mean nothing
    // until the bar is shown again.
    void HideBar(ViewBar bar) override { bars[Index(bar)].shown = false; }
    void SetBarPosition(ViewBar bar, int32_t position) override { bars[Index(bar)].position = position; }

    // Sets the outer size and leaves the bars as they are. The view is not told: a test has to
    // call the view's own Resize afterwards.
    void Resize(int32_t width, int32_t height)
    {
        width_ = width;
        height_ = height;
    }

    // This order has to match Index() and the two arrays in the parameterised test, which walk
    // both axes by the same number.
    BarState bars[2] = {};  // horizontal, vertical
    int shows = 0;

private:
    static int Index(ViewBar bar) { return bar == ViewBar::Horizontal ? 0 : 1; }
    int32_t width_, height_, aspectWidth_, aspectHeight_;
};

// The side with the higher resolution is scaled down and the other is kept. 204 x 196 dpi turns
// 1728 into 1728 * 196 / 204 = 1660, with the fraction dropped; 72 x 144 dpi turns a height of 300
// into 150. A result of 0, as in 1 * 72 / 300, is raised to 1.
TEST(AspectSize, ResolutionsCorrectTheSizeAndNothingCollapsesToZero)
{
    // Ordered comparisons with NaN are false, so a check that only asks whether the resolution is
    // too small would let it through.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        // Unsigned, because the last row needs a width above INT32_MAX to reach the upper limit of
        // the signed result.
        uint32_t width, height;
        float xDpi, yDpi;
        int32_t aspectWidth, aspectHeight;
    } cases[] = {
        {"fax fine: wider horizontal resolution narrows the width", 1728, 2200, 204, 196, 1660, 2200},
        {"fax normal: half vertical resolution", 1728, 2200, 204, 98, 830, 2200},
        {"equal resolutions keep the size", 1728, 2200, 200, 200, 1728, 2200},
        {"taller vertical resolution lowers the height", 100, 300, 72, 144, 100, 150},
        {"a picture without size counts as 1 x 1", 0, 50, 96, 96, 1, 1},
        {"a side the correction shrinks to nothing stays one pixel (no later division by zero)", 1, 100, 300, 72,
         1, 100},
        {"resolutions compare as whole dots per inch", 100, 50, 96.9f, 96.1f, 100, 50},
        // Resolutions a file cannot mean count as square pixels.
        {"a zero resolution does not zero the other side", 100, 50, 0, 96, 100, 50},
        {"1 and -40 pixels per metre (0.0254 and -1.016 dpi) divide by nothing", 64, 48, 0.0254f, -1.016f, 64, 48},
        {"two negative resolutions do not inflate the size", 64, 48, -1, -100, 64, 48},
        {"a negative and a positive resolution do not turn the size over", 64, 48, 96, -96, 64, 48},
        {"a resolution below one dot per inch", 64, 48, 0.5f, 96, 64, 48},
        {"a resolution that is not a number", 64, 48, nan, 96, 64, 48},
        {"an absurd resolution collapses no side", 64, 48, 72, 1e9f, 64, 48},
        {"a side beyond INT32_MAX is held there", 0xFFFFFFFFu, 48, 96, 96, INT32_MAX, 48},
    };
    for (const Case& c : cases) {
        // No row expects -1, so an output that AspectSize leaves unwritten fails the comparison.
        int32_t w = -1, h = -1;
        CViewLayout::AspectSize(c.width, c.height, c.xDpi, c.yDpi, &w, &h);
        EXPECT_EQ(c.aspectWidth, w) << c.name;
        EXPECT_EQ(c.aspectHeight, h) << c.name;
    }
}

enum class Op { FitWindow, ActualSize, FitHeight, FitWidth, ZoomIn, ZoomOut, TurnLeft, TurnRight, Resize, Scroll };

// State put into host and view before the action. A row must be consistent by itself: bars marked
// as shown already reduce the client size the first layout sees.
struct Start {
    int32_t width, height;      // window's client size without bars
    bool hBar, vBar;            // bars shown before the operation
    int32_t aspectWidth, aspectHeight;
    // Degrees, in the quarter turns 0, 90, 180 and 270. At 90 and 270 the picture's width runs
    // along the client's height.
    float rotation;
    // The rows start with 1, which centres the picture, or with 0, which anchors it to the
    // client's corner. At 90 degrees, anchored means an origin of (0, -2000) for a 2000 pixel
    // side, because the turn maps picture y to the negative screen x.
    int32_t fitMode;
    // Decides what a turn or resize does: false refits the picture to the client and leaves
    // zoomPercent alone, true keeps the scale and recomputes origin and bars.
    bool zoomed;
    double zoomPercent;
    int32_t panX, panY;
    bool layOutFirst;           // a resize lays the state out before the operation
};

struct Action {
    Op op;
    ViewBar bar;
    // Both go to Scroll unchanged. The position matters for thumb tracking; the line, page and end
    // rows pass 0.
    unsigned code, position;
    int32_t newWidth, newHeight;  // for Resize: the window's new size (0: unchanged)
};

// For actions without arguments. The bar and the zeros are fillers, as the switch in the test
// reads them for Resize and Scroll alone.
Action Do(Op op)
{
    return Action{op, ViewBar::Horizontal, 0, 0, 0, 0};
}

Action ScrollBy(ViewBar bar, unsigned code, unsigned position)
{
    return Action{Op::Scroll, bar, code, position, 0, 0};
}

Action ResizeTo(int32_t width, int32_t height)
{
    return Action{Op::Resize, ViewBar::Horizontal, 0, 0, width, height};
}

struct Expect {
    double zoomPercent;
    float rotation;
    // Measured along the picture's own axes, before the turn. An 800 x 600 picture at 90 degrees
    // in 400 x 300 is 300 x 225: its width has to fit the client height.
    int32_t shownWidth, shownHeight;
    // Also in the picture's turned coordinates, without the pan. In that 300 x 225 example originY
    // is -(400 + 225) / 2 = -312, which puts the picture from 87 to 312 on the screen's x axis,
    // the middle of 400. Halves are cut toward zero.
    int32_t originX, originY;
    // Offsets from the origin along the picture's axes, so a turn has to exchange them and change
    // signs. Pans (12, -7) become (7, 12) after a left turn, while the bars stay at 788 and 857.
    int32_t panX, panY;
    BarState hBar, vBar;        // maximum, page and position checked only for a shown bar
    bool draws;                 // Resize and Scroll: the view is to be drawn
};

// The name doubles as the generated test's name, so it has to be unique and made of letters and
// digits.
struct LayoutCase {
    const char* name;
    Start start;
    Action action;
    Expect expect;
};

const BarState kNoBar = {false, 0, 0, 0};

// GoogleTest finds this overload through the type's namespace and prints the name instead of a
// dump of the struct's bytes.
void PrintTo(const LayoutCase& c, std::ostream* os)
{
    *os << c.name;
}

class LayoutTest : public ::testing::TestWithParam<LayoutCase> {};

// Runs one row on a fresh host and view, so rows cannot influence each other and may run in any
// order.
TEST_P(LayoutTest, LeavesTheNumbersOfTheRule)
{
    const LayoutCase& c = GetParam();
    FakeHost host(c.start.width, c.start.height, c.start.aspectWidth, c.start.aspectHeight);
    // The host's flags decide the client size and the view's flags record what it believes is
    // shown. Both are set from the same values, since a mismatch would make the first layout start
    // from a contradiction.
    host.bars[0].shown = c.start.hBar;
    host.bars[1].shown = c.start.vBar;
    CViewLayout view;
    view.hBarShown = c.start.hBar;
    view.vBarShown = c.start.vBar;
    view.rotation = c.start.rotation;
    view.fitMode = c.start.fitMode;
    view.zoomed = c.start.zoomed;
    view.zoomPercent = c.start.zoomPercent;
    view.panX = c.start.panX;
    view.panY = c.start.panY;
    // Fills in the shown size, origin and bar numbers that the scroll rows build on. A refused
    // resize ends the row here, because later comparisons would only repeat that failure.
    if (c.start.layOutFirst) {
        ASSERT_TRUE(view.Resize(host));
    }

    // Operations that return nothing keep this value, so their rows state true; Resize and Scroll
    // overwrite it with their answer.
    bool draws = true;
    const Action& a = c.action;
    switch (a.op) {
    case Op::FitWindow: view.FitToWindow(host); break;
    // The numbers are the view's fit modes: 0 is actual size, 2 fits the height and 3 fits the
    // width.
    case Op::ActualSize: view.FitToMode(host, 0); break;
    case Op::FitHeight: view.FitToMode(host, 2); break;
    case Op::FitWidth: view.FitToMode(host, 3); break;
    case Op::ZoomIn: view.Zoom(host, true); break;
    case Op::ZoomOut: view.Zoom(host, false); break;
    case Op::TurnLeft: view.Rotate(host, false); break;
    case Op::TurnRight: view.Rotate(host, true); break;
    case Op::Resize:
        if (a.newWidth != 0)
            host.Resize(a.newWidth, a.newHeight);
        draws = view.Resize(host);
        break;
    case Op::Scroll: draws = view.Scroll(host, a.bar, a.code, a.position); break;
    }

    const Expect& e = c.expect;
    // Zoom is computed in floating point and gets a tolerance of a few units in the last place.
    // The rotation below is compared exactly, as multiples of 90 have exact float values.
    EXPECT_DOUBLE_EQ(e.zoomPercent, view.zoomPercent);
    EXPECT_EQ(e.rotation, view.rotation);
    EXPECT_EQ(e.shownWidth, view.shownWidth);
    EXPECT_EQ(e.shownHeight, view.shownHeight);
    EXPECT_EQ(e.originX, view.originX);
    EXPECT_EQ(e.originY, view.originY);
    EXPECT_EQ(e.panX, view.panX);
    EXPECT_EQ(e.panY, view.panY);
    EXPECT_EQ(e.draws, draws);
    // A flag left set would make the view ignore later resizes.
    EXPECT_FALSE(view.busy);
    const BarState* expected[] = {&e.hBar, &e.vBar};
    const bool flags[] = {view.hBarShown, view.vBarShown};
    for (int i = 0; i < 2; ++i) {
        // Both passes fail on the same source lines, so the trace tells which axis was wrong.
        SCOPED_TRACE(i == 0 ? "horizontal bar" : "vertical bar");
        // Host and view are checked separately: a bar hidden on one side only would leave later
        // layouts with a wrong client size.
        EXPECT_EQ(expected[i]->shown, host.bars[i].shown);
        EXPECT_EQ(expected[i]->shown, flags[i]);
        if (expected[i]->shown) {
            EXPECT_EQ(expected[i]->maximum, host.bars[i].maximum);
            EXPECT_EQ(expected[i]->page, host.bars[i].page);
            EXPECT_EQ(expected[i]->position, host.bars[i].position);
        }
    }
}

// Client 400 x 300 once both bars are shown.
const int32_t W = 400 + kBar, H = 300 + kBar;

// A bar's maximum is the picture's extent on that axis and its page the client's. ActualSize shows
// the feedback: 800 > 400 brings the horizontal bar, the height drops to 283, 600 > 283 brings the
// vertical bar, and the horizontal page ends at 383. Centred, 2000 in 400 x 300 puts the bars at
// 800 and 850, so a line step gives 830 and a pan of -30. Tracking to 5000 stops at 2000 - 400 + 1
// = 1601 on a direct axis, but at 2000 - 300 - 1 = 1699 on a mirrored one.
INSTANTIATE_TEST_SUITE_P(
    ViewRules, LayoutTest,
    ::testing::Values(
        // Fit to window: centred, no bar, zoom taken from the fitted height.
        LayoutCase{"FitWindowHalvesA800x600PictureInto400x300",
                   {400, 300, false, false, 800, 600, 0, 1, false, 100, 0, 0, false},
                   Do(Op::FitWindow),
                   {50.0, 0, 400, 300, 0, 0, 0, 0, kNoBar, kNoBar, true}},
        LayoutCase{"FitWindowAtQuarterTurnFitsTheHeightToTheClientHeight",
                   {400, 300, false, false, 800, 600, 90, 1, false, 100, 0, 0, false},
                   Do(Op::FitWindow),
                   {37.5, 90, 300, 225, 0, -312, 0, 0, kNoBar, kNoBar, true}},
        LayoutCase{"FitWindowHidesBarsAndClearsPans",
                   {W, H, true, true, 800, 600, 0, 1, true, 200, 50, -40, false},
                   Do(Op::FitWindow),
                   {52.0, 0, 417, 312, 0, 2, 0, 0, kNoBar, kNoBar, true}},
        // Fit modes 0, 2 and 3.
        LayoutCase{"ActualSizeIsAnchoredAndShowsBothBarsOneAfterTheOther",
                   {400, 300, false, false, 800, 600, 0, 1, false, 50, 0, 0, false},
                   Do(Op::ActualSize),
                   {100.0, 0, 800, 600, 0, 0, 0, 0, {true, 800, 383, 0}, {true, 600, 283, 0}, true}},
        LayoutCase{"FitWidthCentresWithoutBars",
                   {400, 300, false, false, 800, 600, 0, 1, false, 100, 0, 0, false},
                   Do(Op::FitWidth),
                   {50.0, 0, 400, 300, 0, 0, 0, 0, kNoBar, kNoBar, true}},
        // Zoom steps.
        LayoutCase{"ZoomFromFittedFiftyToSixtyShowsHorizontalThenVerticalBar",
                   {400, 300, false, false, 800, 600, 0, 1, false, 50, 0, 0, true},
                   Do(Op::ZoomIn),
                   {60.0, 0, 480, 360, -48, -38, 0, 0, {true, 480, 383, 48}, {true, 360, 283, 38}, true}},
        LayoutCase{"ZoomInRefusesFiveHundred",
                   {400, 300, false, false, 40, 20, 0, 1, true, 490, 0, 0, false},
                   Do(Op::ZoomIn),
                   {490.0, 0, 196, 98, 102, 101, 0, 0, kNoBar, kNoBar, true}},
        // Sides past the most the view draws (a picture file can state them) are held there.
        LayoutCase{"FitHeightOfAVeryLongStripHoldsItsWidthAtTheMostDrawn",
                   {400, 300, false, false, 10000000, 1, 0, 1, false, 100, 0, 0, false},
                   Do(Op::FitHeight),
                   {28300.0, 0, CViewLayout::kMaxExtent, 283, -134217528, 0, 0, 0,
                    {true, CViewLayout::kMaxExtent, 400, 134217528}, kNoBar, true}},
        LayoutCase{"ZoomOfAPictureOverTheMostDrawnHoldsItThere",
                   {400, 300, false, false, 1000000000, 1, 0, 1, true, 490, 0, 0, false},
                   Do(Op::ZoomOut),
                   {480.0, 0, CViewLayout::kMaxExtent, 4, -134217528, 139, 0, 0,
                    {true, CViewLayout::kMaxExtent, 400, 134217528}, kNoBar, true}},
        LayoutCase{"ZoomOutRefusesTen",
                   {400, 300, false, false, 40, 20, 0, 1, true, 20, 0, 0, false},
                   Do(Op::ZoomOut),
                   {20.0, 0, 8, 4, 196, 148, 0, 0, kNoBar, kNoBar, true}},
        LayoutCase{"ZoomOutFromTwentyAndAHalfReachesTenAndAHalf",
                   {400, 300, false, false, 40, 20, 0, 1, true, 20.5, 0, 0, false},
                   Do(Op::ZoomOut),
                   {10.5, 0, 4, 2, 198, 149, 0, 0, kNoBar, kNoBar, true}},
        LayoutCase{"ZoomAtNinetyAnchoredLimitsTheVerticalBarToZMinusCPlusOne",
                   {W, H, true, true, 2000, 2000, 90, 0, true, 90, -5000, 0, false},
                   Do(Op::ZoomIn),
                   {100.0, 90, 2000, 2000, 0, -2000, -1701, 0, {true, 2000, 400, 0}, {true, 2000, 300, 1701}, true}},
        // Quarter turns carry the pans with the picture.
        LayoutCase{"TurnLeftMovesPans12Minus7To7And12",
                   {W, H, true, true, 2000, 2000, 0, 1, true, 100, 12, -7, true},
                   Do(Op::TurnLeft),
                   {100.0, 270, 2000, 2000, -1150, -800, 7, 12, {true, 2000, 400, 788}, {true, 2000, 300, 857},
                    true}},
        LayoutCase{"TurnRightMovesPans12Minus7ToMinus7AndMinus12",
                   {W, H, true, true, 2000, 2000, 0, 1, true, 100, 12, -7, true},
                   Do(Op::TurnRight),
                   {100.0, 90, 2000, 2000, -850, -1200, -7, -12, {true, 2000, 400, 788}, {true, 2000, 300, 857},
                    true}},
        LayoutCase{"TurnInFitStateRefitsWithoutTouchingZoom",
                   {400, 300, false, false, 800, 600, 0, 1, false, 50, 0, 0, true},
                   Do(Op::TurnRight),
                   {50.0, 90, 300, 225, 0, -312, 0, 0, kNoBar, kNoBar, true}},
        LayoutCase{"TurnAtNinetyAnchoredLimitsTheVerticalBarToZMinusCMinusOne",
                   {W, H, true, true, 2000, 2000, 0, 0, true, 100, 0, -5000, false},
                   Do(Op::TurnRight),
                   {100.0, 90, 2000, 2000, 0, -2000, -1699, 0, {true, 2000, 400, 0}, {true, 2000, 300, 1699}, true}},
        // Resize.
        LayoutCase{"ResizeInFitStateRefitsAndKeepsZoom",
                   {400, 300, false, false, 800, 600, 0, 1, false, 50, 0, 0, true},
                   ResizeTo(200, 300),
                   {50.0, 0, 200, 150, 0, 75, 0, 0, kNoBar, kNoBar, true}},
        LayoutCase{"ResizeWhileZoomedHidesTheBarThatIsNoLongerNeeded",
                   {W, H, true, true, 600, 200, 0, 1, true, 100, -100, 0, true},
                   ResizeTo(700, 700),
                   {100.0, 0, 600, 200, 50, 250, 0, 0, kNoBar, kNoBar, true}},
        // Scroll bars: a move of the bar position is a pan the other way on a
        // direct axis and the same way on a mirrored one.
        LayoutCase{"LineRightAtNoTurnLowersPanX",
                   {W, H, true, true, 2000, 2000, 0, 1, true, 100, 0, 0, true},
                   ScrollBy(ViewBar::Horizontal, kScrollLineDown, 0),
                   {100.0, 0, 2000, 2000, -800, -850, -30, 0, {true, 2000, 400, 830}, {true, 2000, 300, 850},
                    true}},
        LayoutCase{"LineRightAtHalfTurnRaisesPanX",
                   {W, H, true, true, 2000, 2000, 180, 1, true, 100, 0, 0, true},
                   ScrollBy(ViewBar::Horizontal, kScrollLineDown, 0),
                   {100.0, 180, 2000, 2000, -1200, -1150, 30, 0, {true, 2000, 400, 830}, {true, 2000, 300, 850},
                    true}},
        LayoutCase{"LineUpMovesBackThirty",
                   {W, H, true, true, 2000, 2000, 0, 1, true, 100, 0, 0, true},
                   ScrollBy(ViewBar::Vertical, kScrollLineUp, 0),
                   {100.0, 0, 2000, 2000, -800, -850, 0, 30, {true, 2000, 400, 800}, {true, 2000, 300, 820},
                    true}},
        LayoutCase{"PageDownMovesTheVerticalBarByTheClientHeight",
                   {W, H, true, true, 2000, 2000, 0, 1, true, 100, 0, 0, true},
                   ScrollBy(ViewBar::Vertical, kScrollPageDown, 0),
                   {100.0, 0, 2000, 2000, -800, -850, 0, -300, {true, 2000, 400, 800}, {true, 2000, 300, 1150},
                    true}},
        LayoutCase{"PageUpPastTheStartStopsAtZero",
                   {W, H, true, true, 2000, 2000, 0, 1, true, 100, 700, 0, true},
                   ScrollBy(ViewBar::Horizontal, kScrollPageUp, 0),
                   {100.0, 0, 2000, 2000, -800, -850, 800, 0, {true, 2000, 400, 0}, {true, 2000, 300, 850},
                    true}},
        LayoutCase{"ThumbTrackToZeroPutsTheLeftEdgeOnTheClientEdge",
                   {W, H, true, true, 2000, 2000, 0, 1, true, 100, 0, 0, true},
                   ScrollBy(ViewBar::Horizontal, kScrollThumbTrack, 0),
                   {100.0, 0, 2000, 2000, -800, -850, 800, 0, {true, 2000, 400, 0}, {true, 2000, 300, 850},
                    true}},
        LayoutCase{"ThumbTrackPastTheFarEdgeIsPulledBackToTheLimit",
                   {W, H, true, true, 2000, 2000, 0, 1, true, 100, 0, 0, true},
                   ScrollBy(ViewBar::Horizontal, kScrollThumbTrack, 5000),
                   {100.0, 0, 2000, 2000, -800, -850, -801, 0, {true, 2000, 400, 1601}, {true, 2000, 300, 850},
                    true}},
        LayoutCase{"ThumbTrackOnAMirroredAxisStopsAtZMinusCMinusOne",
                   {W, H, true, true, 2000, 2000, 180, 1, true, 100, 0, 0, true},
                   ScrollBy(ViewBar::Vertical, kScrollThumbTrack, 5000),
                   {100.0, 180, 2000, 2000, -1200, -1150, 0, 849, {true, 2000, 400, 800}, {true, 2000, 300, 1699},
                    true}},
        LayoutCase{"ThumbTrackAnchoredAtNinetyVerticalStopsAtZMinusCMinusOne",
                   {W, H, true, true, 2000, 2000, 90, 0, true, 100, 0, 0, true},
                   ScrollBy(ViewBar::Vertical, kScrollThumbTrack, 5000),
                   {100.0, 90, 2000, 2000, 0, -2000, -1699, 0, {true, 2000, 400, 0}, {true, 2000, 300, 1699}, true}},
        LayoutCase{"ThumbPositionDrawsWithoutAPanChange",
                   {W, H, true, true, 2000, 2000, 0, 1, true, 100, 0, 0, true},
                   ScrollBy(ViewBar::Horizontal, kScrollThumbPosition, 7),
                   {100.0, 0, 2000, 2000, -800, -850, 0, 0, {true, 2000, 400, 800}, {true, 2000, 300, 850}, true}},
        LayoutCase{"EndScrollDrawsNothing",
                   {W, H, true, true, 2000, 2000, 0, 1, true, 100, 0, 0, true},
                   ScrollBy(ViewBar::Horizontal, kScrollEnd, 0),
                   {100.0, 0, 2000, 2000, -800, -850, 0, 0, {true, 2000, 400, 800}, {true, 2000, 300, 850},
                    false}},
        LayoutCase{"ScrollOfAHiddenBarKeepsThePictureWhereTheLayoutPutIt",
                   {400, 300, false, false, 800, 600, 0, 1, false, 50, 0, 0, true},
                   ScrollBy(ViewBar::Horizontal, kScrollLineDown, 0),
                   {50.0, 0, 400, 300, 0, 0, 0, 0, kNoBar, kNoBar, true}}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return info.param.name; });

TEST(ViewRules, QuarterTurnsCycleThroughFourValues)
{
    FakeHost host(400, 300, 800, 600);
    CViewLayout view;
    // A new view starts at 0, so the first turn gives 90 and the fourth wraps to 0 instead of 360.
    const float right[] = {90, 180, 270, 0};
    for (float expected : right) {
        view.Rotate(host, true);
        EXPECT_EQ(expected, view.rotation);
    }
    // The wrap in the other direction: left from 0 gives 270, not -90.
    view.Rotate(host, false);
    EXPECT_EQ(270.0f, view.rotation);
}

TEST(ViewRules, ZoomStepsFromAFittedScaleKeepTheFraction)
{
    FakeHost host(400, 300, 800, 600);
    CViewLayout view;
    view.rotation = 90;
    view.FitToWindow(host);
    // At a quarter turn the 800 pixel width is fitted to the client height of 300, and 300 / 800
    // is 37.5 percent. The step counts below depend on this start, so a different value ends the
    // test.
    ASSERT_DOUBLE_EQ(37.5, view.zoomPercent);
    // Sixty is more than the 46 steps from 37.5 to 497.5. The rest are refused, since 507.5 would
    // pass the limit of 500, and must leave the value unchanged instead of clamping it.
    for (int i = 0; i < 60; ++i)
        view.Zoom(host, true);
    EXPECT_DOUBLE_EQ(497.5, view.zoomPercent);
    // From 497.5 it takes 48 steps to reach 17.5; the next would give 7.5, below the limit of 10,
    // and is refused in the same way.
    for (int i = 0; i < 60; ++i)
        view.Zoom(host, false);
    EXPECT_DOUBLE_EQ(17.5, view.zoomPercent);
    EXPECT_TRUE(view.zoomed);
}

TEST(ViewRules, ResizeDuringALayoutIsIgnored)
{
    FakeHost host(400, 300, 800, 600);
    CViewLayout view;
    // Set by hand to imitate a resize that arrives while a layout is still running, as happens
    // when showing a bar changes the client area.
    view.busy = true;
    // A marker no layout of this picture would leave: fitting 800 x 600 into 400 x 300 gives a
    // width of 400.
    view.shownWidth = 7;
    EXPECT_FALSE(view.Resize(host));
    EXPECT_EQ(7, view.shownWidth);
    // The flag belongs to the outer layout, so the ignored call must not clear it.
    EXPECT_TRUE(view.busy);
}

TEST(ViewRules, FitToHeightWhoseBarRemovesItsOwnOverflowEnds)
{
    // At client height 300 the width is 420 > 400; with the horizontal bar
    // the height is 283 and the width 396 fits: the bar would come and go for ever.
    FakeHost host(400, 300, 1400, 1000);
    CViewLayout view;
    view.FitToMode(host, 2);
    // Allows one showing for the first pass and one for each permitted restart; a layout without
    // that limit would never get here.
    EXPECT_LE(host.shows, CViewLayout::kMaxRestarts + 1);
    EXPECT_FALSE(view.busy);
    // Whether the bar ends up shown is left open. What counts is that view and host agree after
    // the layout gives up.
    EXPECT_EQ(view.hBarShown, host.bars[0].shown);
    EXPECT_EQ(view.vBarShown, host.bars[1].shown);
}

}  // namespace
