#include "outside/x264codec/ColourConvert.h"

#include "libyuv/convert.h"
#include "libyuv/convert_argb.h"
#include "libyuv/convert_from.h"

#include <vector>

// libyuv's names count channels from the lowest byte up as little-endian
// words: its RGB24 is the DIB's B,G,R; ARGB the B,G,R,X of 32-bit rows;
// ARGB1555 the X1R5G5B5 word. A negative height walks the RGB rows from the
// last, which is how a bottom-up DIB is read and written. Its BT.601 matrix is
// the studio range of the engine.
namespace ColourConvert
{
void RgbToI420(const uint8_t* rgb, int width, int height, int bitCount, bool bottomUp, const CPlanes& out)
{
    const int stride = int(DibStride(width, bitCount));
    const int rows = bottomUp ? -height : height;
    switch (bitCount) {
    case 16:
        libyuv::ARGB1555ToI420(rgb, stride, out.y, out.strideY, out.u, out.strideUV, out.v, out.strideUV, width, rows);
        break;
    case 24:
        libyuv::RGB24ToI420(rgb, stride, out.y, out.strideY, out.u, out.strideUV, out.v, out.strideUV, width, rows);
        break;
    default:
        libyuv::ARGBToI420(rgb, stride, out.y, out.strideY, out.u, out.strideUV, out.v, out.strideUV, width, rows);
        break;
    }
}

void I420ToRgb(const CConstPlanes& in, int width, int height, uint8_t* rgb, int bitCount, bool bottomUp)
{
    const int stride = int(DibStride(width, bitCount));
    const int rows = bottomUp ? -height : height;
    if (bitCount == 24) {
        libyuv::I420ToRGB24(in.y, in.strideY, in.u, in.strideUV, in.v, in.strideUV, rgb, stride, width, rows);
        return;
    }
    // The fourth byte is written as 0: one row of zeros serves as the alpha
    // plane of every row (stride 0).
    std::vector<uint8_t> zeros(size_t(width > 0 ? width : 1), 0);
    libyuv::I420AlphaToARGB(in.y, in.strideY, in.u, in.strideUV, in.v, in.strideUV, zeros.data(), 0, rgb, stride,
                            width, rows, 0);
}
}
