// The straightforward per-pixel conversions between DIB rows and I420,
// written from the BT.601 studio-range formulas: the oracle of the fast
// conversions in the tests, and their slow peer in the codec benchmark.
#pragma once

#include "outside/x264codec/ColourConvert.h"

namespace ColourFormulas
{
// A plain cast would wrap: luma 255 with neutral chroma gives (298 * 239 + 128) >> 8 = 278, which
// would become 22 instead of 255.
inline uint8_t Clip(int value)
{
    return uint8_t(value < 0 ? 0 : value > 255 ? 255 : value);
}

inline void ReadPixel(const uint8_t* row, int x, int bitCount, int& r, int& g, int& b)
{
    if (bitCount == 16) {
        unsigned word = row[x * 2] | (row[x * 2 + 1] << 8);
        unsigned b5 = word & 0x1F, g5 = (word >> 5) & 0x1F, r5 = (word >> 10) & 0x1F;
        // The top three bits are repeated at the bottom so that five bits span the full byte
        // range: 31 becomes 248 | 7 = 255, and 0 stays 0.
        b = int((b5 << 3) | (b5 >> 2));
        g = int((g5 << 3) | (g5 >> 2));
        r = int((r5 << 3) | (r5 >> 2));
        return;
    }
    const uint8_t* p = row + x * (bitCount / 8);
    b = p[0];
    g = p[1];
    r = p[2];
}

// Works on 2x2 blocks, one chroma pair per block, so width and height must be even; an odd size
// would read and write past the last column or row.
inline void RgbToI420(const uint8_t* rgb, int width, int height, int bitCount, bool bottomUp, const CPlanes& out)
{
    const size_t stride = ColourConvert::DibStride(width, bitCount);
    for (int y = 0; y < height; y += 2) {
        const uint8_t* rows[2];
        // For a bottom-up picture of height 4, the first block takes memory rows 3 and 2.
        for (int i = 0; i < 2; ++i)
            rows[i] = rgb + size_t(bottomUp ? height - 1 - (y + i) : y + i) * stride;
        uint8_t* outY[2] = { out.y + size_t(y) * out.strideY, out.y + size_t(y + 1) * out.strideY };
        for (int x = 0; x < width; x += 2) {
            int sumR = 0, sumG = 0, sumB = 0;
            for (int i = 0; i < 2; ++i) {
                for (int j = 0; j < 2; ++j) {
                    int r, g, b;
                    ReadPixel(rows[i], x + j, bitCount, r, g, b);
                    // Needs no clipping: black gives 16 and white gives (220 * 255 + 128) >> 8 =
                    // 219, plus 16 = 235.
                    outY[i][x + j] = uint8_t(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
                    sumR += r;
                    sumG += g;
                    sumB += b;
                }
            }
            int r = (sumR + 2) / 4, g = (sumG + 2) / 4, b = (sumB + 2) / 4;
            // The weights of each chroma formula sum to zero, so any grey gives exactly 128. Sums
            // may be negative, and the shift then has to round down, as an arithmetic shift does.
            out.u[size_t(y / 2) * out.strideUV + x / 2] = uint8_t(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128);
            out.v[size_t(y / 2) * out.strideUV + x / 2] = uint8_t(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128);
        }
    }
}

// Odd sizes work here: each chroma sample is repeated over its 2x2 pixels without interpolation,
// and a last odd column or row reads sample x / 2 or y / 2, which the planes must hold. Row
// padding is left untouched.
inline void I420ToRgb(const CConstPlanes& in, int width, int height, uint8_t* rgb, int bitCount, bool bottomUp)
{
    const size_t stride = ColourConvert::DibStride(width, bitCount);
    const int bytes = bitCount / 8;
    for (int y = 0; y < height; ++y) {
        uint8_t* row = rgb + size_t(bottomUp ? height - 1 - y : y) * stride;
        for (int x = 0; x < width; ++x) {
            // 298 / 256 stretches studio luma to full range: 16 gives 0, and 235 gives (298 * 219
            // + 128) >> 8 = 255.
            int c = 298 * (in.y[size_t(y) * in.strideY + x] - 16);
            int d = in.u[size_t(y / 2) * in.strideUV + x / 2] - 128;
            int e = in.v[size_t(y / 2) * in.strideUV + x / 2] - 128;
            uint8_t* p = row + x * bytes;
            p[0] = Clip((c + 516 * d + 128) >> 8);
            p[1] = Clip((c - 100 * d - 208 * e + 128) >> 8);
            p[2] = Clip((c + 409 * e + 128) >> 8);
            if (bytes == 4)
                p[3] = 0;
        }
    }
}
}
