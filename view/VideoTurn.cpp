#include "view/VideoTurn.h"

#include <cstdlib>
#include <cstring>

uint32_t DibStride(int32_t width, int bitCount)
{
    if (width <= 0 || bitCount <= 0)
        return 0;
    return ((uint32_t(width) * uint32_t(bitCount) + 31u) / 32u) * 4u;
}

uint32_t FrameImageBytes(int32_t width, int32_t height, int bitCount, bool uncompressed, uint32_t sizeImage)
{
    if (sizeImage != 0)
        return sizeImage;
    if (!uncompressed || height == INT32_MIN)
        return 0;
    return DibStride(width, bitCount) * uint32_t(std::abs(height));
}

uint32_t FrameHeaderBytes(uint32_t headerSize, bool bitFields, int bitCount, uint32_t colorsUsed)
{
    uint32_t bytes = headerSize;
    if (bitFields && headerSize == 40)
        bytes += 12;
    uint32_t palette = colorsUsed;
    if (palette == 0 && bitCount >= 1 && bitCount <= 8)
        palette = 1u << bitCount;
    if (palette > 256)
        palette = 256;
    return bytes + 4 * palette;
}

bool TurnFrame(const uint8_t* source, int32_t width, int32_t height, int bitCount, int rotation,
               std::vector<uint8_t>* turned, int32_t* turnedWidth, int32_t* turnedHeight)
{
    if ((bitCount != 24 && bitCount != 32) || (rotation != 90 && rotation != 180 && rotation != 270))
        return false;
    if (width <= 0 || height == 0 || height == INT32_MIN || source == nullptr)
        return false;
    const bool topDown = height < 0;
    const int32_t w = width, h = std::abs(height);
    const size_t pixel = size_t(bitCount / 8);
    const bool quarter = rotation != 180;
    const int32_t ow = quarter ? h : w, oh = quarter ? w : h;
    const size_t inStride = DibStride(w, bitCount), outStride = DibStride(ow, bitCount);
    turned->resize(outStride * size_t(oh));

    // Rows of both pictures by their place on screen, top first.
    auto inRow = [&](int32_t y) { return source + inStride * size_t(topDown ? y : h - 1 - y); };
    auto outRow = [&](int32_t y) { return turned->data() + outStride * size_t(topDown ? y : oh - 1 - y); };

    // Blocks of rows and columns keep both sides' lines in the cache.
    const int32_t block = 32;
    for (int32_t by = 0; by < oh; by += block) {
        for (int32_t bx = 0; bx < ow; bx += block) {
            int32_t yEnd = by + block < oh ? by + block : oh;
            int32_t xEnd = bx + block < ow ? bx + block : ow;
            for (int32_t Y = by; Y < yEnd; ++Y) {
                uint8_t* out = outRow(Y) + size_t(bx) * pixel;
                for (int32_t X = bx; X < xEnd; ++X, out += pixel) {
                    int32_t x, y;
                    if (rotation == 90) {
                        x = Y;
                        y = h - 1 - X;
                    } else if (rotation == 270) {
                        x = w - 1 - Y;
                        y = X;
                    } else {
                        x = w - 1 - X;
                        y = h - 1 - Y;
                    }
                    std::memcpy(out, inRow(y) + size_t(x) * pixel, pixel);
                }
            }
        }
    }
    *turnedWidth = ow;
    *turnedHeight = topDown ? -oh : oh;
    return true;
}

TurnPlacement PlaceTurnedPicture(int rotation, int32_t W, int32_t H, int32_t frameWidth, int32_t frameHeight)
{
    if ((rotation != 90 && rotation != 270) || frameWidth <= 0 || frameHeight == 0)
        return TurnPlacement{0, 0, W, H};
    double aspect = double(frameWidth) / double(std::abs(frameHeight));
    int32_t across = static_cast<int32_t>(double(W) / aspect);
    if (rotation == 90) {
        int32_t right = W / 2 + across / 2;
        return TurnPlacement{right - across, 0, across, W};
    }
    return TurnPlacement{W / 2 - across / 2, H - W, across, W};
}
