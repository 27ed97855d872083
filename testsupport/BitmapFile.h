// The pixels of a bitmap file (24 or 32 bits a pixel, either row order), as
// 0xRRGGBB values with y from the top: what tests read back from saved
// snapshots, faxed pictures and screen captures.
#pragma once

#include "testsupport/TestFolders.h"

#include <string>
#include <vector>

namespace testsupport {

struct Picture
{
    int width = 0, height = 0;
    std::vector<unsigned> pixels;
    unsigned At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// An empty picture when the file is no such bitmap.
inline Picture ReadPicture(const std::wstring& path)
{
    Picture picture;
    const std::string bytes = ReadBytes(path);
    if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M')
        return picture;
    auto u32 = [&bytes](size_t at) {
        return static_cast<unsigned>(static_cast<unsigned char>(bytes[at])) |
               static_cast<unsigned>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
               static_cast<unsigned>(static_cast<unsigned char>(bytes[at + 2])) << 16 |
               static_cast<unsigned>(static_cast<unsigned char>(bytes[at + 3])) << 24;
    };
    const unsigned offset = u32(10);
    const int width = static_cast<int>(u32(18));
    const int rawHeight = static_cast<int>(u32(22));
    const int height = rawHeight < 0 ? -rawHeight : rawHeight;
    const int bits = static_cast<unsigned char>(bytes[28]);
    const size_t pixelBytes = static_cast<size_t>(bits / 8);
    const size_t stride = static_cast<size_t>((width * bits + 31) / 32 * 4);
    if ((bits != 24 && bits != 32) || width <= 0 || height <= 0 ||
        bytes.size() < offset + stride * static_cast<size_t>(height))
        return picture;
    picture.width = width;
    picture.height = height;
    picture.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        const size_t row = offset + stride * static_cast<size_t>(rawHeight < 0 ? y : height - 1 - y);
        for (int x = 0; x < width; ++x) {
            const size_t at = row + static_cast<size_t>(x) * pixelBytes;
            picture.pixels[static_cast<size_t>(y) * width + x] =
                static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8 |
                static_cast<unsigned>(static_cast<unsigned char>(bytes[at + 2])) << 16;
        }
    }
    return picture;
}

}  // namespace testsupport
