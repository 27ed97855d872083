/*
 * Draws a numbered colour-bar picture and checks such pictures in two independent ways: by
 * decoding the digits in the corner and by following the bars along one line. Drawing and decoding
 * share LayoutFor and kDigits, so a change to either moves both sides together. The bar check
 * compares against kBars but takes its pixels through a callback, so it does not depend on how the
 * picture is stored. Nothing is kept between calls: the size and frame number alone decide the
 * picture.
 */
#include "outside/vcam/TestPattern.h"

#include <stdlib.h>
#include <string.h>

#include "outside/x264codec/ColourConvert.h"

namespace {

// Blue, green, red of the eight bars, as a bar chart orders them.
const uint8_t kBars[8][3] = {
    {255, 255, 255}, {0, 255, 255}, {255, 255, 0}, {0, 255, 0},
    {255, 0, 255},   {0, 0, 255},   {255, 0, 0},   {0, 0, 0},
};

// 3×5 digits, one row per entry, bit 2 the leftmost column.
const uint8_t kDigits[10][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
};

constexpr int kCounterDigits = 8;
constexpr int kBarStep = 4;   // pixels the bars move per frame

// Where the counter is drawn: scale, digit cell width and the box.
struct CounterLayout
{
    int scale;
    int cell;
    int boxWidth;
    int boxHeight;
};

// Everything is a multiple of scale: a cell is three dot columns plus a blank one, and the box
// adds a dot of margin at the left, top and bottom. Height 480 gives scale 8, cell 32 and a 264 by
// 56 box; below 120 the scale stays 1.
CounterLayout LayoutFor(int height)
{
    CounterLayout layout;
    layout.scale = height / 60 > 1 ? height / 60 : 1;
    layout.cell = 4 * layout.scale;
    layout.boxWidth = kCounterDigits * layout.cell + layout.scale;
    layout.boxHeight = 7 * layout.scale;
    return layout;
}

void SetPixel(uint8_t* bits, size_t stride, int width, int height, int x, int yFromTop, const uint8_t* bgr)
{
    // Clipping here lets the drawing loops run over the whole counter box even when the picture is
    // smaller than it.
    if (x < 0 || x >= width || yFromTop < 0 || yFromTop >= height)
        return;
    // Lines are stored bottom first, so row 0 from the top is the last one in memory.
    uint8_t* pixel = bits + static_cast<size_t>(height - 1 - yFromTop) * stride + static_cast<size_t>(x) * 3;
    pixel[0] = bgr[0];
    pixel[1] = bgr[1];
    pixel[2] = bgr[2];
}

} // namespace

size_t PatternStride(int width)
{
    return ColourConvert::DibStride(width, 24);
}

size_t PatternFrameSize(int width, int height)
{
    return PatternStride(width) * static_cast<size_t>(height);
}

void RenderTestPattern(uint8_t* bits, int width, int height, uint32_t frame)
{
    if (bits == nullptr || width <= 0 || height <= 0)
        return;
    size_t stride = PatternStride(width);
    memset(bits, 0, stride * static_cast<size_t>(height));

    int barWidth = width >= 8 ? width / 8 : 1;
    // The product is formed in 64 bits because a large frame number times the step overflows 32.
    // At width 640, frame 170 gives 680 % 640 = 40.
    int shift = static_cast<int>((static_cast<uint64_t>(frame) * kBarStep) % static_cast<uint64_t>(width));
    uint8_t* firstLine = bits + static_cast<size_t>(height - 1) * stride;
    for (int x = 0; x < width; ++x) {
        // Since shift is below width, adding width keeps the left operand of % positive.
        int bar = ((x - shift + width) % width) / barWidth;
        // A width that is no multiple of 8 leaves spare pixels: at 100 the bars are 12 wide, and
        // the last four get index 8, which wraps to white.
        const uint8_t* colour = kBars[bar % 8];
        firstLine[x * 3] = colour[0];
        firstLine[x * 3 + 1] = colour[1];
        firstLine[x * 3 + 2] = colour[2];
    }
    // Only pixel bytes are copied, so the padding keeps the zeros from memset. The loop stops
    // short of the top line, which is the source.
    for (int y = 0; y < height - 1; ++y)
        memcpy(bits + static_cast<size_t>(y) * stride, firstLine, static_cast<size_t>(width) * 3);

    // The counter: eight decimal digits, white on black, scaled with the height.
    CounterLayout layout = LayoutFor(height);
    int scale = layout.scale;
    int cell = layout.cell;
    const uint8_t black[3] = {0, 0, 0};
    const uint8_t white[3] = {255, 255, 255};
    for (int y = 0; y < layout.boxHeight; ++y)
        for (int x = 0; x < layout.boxWidth; ++x)
            SetPixel(bits, stride, width, height, x, y, black);
    uint32_t value = frame;
    // Digits come out lowest first, so they are placed from the right, with leading zeros. Frame
    // 123456789 shows as 23456789.
    for (int d = kCounterDigits - 1; d >= 0; --d) {
        const uint8_t* glyph = kDigits[value % 10];
        value /= 10;
        int left = scale + d * cell;
        for (int row = 0; row < 5; ++row)
            for (int column = 0; column < 3; ++column) {
                if ((glyph[row] & (4 >> column)) == 0)
                    continue;
                for (int dy = 0; dy < scale; ++dy)
                    for (int dx = 0; dx < scale; ++dx)
                        SetPixel(bits, stride, width, height, left + column * scale + dx,
                                 scale + row * scale + dy, white);
            }
    }
}

bool ReadTestPatternCounter(const uint8_t* bits, int width, int height, uint32_t* frame)
{
    if (bits == nullptr || frame == nullptr || width <= 0 || height <= 0)
        return false;
    CounterLayout layout = LayoutFor(height);
    // The sampling below does no bounds check of its own, so the whole box must lie inside the
    // picture.
    if (layout.boxWidth > width || layout.boxHeight > height)
        return false;
    size_t stride = PatternStride(width);
    uint32_t value = 0;
    for (int d = 0; d < kCounterDigits; ++d) {
        int left = layout.scale + d * layout.cell;
        uint8_t rows[5] = {};
        for (int row = 0; row < 5; ++row)
            for (int column = 0; column < 3; ++column) {
                // The middle of each dot: its edges blur in a picture that went through a codec.
                int x = left + column * layout.scale + layout.scale / 2;
                int y = layout.scale + row * layout.scale + layout.scale / 2;
                const uint8_t* pixel = bits + static_cast<size_t>(height - 1 - y) * stride + static_cast<size_t>(x) * 3;
                if (pixel[0] > 127 && pixel[1] > 127 && pixel[2] > 127)
                    rows[row] = static_cast<uint8_t>(rows[row] | (4 >> column));
            }
        int digit = -1;
        // The match must be exact: a single misread dot either fails or yields another digit. An
        // all-black cell matches none.
        for (int candidate = 0; candidate < 10 && digit < 0; ++candidate)
            if (memcmp(rows, kDigits[candidate], 5) == 0)
                digit = candidate;
        if (digit < 0)
            return false;
        value = value * 10 + static_cast<uint32_t>(digit);
    }
    *frame = value;
    return true;
}

bool ShowsTestPatternBars(int width, int height, const std::function<uint32_t(int x, int y)>& pixel, std::string* why)
{
    auto fail = [why](const std::string& reason) {
        if (why != nullptr)
            *why = reason;
        return false;
    };
    // At width 64 the sample positions are exactly x = 0 to 63; a narrower picture would sample
    // some columns twice.
    if (width < 64 || height < 8)
        return fail("too small to show the bars");
    // Eight samples a bar along a line below the counter; each sample must
    // be near one of the bars' colours.
    const int samples = 64;
    const int y = height * 3 / 5;
    int bars[samples];
    for (int i = 0; i < samples; ++i) {
        // Takes the centre of each of 64 equal slices: width 640 gives 5, 15, 25 and so on.
        int x = static_cast<int>((2 * i + 1) * static_cast<int64_t>(width) / (2 * samples));
        uint32_t rgb = pixel(x, y);
        int r = static_cast<int>(rgb >> 16 & 0xFF), g = static_cast<int>(rgb >> 8 & 0xFF), b = static_cast<int>(rgb & 0xFF);
        bars[i] = -1;
        // Bar channels are 0 or 255, so with this tolerance a sample fits one bar at most; a
        // channel from 64 to 191 fits none.
        for (int bar = 0; bar < 8; ++bar) {
            // kBars holds blue, green, red.
            if (std::abs(r - kBars[bar][2]) < 64 && std::abs(g - kBars[bar][1]) < 64 && std::abs(b - kBars[bar][0]) < 64)
                bars[i] = bar;
        }
    }
    // A sample on a bar's edge may have blurred; the others must run through
    // the bars in order, each about an eighth of the width.
    int start = 0;
    // Looks for a recognised sample that differs from the one before it, wrapping round the line.
    // Starting at x = 0 could split a bar cut by the picture's edge: at width 640, frame 10 begins
    // with half a black bar, and start becomes 4.
    while (start < samples && (bars[start] < 0 || bars[start] == bars[(start + samples - 1) % samples]))
        ++start;
    if (start == samples)
        return fail("no bar edge along the line");
    int runs = 0, run = 0, current = bars[start], unknown = 0;
    for (int k = 0; k < samples; ++k) {
        int bar = bars[(start + k) % samples];
        if (bar < 0) {
            ++unknown;
            continue;
        }
        if (bar == current) {
            ++run;
            continue;
        }
        // Black (7) is followed by white (0), hence the wrap. A mirrored picture fails here.
        if (bar != (current + 1) % 8)
            return fail("bar " + std::to_string(bar) + " follows bar " + std::to_string(current));
        if (run < 6 || run > 9)
            return fail("bar " + std::to_string(current) + " is " + std::to_string(run) + " samples of 8 wide");
        ++runs;
        current = bar;
        run = 1;
    }
    // The last bar has no successor to close it in the loop, so its width is checked here and it
    // is added to runs below.
    if (run < 6 || run > 9)
        return fail("bar " + std::to_string(current) + " is " + std::to_string(run) + " samples of 8 wide");
    if (runs + 1 != 8)
        return fail(std::to_string(runs + 1) + " bars instead of 8");
    if (unknown > 8)
        return fail(std::to_string(unknown) + " of 64 samples are no bar's colour");
    return true;
}
