/*
 * Computes pane placement, zoom changes and drag offsets from plain numbers, keeping no state
 * between calls. ComputeFrameLayout scales the client area by the zoom into a box, fits the
 * video's aspect into it and lets the pan offset shift whatever overflows. The zoom functions only
 * return a decision, which the caller has to store and carry out. PanAxis alone changes a caller's
 * value, the offset that later layouts take as input.
 */
#include "view/FrameLayout.h"

namespace {

int32_t Truncate(double value)
{
    return static_cast<int32_t>(value);
}

struct Axis
{
    int32_t position;
    int32_t extent;
};

// The axis along which the picture is fitted into the zoomed box, with bars
// beside it: centred while the bars show, else at the pan offset but never
// leaving a gap at the far edge.
Axis FittedAxis(int32_t box, double fitted, int32_t client, int32_t pan)
{
    // Client 1000, box 1000 and fitted 800 give position 100, extent 800. At zoom 150 the box is
    // 1500 and fitted 1200: 150 - 250 = -100, so no bar shows and the pan decides. A pan of -300
    // would end the picture at 900, so it is held at -200.
    const double bar = box - fitted;
    Axis axis = {Truncate(bar / 2) - (box - client) / 2, box - Truncate(bar)};
    if (axis.position < 1) {
        axis.position = pan;
        if (axis.extent + axis.position < client)
            axis.position = client - axis.extent;
    }
    return axis;
}

// The other axis, where the picture fills the zoomed box.
Axis FilledAxis(int32_t box, int32_t client, int32_t pan)
{
    Axis axis = {pan, box};
    if (pan < 1 && box + pan < client)
        axis.position = client - box;
    return axis;
}

}  // namespace

FrameLayout ComputeFrameLayout(const FrameLayoutInput& in)
{
    FrameLayout out = {};
    const int32_t W = in.clientWidth, H = in.clientHeight;
    const int32_t vw = in.videoWidth, vh = in.videoHeight;
    if (vw <= 0 || vh <= 0)
        return out;  // no size, no aspect to keep
    out.place = true;
    // Only a flag for the caller: this call still lays out with the offsets it was given.
    out.resetPan = in.zoom == 100;

    // One small dimension is enough, but both must fit the client area. Zoom and pan play no part
    // in this branch, and the strips stay empty.
    if (!in.fullScreen && (vw <= 320 || vh <= 240) && vw <= W && vh <= H) {
        // A small picture is shown at its own size, one pixel larger, centred.
        out.small = true;
        out.width = vw + 1;
        out.height = vh + 1;
        out.x = (W - out.width) / 2;
        out.y = (H - out.height) / 2;
        return out;
    }

    const double aspect = double(vw) / double(vh);
    const double factor = double(in.zoom) / 100.0;
    const int32_t BW = Truncate(W * factor);
    const int32_t BH = Truncate(H * factor);
    // A box wider than the video's aspect leaves spare width. Equal aspects take the other branch,
    // with a bar of zero.
    if (BW > BH * aspect) {
        // Bars left and right.
        const Axis x = FittedAxis(BW, BH * aspect, W, in.panX);
        const Axis y = FilledAxis(BH, H, in.panY);
        out.x = x.position;
        out.width = x.extent;
        out.y = y.position;
        out.height = y.extent;
        out.strips[0] = FrameStrip{0, 0, out.x, H};
        out.strips[1] = FrameStrip{W - out.x, 0, W, H};
    } else {
        // Bars above and below.
        const Axis y = FittedAxis(BH, BW / aspect, H, in.panY);
        const Axis x = FilledAxis(BW, W, in.panX);
        out.x = x.position;
        out.width = x.extent;
        out.y = y.position;
        out.height = y.extent;
        out.strips[0] = FrameStrip{0, 0, W, out.y};
        out.strips[1] = FrameStrip{0, H - out.y, W, H};
    }
    return out;
}

bool ZoomRefused(bool recording, int32_t videoWidth, int32_t videoHeight)
{
    return recording || videoWidth <= 320 || videoHeight <= 240;
}

ZoomChange WheelZoom(int32_t zoom, bool up, bool recording, int32_t videoWidth, int32_t videoHeight,
                     const ZoomRange& range)
{
    if (recording)
        return ZoomChange{zoom, false, false};
    if (videoWidth <= 320 || videoHeight <= 240)
        return ZoomChange{range.minimum, false, false};
    // 100 stands for the bottom of the range, so a step up from it lands on minimum + step.
    if (zoom == 100)
        zoom = range.minimum;
    if (up) {
        if (zoom > range.maximum)
            return ZoomChange{zoom, false, false};
        zoom += range.step;
    } else {
        if (zoom == range.minimum)
            return ZoomChange{zoom, false, false};
        // A step may overshoot the bottom: with minimum 110 and step 20, 120 would become 100 and
        // is raised to 110.
        zoom -= range.step;
        if (zoom < range.minimum)
            zoom = range.minimum;
    }
    return ZoomChange{zoom, true, true};
}

ZoomChange RequestedZoom(int32_t zoom, int32_t requested, bool recording, int32_t videoWidth,
                         int32_t videoHeight, const ZoomRange& range)
{
    // Tested before the refusal, so asking for the current zoom never moves the slider.
    if (requested == zoom)
        return ZoomChange{zoom, false, false};
    // The slider already shows the refused value, so it is told to move back.
    if (ZoomRefused(recording, videoWidth, videoHeight))
        return ZoomChange{range.minimum, false, true};
    return ZoomChange{requested, true, false};
}

int32_t PanAxis(int32_t frameExtent, int32_t paneExtent, int32_t* offset, int32_t delta)
{
    // A pane that fits is centred and the stored offset stays untouched.
    if (frameExtent >= paneExtent)
        return (frameExtent - paneExtent) / 2;
    // Frame 800 and pane 1200 allow -400 to 0: offset -350 moved by -100 stops at -400. The
    // limited value is stored, so dragging back responds at once.
    int32_t moved = *offset + delta;
    if (moved < frameExtent - paneExtent)
        moved = frameExtent - paneExtent;
    if (moved > 0)
        moved = 0;
    *offset = moved;
    return moved;
}
