#include "outside/vcam/TestPattern.h"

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
    if (x < 0 || x >= width || yFromTop < 0 || yFromTop >= height)
        return;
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
    int shift = static_cast<int>((static_cast<uint64_t>(frame) * kBarStep) % static_cast<uint64_t>(width));
    uint8_t* firstLine = bits + static_cast<size_t>(height - 1) * stride;
    for (int x = 0; x < width; ++x) {
        int bar = ((x - shift + width) % width) / barWidth;
        const uint8_t* colour = kBars[bar % 8];
        firstLine[x * 3] = colour[0];
        firstLine[x * 3 + 1] = colour[1];
        firstLine[x * 3 + 2] = colour[2];
    }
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
