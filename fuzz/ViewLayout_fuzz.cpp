// The picture viewer's layout with the size and resolutions a picture file
// states: its aspect size, then any run of fits, zooms, turns, resizes and
// scroll-bar messages in a window of any size. Every extent and bar stays
// within what the window can show: a fit to the window fits, a zoom gives the
// aspect size times its percentage (held at the most a side is drawn with),
// a bar shows only for a side larger than its page and keeps its position
// inside its range.
#include "imageview/ViewLayout.h"

#include "fuzz/FuzzSupport.h"

#include <string.h>

#include <cmath>

namespace {

const int32_t kBar = 17;  // a scroll bar's thickness, taken from the client area while shown

// The viewer's window: a client area less the bars it shows, and the
// picture's aspect size.
class Host : public IViewHost
{
public:
    int32_t width = 0, height = 0;
    int32_t aspectWidth = 1, aspectHeight = 1;
    bool shown[2] = {};

    void GetClientSize(int32_t* w, int32_t* h) override
    {
        *w = width - (shown[1] ? kBar : 0);
        *h = height - (shown[0] ? kBar : 0);
        if (*w < 0)
            *w = 0;
        if (*h < 0)
            *h = 0;
    }
    bool GetAspectSize(int32_t* w, int32_t* h) override
    {
        *w = aspectWidth;
        *h = aspectHeight;
        return true;
    }
    void ShowBar(ViewBar bar, int32_t maximum, int32_t page, int32_t position) override
    {
        // Only a side larger than the page gets a bar; its position lies in its range.
        FUZZ_CHECK(maximum > page && page >= 0);
        FUZZ_CHECK(position >= 0 && int64_t(position) <= int64_t(maximum) - page + 1);
        shown[Index(bar)] = true;
    }
    void HideBar(ViewBar bar) override { shown[Index(bar)] = false; }
    void SetBarPosition(ViewBar bar, int32_t position) override
    {
        FUZZ_CHECK(shown[Index(bar)] && position >= 0);
    }

private:
    static int Index(ViewBar bar) { return bar == ViewBar::Horizontal ? 0 : 1; }
};

float FloatOfBits(uint32_t bits)
{
    float value;
    memcpy(&value, &bits, sizeof value);
    return value;
}

void CheckAspect(uint32_t width, uint32_t height, float xDpi, float yDpi, int32_t aw, int32_t ah)
{
    FUZZ_CHECK(aw >= 1 && ah >= 1);
    if (width == 0 || height == 0) {
        FUZZ_CHECK(aw == 1 && ah == 1);
        return;
    }
    // The correction only ever shrinks one side, and only for resolutions a file can mean.
    const int64_t w = width > uint32_t(INT32_MAX) ? INT32_MAX : width;
    const int64_t h = height > uint32_t(INT32_MAX) ? INT32_MAX : height;
    FUZZ_CHECK(aw <= w && ah <= h);
    FUZZ_CHECK(aw == w || ah == h);
    const bool meant = xDpi >= 1 && yDpi >= 1 && xDpi <= CViewLayout::kMaxDpi && yDpi <= CViewLayout::kMaxDpi;
    if (!meant || int64_t(xDpi) == int64_t(yDpi))
        FUZZ_CHECK(aw == w && ah == h);
}

// A side as drawn: the whole pixels, at most the most the view draws.
int32_t Drawn(double pixels)
{
    return pixels < CViewLayout::kMaxExtent ? int32_t(pixels) : CViewLayout::kMaxExtent;
}

// The screen extents of the drawn picture.
void ScreenSize(const CViewLayout& view, int32_t& across, int32_t& down)
{
    const bool quarter = view.IsQuarterTurn();
    across = quarter ? view.shownHeight : view.shownWidth;
    down = quarter ? view.shownWidth : view.shownHeight;
}

void CheckState(const CViewLayout& view, Host& host)
{
    FUZZ_CHECK(view.rotation == 0.0f || view.rotation == 90.0f || view.rotation == 180.0f
               || view.rotation == 270.0f);
    FUZZ_CHECK(view.shownWidth >= 0 && view.shownHeight >= 0);
    FUZZ_CHECK(view.shownWidth <= CViewLayout::kMaxExtent && view.shownHeight <= CViewLayout::kMaxExtent);
    FUZZ_CHECK(view.zoomPercent >= 0);
    FUZZ_CHECK(view.hBarShown == host.shown[0] && view.vBarShown == host.shown[1]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // What the picture states, first: its width, height and resolutions
    // (any bits, as a file may hold them); then the window and what is done.
    if (size < 16)
        return 0;
    uint32_t header[4];
    memcpy(header, data, sizeof header);
    const uint32_t width = header[0], height = header[1];
    const float xDpi = FloatOfBits(header[2]), yDpi = FloatOfBits(header[3]);
    FuzzedDataProvider input(data + 16, size - 16);
    Host host;
    CViewLayout::AspectSize(width, height, xDpi, yDpi, &host.aspectWidth, &host.aspectHeight);
    CheckAspect(width, height, xDpi, yDpi, host.aspectWidth, host.aspectHeight);

    // A window as large as a desktop of several screens can make it.
    host.width = input.ConsumeIntegralInRange<int32_t>(0, 16384);
    host.height = input.ConsumeIntegralInRange<int32_t>(0, 16384);
    CViewLayout view;
    view.FitToWindow(host);
    for (int step = 0; step < 64 && input.remaining_bytes() > 0; ++step) {
        switch (input.ConsumeIntegralInRange<int>(0, 6)) {
        case 0: {
            view.FitToWindow(host);
            int32_t cw = 0, ch = 0, across = 0, down = 0;
            host.GetClientSize(&cw, &ch);
            ScreenSize(view, across, down);
            // Fitted to the window: inside it, and as wide or as high as it.
            FUZZ_CHECK(across <= cw && down <= ch);
            FUZZ_CHECK(across == cw || down == ch);
            break;
        }
        case 1:
            view.FitToMode(host, input.ConsumeIntegralInRange<int32_t>(0, 3));
            if (view.fitMode == 0)
                FUZZ_CHECK(view.shownWidth == Drawn(host.aspectWidth) && view.shownHeight == Drawn(host.aspectHeight));
            break;
        case 2: {
            const double before = view.zoomPercent;
            const bool in = input.ConsumeBool();
            view.Zoom(host, in);
            FUZZ_CHECK(view.zoomed);
            FUZZ_CHECK(view.zoomPercent == before || view.zoomPercent == before + (in ? 10.0 : -10.0));
            FUZZ_CHECK(view.shownWidth == Drawn(host.aspectWidth * view.zoomPercent / 100.0));
            FUZZ_CHECK(view.shownHeight == Drawn(host.aspectHeight * view.zoomPercent / 100.0));
            break;
        }
        case 3:
            view.Rotate(host, input.ConsumeBool());
            break;
        case 4:
            host.width = input.ConsumeIntegralInRange<int32_t>(0, 16384);
            host.height = input.ConsumeIntegralInRange<int32_t>(0, 16384);
            FUZZ_CHECK(view.Resize(host));
            break;
        case 5: {
            // Only a shown bar sends scroll messages.
            const ViewBar bar = input.ConsumeBool() ? ViewBar::Horizontal : ViewBar::Vertical;
            const unsigned code = input.ConsumeIntegralInRange<unsigned>(0, 9);
            const unsigned position = input.ConsumeIntegral<unsigned>();
            if (host.shown[bar == ViewBar::Horizontal ? 0 : 1])
                view.Scroll(host, bar, code, position);
            break;
        }
        default:
            view.Layout(host, input.ConsumeBool() ? CViewLayout::Run::ZoomOrActualSize
                                                  : CViewLayout::Run::TurnOrResize);
            break;
        }
        CheckState(view, host);
    }
    return 0;
}
