// Where the video frame puts its pane, how it zooms and how a zoomed
// picture is dragged: the frame's rules without windows. Pure C++; integer
// divisions truncate.
#pragma once

#include <cstdint>

struct FrameStrip
{
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

struct FrameLayoutInput
{
    int32_t clientWidth;   // W: the frame's client size
    int32_t clientHeight;  // H
    int32_t videoWidth;    // the pane's video size
    int32_t videoHeight;
    int32_t zoom;          // percent; 100 fits
    int32_t panX;          // the pan offset
    int32_t panY;
    bool fullScreen;
};

struct FrameLayout
{
    bool place;            // false: nothing to lay out (no video size)
    bool small;            // a small picture at its own size: repaint the whole frame
    int32_t x, y, width, height;  // the pane in the frame's client area
    FrameStrip strips[2];   // the bars beside the picture, repainted
    bool resetPan;         // the pan offset returns to (0, 0)
};

FrameLayout ComputeFrameLayout(const FrameLayoutInput& in);

struct ZoomRange
{
    int32_t minimum;  // g_nZoomMin
    int32_t step;     // g_nZoomStep
    int32_t maximum;  // g_nZoomMax
};

// What a zoom request leaves: the zoom, and whether the frame lays out
// again; moveSlider says whether the conference window's slider follows.
struct ZoomChange
{
    int32_t zoom;
    bool layout;
    bool moveSlider;
};

// Zoom is refused while recording runs or for a video of at most 320 x 240.
bool ZoomRefused(bool recording, int32_t videoWidth, int32_t videoHeight);

// One wheel step up or down.
ZoomChange WheelZoom(int32_t zoom, bool up, bool recording, int32_t videoWidth, int32_t videoHeight,
                     const ZoomRange& range);

// A zoom asked for by the conference window's slider.
ZoomChange RequestedZoom(int32_t zoom, int32_t requested, bool recording, int32_t videoWidth,
                         int32_t videoHeight, const ZoomRange& range);

// One axis of a drag: frame extent, pane extent, the pan offset (changed),
// the movement. Returns the pane's new position on that axis: the offset
// kept inside [frame - pane, 0] when the pane is larger, else centred.
int32_t PanAxis(int32_t frameExtent, int32_t paneExtent, int32_t* offset, int32_t delta);
