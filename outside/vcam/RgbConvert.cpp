/*
 * Rewrites a picture line by line as 24-bit DIB lines, copying 24-bit input whole and repacking
 * other input as four-byte pixels.
 */
#include "outside/vcam/RgbConvert.h"

#include <stddef.h>
#include <string.h>

#include "outside/x264codec/ColourConvert.h"

using ColourConvert::DibStride;

void ConvertToRgb24(const uint8_t* from, int fromBits, uint8_t* to, int width, int height)
{
    size_t fromStride = DibStride(width, fromBits);
    size_t toStride = DibStride(width, 24);
    for (int y = 0; y < height; ++y) {
        const uint8_t* in = from + static_cast<size_t>(y) * fromStride;
        uint8_t* out = to + static_cast<size_t>(y) * toStride;
        if (fromBits == 24) {
            memcpy(out, in, toStride);
            continue;
        }
        for (int x = 0; x < width; ++x) {
            out[x * 3] = in[x * 4];
            out[x * 3 + 1] = in[x * 4 + 1];
            out[x * 3 + 2] = in[x * 4 + 2];
        }
        // At width 3 the pixels take 9 bytes of a 12-byte line, so the last 3 are cleared.
        memset(out + static_cast<size_t>(width) * 3, 0, toStride - static_cast<size_t>(width) * 3);
    }
}
