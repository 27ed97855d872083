/*
 * Works out how large and where a picture is drawn in the client area, and the scroll-bar state
 * that goes with it. Zoom, Rotate and the fit operations change the mode, rotation or pans, then
 * run a layout that reads sizes from the host and derives the shown size, the origins, and lastly
 * the bars and pans, each step using the one before. Scroll runs no layout: it moves one pan
 * within the extents and origins the last layout left. Operations that lay out hold busy
 * meanwhile, so a Resize caused by a bar change does nothing.
 */
#include "imageview/ViewLayout.h"

#include <algorithm>

namespace {

const int32_t kLineStep = 30;

// A drawn side, held at the most the view draws.
int32_t Extent(double pixels)
{
    // The bound is tested before the cast, because converting a double too large for int32_t is
    // undefined.
    return pixels >= CViewLayout::kMaxExtent ? CViewLayout::kMaxExtent : static_cast<int32_t>(pixels);
}

// Products such as client height x aspect width are taken in 64 bits so that
// a large picture gives its true quotient instead of an overflowed one; a
// very long strip fitted by its short side is held at the most drawn.
int32_t Scale(int32_t value, int32_t numerator, int32_t denominator)
{
    const int64_t scaled = static_cast<int64_t>(value) * numerator / denominator;
    return scaled >= CViewLayout::kMaxExtent ? CViewLayout::kMaxExtent : static_cast<int32_t>(scaled);
}

}  // namespace

CViewLayout::CViewLayout()
    : vBarShown(false), hBarShown(false), busy(false), zoomed(false), zoomPercent(100.0), panX(0), panY(0),
      fitMode(1), rotation(0.0f), originX(0), originY(0), shownWidth(0), shownHeight(0), aspectWidth(0),
      aspectHeight(0)
{
}

void CViewLayout::AspectSize(uint32_t width, uint32_t height, float xDpi, float yDpi, int32_t* aspectWidthOut,
                             int32_t* aspectHeightOut)
{
    if (width == 0 || height == 0) {
        *aspectWidthOut = 1;
        *aspectHeightOut = 1;
        return;
    }
    // Holding both sides to 31 bits first keeps the products below, at most about 2^31 x 10^6,
    // within 64 bits.
    int64_t w = std::min<int64_t>(width, INT32_MAX), h = std::min<int64_t>(height, INT32_MAX);
    // Written so that a NaN fails too. A zero or negative resolution would
    // divide by zero or turn the size over, and a huge one collapse a side.
    const bool meant = xDpi >= 1.0f && yDpi >= 1.0f && xDpi <= kMaxDpi && yDpi <= kMaxDpi;
    if (meant) {
        // At 300 x 150 dpi a width of 1000 becomes 1000 * 150 / 300 = 500. Fractions are cut
        // first, so 72.0 against 72.9 needs no correction.
        const int64_t x = static_cast<int64_t>(xDpi), y = static_cast<int64_t>(yDpi);
        if (x > y)
            w = w * y / x;
        else if (y > x)
            h = h * x / y;
    }
    // A side that the correction shrinks to nothing would later divide by
    // zero in the fit rules.
    *aspectWidthOut = w < 1 ? 1 : static_cast<int32_t>(w);
    *aspectHeightOut = h < 1 ? 1 : static_cast<int32_t>(h);
}

// The pointers returned aim at this object's own fields, so writing through an Axis changes the
// layout itself. Rotation can be compared exactly because Rotate steps by 90 between 0 and 270,
// values a float holds without rounding.
CViewLayout::Axis CViewLayout::AxisOf(ViewBar bar, int32_t clientWidth, int32_t clientHeight)
{
    bool horizontal = bar == ViewBar::Horizontal;
    int32_t client = horizontal ? clientWidth : clientHeight;
    bool pictureX;
    bool direct;
    if (rotation == 90.0f) {
        pictureX = !horizontal;
        direct = !horizontal;
    } else if (rotation == 180.0f) {
        pictureX = horizontal;
        direct = false;
    } else if (rotation == 270.0f) {
        pictureX = !horizontal;
        direct = horizontal;
    } else {
        pictureX = horizontal;
        direct = true;
    }
    if (pictureX)
        return Axis{client, &shownWidth, &originX, &panX, direct};
    return Axis{client, &shownHeight, &originY, &panY, direct};
}

// The position is how far the picture's start lies before the client's edge. On screen a direct
// axis starts at origin + pan, a mirrored one at -(origin + pan + extent). Direct with origin 0
// and pan -50 gives 50.
int32_t CViewLayout::PositionOf(const Axis& axis, int32_t pan)
{
    return axis.direct ? -(*axis.origin + pan) : pan + *axis.extent + *axis.origin;
}

// Exact inverse of PositionOf for the same axis; the two must change together, or a limited
// position would store the wrong pan.
int32_t CViewLayout::PanFor(const Axis& axis, int32_t position)
{
    return axis.direct ? -position - *axis.origin : position - *axis.extent - *axis.origin;
}

// For extent 1000 and client 400 the limit is 601 on a direct axis and 599 on a mirrored one.
// Callers ask only when the extent exceeds the client, which keeps the result from going negative.
int32_t CViewLayout::PositionLimit(ViewBar bar, const Axis& axis, Run run) const
{
    int32_t z = *axis.extent, c = axis.client;
    if (!axis.direct)
        return z - c - 1;
    if (Anchored() && rotation == 90.0f && bar == ViewBar::Vertical && run == Run::TurnOrResize)
        return z - c - 1;
    return z - c + 1;
}

void CViewLayout::ReadAspectSize(IViewHost& host)
{
    host.GetAspectSize(&aspectWidth, &aspectHeight);
}

void CViewLayout::ZoomedSize()
{
    shownWidth = Extent(aspectWidth * zoomPercent / 100.0);
    shownHeight = Extent(aspectHeight * zoomPercent / 100.0);
}

void CViewLayout::FitSize(int32_t cw, int32_t ch)
{
    // Without a picture ever read the aspect size is 0; the fit rules divide by it.
    int32_t aw = aspectWidth > 0 ? aspectWidth : 1;
    int32_t ah = aspectHeight > 0 ? aspectHeight : 1;
    bool quarter = IsQuarterTurn();
    // A quarter turn lays the picture's width along the window's height, so
    // the sides swap before the fit: on screen, the shown height is the width.
    int32_t& screenWidth = quarter ? shownHeight : shownWidth;
    int32_t& screenHeight = quarter ? shownWidth : shownHeight;
    int32_t acrossSide = quarter ? ah : aw, downSide = quarter ? aw : ah;
    auto fitHeight = [&]() {
        screenHeight = ch;
        screenWidth = Scale(ch, acrossSide, downSide);
    };
    auto fitWidth = [&]() {
        screenWidth = cw;
        screenHeight = Scale(cw, downSide, acrossSide);
    };
    // In the default case, an upright 800 x 600 picture in a 400 x 400 client first gets height
    // 400 and width 533; that is too wide, so the width is fitted instead, giving 400 x 300.
    switch (fitMode) {
    case 0:
        shownWidth = Extent(aw);
        shownHeight = Extent(ah);
        break;
    case 2:
        fitHeight();
        break;
    case 3:
        fitWidth();
        break;
    default:
        fitHeight();
        if (screenWidth > cw)
            fitWidth();
        break;
    }
}

// Centred, extent 300 in client 400 gives 50 direct and -350 mirrored, both starting 50 pixels in
// on screen. Anchoring follows fitMode even while zoomed, so zooming from actual size stays at the
// top left.
void CViewLayout::Origins(int32_t cw, int32_t ch)
{
    const ViewBar bars[] = {ViewBar::Horizontal, ViewBar::Vertical};
    for (ViewBar bar : bars) {
        Axis axis = AxisOf(bar, cw, ch);
        int32_t z = *axis.extent, c = axis.client;
        if (Anchored())
            *axis.origin = axis.direct ? 0 : -z;
        else
            *axis.origin = axis.direct ? (c - z) / 2 : -z - (c - z) / 2;
    }
}

void CViewLayout::FitWindowPass(IViewHost& host)
{
    int32_t cw = 0, ch = 0;
    host.GetClientSize(&cw, &ch);
    ReadAspectSize(host);
    FitSize(cw, ch);
    Origins(cw, ch);
    panX = 0;
    panY = 0;
}

// With fixedSize the caller must already have set the shown size; otherwise it is fitted anew to
// each pass's client size.
void CViewLayout::Passes(IViewHost& host, bool fixedSize, Run run)
{
    // Take 800 x 600 fitted to height in a 520 x 400 client: width 533 calls for a bar. If the bar
    // takes 17 rows, the width drops to 510 and the bar goes again.
    for (int restarts = 0;; ++restarts) {
        int32_t cw = 0, ch = 0;
        host.GetClientSize(&cw, &ch);
        if (!fixedSize) {
            ReadAspectSize(host);
            FitSize(cw, ch);
        }
        Origins(cw, ch);

        bool restart = false;
        ViewBar first = FirstBar();
        ViewBar order[] = {first, first == ViewBar::Horizontal ? ViewBar::Vertical : ViewBar::Horizontal};
        for (ViewBar bar : order) {
            Axis axis = AxisOf(bar, cw, ch);
            bool& shown = bar == ViewBar::Horizontal ? hBarShown : vBarShown;
            int32_t z = *axis.extent;
            if (z > axis.client) {
                int32_t limit = PositionLimit(bar, axis, run);
                int32_t p = PositionOf(axis, *axis.pan);
                if (p < 0 || p > limit) {
                    p = p < 0 ? 0 : limit;
                    *axis.pan = PanFor(axis, p);
                }
                host.ShowBar(bar, z, axis.client, p);
                if (!shown) {
                    shown = true;
                    restart = true;
                }
            } else {
                *axis.pan = 0;
                host.HideBar(bar);
                if (shown) {
                    shown = false;
                    restart = true;
                }
            }
            // A changed bar alters the client size, so the other bar waits for a fresh pass. The
            // last permitted pass goes on instead, so both bars are still set.
            if (restart && restarts < kMaxRestarts)
                break;
        }
        if (!restart || restarts >= kMaxRestarts)
            return;
    }
}

void CViewLayout::Layout(IViewHost& host, Run run)
{
    if (zoomed) {
        ReadAspectSize(host);
        ZoomedSize();
        Passes(host, true, run);
    } else if (fitMode == 0 || fitMode == 2 || fitMode == 3) {
        Passes(host, false, run);
    } else {
        FitWindowPass(host);
    }
}

void CViewLayout::FitToWindow(IViewHost& host)
{
    fitMode = 1;
    busy = true;
    // Bars go before the pass reads the client size, so the picture is fitted to the whole area.
    host.HideBar(ViewBar::Vertical);
    host.HideBar(ViewBar::Horizontal);
    hBarShown = false;
    vBarShown = false;
    FitWindowPass(host);
    busy = false;
    TakeFitZoom();
}

void CViewLayout::FitToMode(IViewHost& host, int32_t mode)
{
    fitMode = mode;
    busy = true;
    Passes(host, false, Run::ZoomOrActualSize);
    busy = false;
    TakeFitZoom();
}

void CViewLayout::TakeFitZoom()
{
    // Without a picture height the old zoom stays, avoiding a division by zero. Height 600 shown
    // as 300 gives 50.
    if (aspectHeight > 0)
        zoomPercent = shownHeight * 100.0 / aspectHeight;
    zoomed = false;
}

void CViewLayout::Zoom(IViewHost& host, bool in)
{
    busy = true;
    zoomed = true;
    ReadAspectSize(host);
    double step = in ? zoomPercent + 10.0 : zoomPercent - 10.0;
    // A step that would reach a bound is refused, not shortened: 490 stays 490 going in, 20 stays
    // 20 going out. The layout still runs, since zoomed may just have been set.
    if (in ? step < 500.0 : step > 10.0)
        zoomPercent = step;
    ZoomedSize();
    Passes(host, true, Run::ZoomOrActualSize);
    busy = false;
}

void CViewLayout::Rotate(IViewHost& host, bool right)
{
    busy = true;
    // Swapping the pans keeps the offset on screen: turning right from 0, pan (30, -10) becomes
    // (-10, -30), which at 90 lands at (30, -10) again. The layout then limits or clears them.
    int32_t oldX = panX, oldY = panY;
    if (right) {
        rotation = rotation == 270.0f ? 0.0f : rotation + 90.0f;
        panX = oldY;
        panY = -oldX;
    } else {
        rotation = rotation == 0.0f ? 270.0f : rotation - 90.0f;
        panX = -oldY;
        panY = oldX;
    }
    Layout(host, Run::TurnOrResize);
    busy = false;
}

bool CViewLayout::Resize(IViewHost& host)
{
    if (busy)
        return false;
    busy = true;
    Layout(host, Run::TurnOrResize);
    busy = false;
    return true;
}

bool CViewLayout::Scroll(IViewHost& host, ViewBar bar, unsigned code, unsigned position)
{
    if (code == kScrollTop || code == kScrollBottom || code == kScrollEnd)
        return false;
    // These codes ask for a redraw but leave the pan alone.
    if (code == kScrollThumbPosition || code > kScrollEnd)
        return true;

    int32_t cw = 0, ch = 0;
    host.GetClientSize(&cw, &ch);
    Axis axis = AxisOf(bar, cw, ch);
    if (*axis.extent <= axis.client) {
        // A bar the layout hid has no range to move in: the picture stays
        // where the layout put it.
        *axis.pan = 0;
        return true;
    }
    int32_t p = PositionOf(axis, *axis.pan);
    switch (code) {
    case kScrollLineUp:
        p -= kLineStep;
        break;
    case kScrollLineDown:
        p += kLineStep;
        break;
    case kScrollPageUp:
        p -= axis.client;
        break;
    case kScrollPageDown:
        p += axis.client;
        break;
    default:  // kScrollThumbTrack
        p = static_cast<int32_t>(position);
        break;
    }
    // The position is limited before it becomes a pan: with extent 1000 and client 400 on a direct
    // axis, a line down from 590 gives 620, held at 601.
    int32_t limit = PositionLimit(bar, axis, Run::TurnOrResize);
    if (p < 0)
        p = 0;
    else if (p > limit)
        p = limit;
    *axis.pan = PanFor(axis, p);
    host.SetBarPosition(bar, p);
    return true;
}
