/*
 * Works out the byte sizes of a DIB frame's header and pixels, rotates the pixels, and places the
 * rotated picture in a client area. TurnFrame checks its arguments, sizes the output buffer and
 * hands the copying to Turn, instantiated for 3 or 4 bytes per pixel. Both take row lengths from
 * DibStride, so buffer size and addressing agree. Nothing is kept between calls.
 */
#include "view/VideoTurn.h"

#include <cstdlib>
#include <cstring>

uint32_t DibStride(int32_t width, int bitCount)
{
    if (width <= 0 || bitCount <= 0)
        return 0;
    // Rounds the bits up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32
    // = 4 words, so 16 bytes, one of them padding.
    return ((uint32_t(width) * uint32_t(bitCount) + 31u) / 32u) * 4u;
}

uint32_t FrameImageBytes(int32_t width, int32_t height, int bitCount, bool uncompressed, uint32_t sizeImage)
{
    if (sizeImage != 0)
        return sizeImage;
    // INT32_MIN has no positive counterpart, so std::abs could not give its height.
    if (!uncompressed || height == INT32_MIN)
        return 0;
    return DibStride(width, bitCount) * uint32_t(std::abs(height));
}

uint32_t FrameHeaderBytes(uint32_t headerSize, bool bitFields, int bitCount, uint32_t colorsUsed)
{
    uint32_t bytes = headerSize;
    // Three 4-byte masks follow a 40-byte header; larger headers hold them within their own size.
    if (bitFields && headerSize == 40)
        bytes += 12;
    uint32_t palette = colorsUsed;
    if (palette == 0 && bitCount >= 1 && bitCount <= 8)
        palette = 1u << bitCount;
    if (palette > 256)
        palette = 256;
    return bytes + 4 * palette;
}

namespace {

// Copies count pixels of Pixel bytes, the source stepping by step bytes.
template <size_t Pixel>
void CopyRun(uint8_t* out, const uint8_t* in, ptrdiff_t step, int32_t count)
{
    for (int32_t i = 0; i < count; ++i, out += Pixel, in += step)
        std::memcpy(out, in, Pixel);
}

// Output runs are contiguous, while the input is walked along a column for a quarter turn and
// backwards along a row for 180. With w = 3, h = 2 and 90 degrees, output (0, 0) reads input (0,
// 1), the bottom left, and output (1, 0) reads (0, 0).
template <size_t Pixel>
void Turn(const uint8_t* source, int32_t w, int32_t h, bool topDown, int rotation, uint8_t* target)
{
    const bool quarter = rotation != 180;
    const int32_t ow = quarter ? h : w, oh = quarter ? w : h;
    const ptrdiff_t inStride = ptrdiff_t(DibStride(w, int(Pixel * 8)));
    const ptrdiff_t outStride = ptrdiff_t(DibStride(ow, int(Pixel * 8)));
    // Rows by their place on screen, top first; a step to the next row down.
    const uint8_t* inTop = topDown ? source : source + inStride * (h - 1);
    const ptrdiff_t inDown = topDown ? inStride : -inStride;
    uint8_t* outTop = topDown ? target : target + outStride * (oh - 1);
    const ptrdiff_t outDown = topDown ? outStride : -outStride;
    const ptrdiff_t pixel = ptrdiff_t(Pixel);

    // Blocks of output rows and columns keep both pictures' lines in the cache.
    const int32_t block = 32;
    for (int32_t by = 0; by < oh; by += block) {
        const int32_t yEnd = by + block < oh ? by + block : oh;
        for (int32_t bx = 0; bx < ow; bx += block) {
            // The last block is cut short: ow = 100 gives runs of 32, 32, 32 and 4.
            const int32_t count = (bx + block < ow ? bx + block : ow) - bx;
            for (int32_t Y = by; Y < yEnd; ++Y) {
                uint8_t* out = outTop + outDown * Y + pixel * bx;
                if (rotation == 90)  // output (X, Y) shows input (Y, h - 1 - X)
                    CopyRun<Pixel>(out, inTop + inDown * (h - 1 - bx) + pixel * Y, -inDown, count);
                else if (rotation == 270)  // input (w - 1 - Y, X)
                    CopyRun<Pixel>(out, inTop + inDown * bx + pixel * (w - 1 - Y), inDown, count);
                else  // input (w - 1 - X, h - 1 - Y)
                    CopyRun<Pixel>(out, inTop + inDown * (h - 1 - Y) + pixel * (w - 1 - bx), -pixel, count);
            }
        }
    }
}

}  // namespace

bool TurnFrame(const uint8_t* source, int32_t width, int32_t height, int bitCount, int rotation,
               std::vector<uint8_t>* turned, int32_t* turnedWidth, int32_t* turnedHeight)
{
    if ((bitCount != 24 && bitCount != 32) || (rotation != 90 && rotation != 180 && rotation != 270))
        return false;
    if (width <= 0 || height == 0 || height == INT32_MIN || source == nullptr)
        return false;
    const bool topDown = height < 0;
    const int32_t w = width, h = std::abs(height);
    const bool quarter = rotation != 180;
    const int32_t ow = quarter ? h : w, oh = quarter ? w : h;
    // source must not point into *turned, as resizing may move the buffer. The copy skips row
    // padding, so a reused buffer can keep old bytes there.
    turned->resize(size_t(DibStride(ow, bitCount)) * size_t(oh));
    if (bitCount == 24)
        Turn<3>(source, w, h, topDown, rotation, turned->data());
    else
        Turn<4>(source, w, h, topDown, rotation, turned->data());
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
    // For W = H = 400 and a 640 x 480 frame, across is 300 and both turns give left 50, top 0.
    // With H = 420 the 90-degree picture stays at top 0, while the 270-degree one moves to top 20,
    // against the bottom edge.
    if (rotation == 90) {
        int32_t right = W / 2 + across / 2;
        return TurnPlacement{right - across, 0, across, W};
    }
    return TurnPlacement{W / 2 - across / 2, H - W, across, W};
}
