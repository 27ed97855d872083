#include "view/FrameLayout.h"

namespace {

int32_t Truncate(double value)
{
    return static_cast<int32_t>(value);
}

}  // namespace

FrameLayout ComputeFrameLayout(const FrameLayoutInput& in)
{
    FrameLayout out = {};
    const int32_t W = in.clientWidth, H = in.clientHeight;
    const int32_t vw = in.videoWidth, vh = in.videoHeight;
    if (vw == 0 && vh == 0)
        return out;
    if (vw <= 0 || vh <= 0)
        return out;  // no aspect to keep
    out.place = true;
    out.resetPan = in.zoom == 100;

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
    if (BW > BH * aspect) {
        // Bars left and right.
        const double bar = BW - BH * aspect;
        const int32_t pw = BW - Truncate(bar);
        int32_t x = Truncate(bar / 2) - (BW - W) / 2;
        if (x < 1) {
            x = in.panX;
            if (pw + x < W)
                x = W - pw;
        }
        int32_t y = in.panY;
        if (in.panY < 1 && BH + y < H)
            y = H - BH;
        out.x = x;
        out.y = y;
        out.width = pw;
        out.height = BH;
        out.strips[0] = FrameStrip{0, 0, x, H};
        out.strips[1] = FrameStrip{W - x, 0, W, H};
    } else {
        // Bars above and below.
        const double bar = BH - BW / aspect;
        const int32_t ph = BH - Truncate(bar);
        int32_t y = Truncate(bar / 2) - (BH - H) / 2;
        if (y < 1) {
            y = in.panY;
            if (ph + y < H)
                y = H - ph;
        }
        int32_t x = in.panX;
        if (in.panX < 1 && BW + x < W)
            x = W - BW;
        out.x = x;
        out.y = y;
        out.width = BW;
        out.height = ph;
        out.strips[0] = FrameStrip{0, 0, W, y};
        out.strips[1] = FrameStrip{0, H - y, W, H};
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
    if (zoom == 100)
        zoom = range.minimum;
    if (up) {
        if (zoom > range.maximum)
            return ZoomChange{zoom, false, false};
        zoom += range.step;
    } else {
        if (zoom == range.minimum)
            return ZoomChange{zoom, false, false};
        zoom -= range.step;
        if (zoom < range.minimum)
            zoom = range.minimum;
    }
    return ZoomChange{zoom, true, true};
}

ZoomChange RequestedZoom(int32_t zoom, int32_t requested, bool recording, int32_t videoWidth,
                         int32_t videoHeight, const ZoomRange& range)
{
    if (requested == zoom)
        return ZoomChange{zoom, false, false};
    if (ZoomRefused(recording, videoWidth, videoHeight))
        return ZoomChange{range.minimum, false, true};
    return ZoomChange{requested, true, false};
}

int32_t PanAxis(int32_t frameExtent, int32_t paneExtent, int32_t* offset, int32_t delta)
{
    if (frameExtent >= paneExtent)
        return (frameExtent - paneExtent) / 2;
    int32_t moved = *offset + delta;
    if (moved < frameExtent - paneExtent)
        moved = frameExtent - paneExtent;
    if (moved > 0)
        moved = 0;
    *offset = moved;
    return moved;
}
