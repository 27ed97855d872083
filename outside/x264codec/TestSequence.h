// The moving test picture of the codec's test and benchmark: a diagonal
// gradient that drifts, a bright square that travels across, vertical bars
// that scroll and fine texture, so that motion search, intra prediction and
// the rate control all have work. Bottom-up DIB rows of 16 (555), 24 or 32
// bits per pixel. No Windows header.
#pragma once

#include "outside/x264codec/ColourConvert.h"

#include <cmath>
#include <cstdint>
#include <vector>

inline std::vector<uint8_t> X264TestFrame(int width, int height, int bitCount, int frame)
{
    const size_t stride = ColourConvert::DibStride(width, bitCount);
    std::vector<uint8_t> bits(stride * size_t(height), 0);
    const int squareX = (frame * 7) % (width - width / 5);
    const int squareY = height / 3 + int(20 * std::sin(frame * 0.2));
    for (int line = 0; line < height; ++line) {
        int y = height - 1 - line;
        uint8_t* row = bits.data() + stride * size_t(line);
        for (int x = 0; x < width; ++x) {
            int r = (x + y + frame * 3) * 255 / (width + height) % 256;
            int g = ((x / 16 + frame / 2) % 8) * 30 + 20;
            int b = (y * 255) / height;
            // Grey texture: detail in the luma, as a camera's picture has it.
            int texture = (x * 13 + y * 7) % 9;
            r = (r * 7 / 8) + texture;
            g = (g * 7 / 8) + texture;
            b = (b * 7 / 8) + texture;
            if (x >= squareX && x < squareX + width / 5 && y >= squareY && y < squareY + height / 5)
                r = g = b = 240;
            if (bitCount == 16) {
                unsigned word = unsigned((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
                row[x * 2] = uint8_t(word);
                row[x * 2 + 1] = uint8_t(word >> 8);
            } else {
                uint8_t* p = row + x * (bitCount / 8);
                p[0] = uint8_t(b);
                p[1] = uint8_t(g);
                p[2] = uint8_t(r);
            }
        }
    }
    return bits;
}
