// The picture viewer's view rules, without Windows: the aspect-corrected
// size, the drawn size by zoom or fit mode, the turned drawing frame with its
// origin and pan offsets, the two scroll bars, and what a zoom step, a quarter
// turn, a resize or a scroll-bar message does to them.
//
// The view is drawn turned clockwise by `rotation` about the client area's
// top-left corner, so a drawing-frame point (x, y) lands on the screen at
// (x, y), (-y, x), (-x, -y) or (y, -x) for 0, 90, 180 and 270. Each screen
// axis therefore carries one picture axis, either direct (the drawing-frame
// coordinate grows with the screen's) or mirrored.
//
// The window stays with the caller behind IViewHost: the client size (which
// changes when a bar is shown or hidden), the picture's aspect size and the
// bars themselves.
#pragma once

#include <cstdint>

enum class ViewBar { Horizontal, Vertical };

// Scroll-bar codes as the window's scroll messages carry them.
enum ViewScrollCode : unsigned {
    kScrollLineUp = 0,
    kScrollLineDown = 1,
    kScrollPageUp = 2,
    kScrollPageDown = 3,
    kScrollThumbPosition = 4,
    kScrollThumbTrack = 5,
    kScrollTop = 6,
    kScrollBottom = 7,
    kScrollEnd = 8,
};

class IViewHost
{
public:
    virtual ~IViewHost() = default;
    virtual void GetClientSize(int32_t* width, int32_t* height) = 0;
    // False without a picture; the outputs are then left alone.
    virtual bool GetAspectSize(int32_t* width, int32_t* height) = 0;
    // Range 0..maximum, page, position; the bar is shown.
    virtual void ShowBar(ViewBar bar, int32_t maximum, int32_t page, int32_t position) = 0;
    virtual void HideBar(ViewBar bar) = 0;
    virtual void SetBarPosition(ViewBar bar, int32_t position) = 0;
};

class CViewLayout
{
public:
    // Which operation runs a layout: in the anchored layout at a turn of 90
    // the vertical bar's limit differs between the two.
    enum class Run { ZoomOrActualSize, TurnOrResize };

    // A screen axis with the picture axis that lies on it.
    struct Axis {
        int32_t client;    // C: client extent along the screen axis
        int32_t* extent;   // z: shownWidth or shownHeight
        int32_t* origin;   // o: originX or originY
        int32_t* pan;      // s: panX or panY
        bool direct;
    };

    CViewLayout();

    bool vBarShown;
    bool hBarShown;
    bool busy;              // a layout or redraw runs; size messages it causes are ignored
    bool zoomed;            // the drawn size follows zoomPercent instead of the fit mode
    double zoomPercent;
    int32_t panX, panY;     // along the picture's own axes, in the turned drawing frame
    int32_t fitMode;        // 0 actual size, 1 fit to window, 2 fit to height, 3 fit to width
    float rotation;         // clockwise: 0, 90, 180 or 270
    int32_t originX, originY;
    int32_t shownWidth, shownHeight;
    int32_t aspectWidth, aspectHeight;

    // The picture size corrected for unequal horizontal and vertical
    // resolutions, in dots per inch as the picture states them (compared
    // truncated to integers): the side of the finer resolution shrinks. A
    // resolution the file cannot mean (below 1, above kMaxDpi, not a number)
    // counts as square pixels. A picture without size counts as 1 x 1; a
    // side beyond INT32_MAX is held there.
    static void AspectSize(uint32_t width, uint32_t height, float xDpi, float yDpi, int32_t* aspectWidthOut,
                           int32_t* aspectHeightOut);
    static constexpr float kMaxDpi = 1000000.0f;

    // The most pixels a side is drawn with, whatever the picture's size and
    // the zoom: the sums of extents, origins and pans that bar positions are
    // made of then stay well within 32 bits.
    static constexpr int32_t kMaxExtent = 1 << 28;

    // Fit operations: fit mode 1 (bars hidden, pans cleared) and the fit
    // modes 0, 2 and 3 (pans kept and limited). Each leaves the fit state
    // with zoomPercent taken from the fitted size.
    void FitToWindow(IViewHost& host);
    void FitToMode(IViewHost& host, int32_t mode);
    // One step of 10 points, in only below 500, out only above 10.
    void Zoom(IViewHost& host, bool in);
    // A quarter turn clockwise (right) or counter-clockwise; the pans turn with the picture.
    void Rotate(IViewHost& host, bool right);
    // The window was resized. False when a layout is running (the size
    // message came from the layout's own bars): nothing to draw then.
    bool Resize(IViewHost& host);
    // A scroll-bar message. True when the view is to be drawn (without clearing).
    bool Scroll(IViewHost& host, ViewBar bar, unsigned code, unsigned position);

    // The layout for the current state: zoomed, or by fit mode.
    void Layout(IViewHost& host, Run run);

    bool IsQuarterTurn() const { return rotation == 90.0f || rotation == 270.0f; }
    // The bar on which the picture's x axis lies, handled first in a pass.
    ViewBar FirstBar() const { return IsQuarterTurn() ? ViewBar::Vertical : ViewBar::Horizontal; }
    Axis AxisOf(ViewBar bar, int32_t clientWidth, int32_t clientHeight);
    bool Anchored() const { return fitMode == 0; }
    // The bar position p of an axis for its pan, and the pan for a position.
    static int32_t PositionOf(const Axis& axis, int32_t pan);
    static int32_t PanFor(const Axis& axis, int32_t position);
    int32_t PositionLimit(ViewBar bar, const Axis& axis, Run run) const;

    // At most this many new starts per layout: in fit to height or width a
    // bar can take away the very overflow it was shown for, and the pass
    // would then show and hide it for ever.
    static const int kMaxRestarts = 4;

private:
    void ZoomedSize();
    void FitSize(int32_t clientWidth, int32_t clientHeight);
    void Origins(int32_t clientWidth, int32_t clientHeight);
    void FitWindowPass(IViewHost& host);
    void Passes(IViewHost& host, bool fixedSize, Run run);
    void ReadAspectSize(IViewHost& host);
    // After a fit: the zoom that the fitted height amounts to, and not zoomed.
    void TakeFitZoom();
};
