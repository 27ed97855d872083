// Conversions between bottom-up or top-down RGB DIB rows and I420 planes
// (BT.601, studio range), the formats of the VfW callers and of the H.264
// engine. Pure core.
#pragma once

#include <cstddef>
#include <cstdint>

struct CPlanes
{
    uint8_t* y;
    uint8_t* u;
    uint8_t* v;
    int strideY;
    int strideUV;
};

struct CConstPlanes
{
    const uint8_t* y;
    const uint8_t* u;
    const uint8_t* v;
    int strideY;
    int strideUV;
};

namespace ColourConvert
{
// Bytes per DIB row: rows are padded to 4 bytes.
inline size_t DibStride(int width, int bitCount)
{
    return ((size_t(width) * size_t(bitCount) + 31) / 32) * 4;
}

// Bytes of one packed I420 picture (Y, then U, then V, no padding); even sizes.
inline size_t I420Size(int width, int height)
{
    return size_t(width) * size_t(height) * 3 / 2;
}

// The planes of a packed I420 picture held in `buffer` (I420Size bytes).
inline CPlanes I420Planes(uint8_t* buffer, int width, int height)
{
    const size_t luma = size_t(width) * size_t(height);
    return { buffer, buffer + luma, buffer + luma + luma / 4, width, width / 2 };
}

inline CConstPlanes ConstPlanes(const CPlanes& planes)
{
    return { planes.y, planes.u, planes.v, planes.strideY, planes.strideUV };
}

// bitCount 16 (X1R5G5B5), 24 (B,G,R) or 32 (B,G,R,X); width and height even.
// bottomUp: the first row in memory is the picture's last.
void RgbToI420(const uint8_t* rgb, int width, int height, int bitCount, bool bottomUp, const CPlanes& out);

// bitCount 24 or 32 (the fourth byte is written as 0). Odd sizes allowed.
void I420ToRgb(const CConstPlanes& in, int width, int height, uint8_t* rgb, int bitCount, bool bottomUp);
}
