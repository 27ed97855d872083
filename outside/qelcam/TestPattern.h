// The synthetic picture of the camera stand-in: moving vertical bars and the
// frame number as 16 black or white blocks along the top edge, large enough
// to survive lossy coding, so a test or benchmark can tell which frame a
// decoded picture shows and frozen frames are detectable.
//
// Pure code: no Windows header.
#pragma once

#include <stdint.h>

// 24-bit bottom-up rows of width pixels padded to 4 bytes.
inline int TestPatternStride(int width, int bitCount)
{
    return ((width * bitCount / 8) + 3) & ~3;
}

inline void DrawTestPattern(uint8_t* bits, int width, int height, uint32_t frame)
{
    const int stride = TestPatternStride(width, 24);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = bits + static_cast<int64_t>(y) * stride;
        for (int x = 0; x < width; ++x) {
            int bar = ((x + static_cast<int>(frame * 4)) / 32) % 4;
            row[x * 3 + 0] = static_cast<uint8_t>(bar == 0 ? 200 : 40);
            row[x * 3 + 1] = static_cast<uint8_t>(bar == 1 ? 200 : 60);
            row[x * 3 + 2] = static_cast<uint8_t>(bar == 2 ? 200 : 80);
        }
    }
    const int block = width / 16;
    if (block < 2 || height < block)
        return;
    for (int b = 0; b < 16; ++b) {
        uint8_t value = (frame >> b) & 1 ? 255 : 0;
        for (int y = height - block; y < height; ++y) {
            uint8_t* row = bits + static_cast<int64_t>(y) * stride;
            for (int x = b * block; x < (b + 1) * block; ++x)
                row[x * 3] = row[x * 3 + 1] = row[x * 3 + 2] = value;
        }
    }
}

// The low 16 bits of the frame number of a picture in 24 or 32 bits
// (bottom-up); -1 when the picture is too small to carry it.
inline int ReadTestPatternFrame(const uint8_t* bits, int width, int height, int bitCount)
{
    const int block = width / 16;
    if (block < 2 || height < block || (bitCount != 24 && bitCount != 32))
        return -1;
    const int stride = TestPatternStride(width, bitCount);
    const int pixel = bitCount / 8;
    const int y = height - block / 2 - 1;
    int number = 0;
    for (int b = 0; b < 16; ++b) {
        const uint8_t* p = bits + static_cast<int64_t>(y) * stride + (b * block + block / 2) * pixel;
        if ((p[0] + p[1] + p[2]) / 3 > 128)
            number |= 1 << b;
    }
    return number;
}
