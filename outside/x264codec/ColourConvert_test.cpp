#include "outside/x264codec/ColourConvert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace
{
struct Image
{
    int width, height, bitCount;
    std::vector<uint8_t> bits;
    Image(int w, int h, int bpp)
        : width(w), height(h), bitCount(bpp), bits(ColourConvert::DibStride(w, bpp) * size_t(h), 0)
    {
    }
    uint8_t* Row(int line) { return bits.data() + ColourConvert::DibStride(width, bitCount) * size_t(line); }
    void Set(int x, int line, int r, int g, int b)
    {
        uint8_t* row = Row(line);
        if (bitCount == 16) {
            unsigned word = unsigned((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
            row[x * 2] = uint8_t(word);
            row[x * 2 + 1] = uint8_t(word >> 8);
            return;
        }
        uint8_t* p = row + x * (bitCount / 8);
        p[0] = uint8_t(b);
        p[1] = uint8_t(g);
        p[2] = uint8_t(r);
    }
};

struct Yuv
{
    std::vector<uint8_t> y, u, v;
    int width, height;
    Yuv(int w, int h) : y(size_t(w) * h), u(size_t(w / 2) * (h / 2)), v(size_t(w / 2) * (h / 2)), width(w), height(h) {}
    CPlanes Planes() { return { y.data(), u.data(), v.data(), width, width / 2 }; }
    CConstPlanes ConstPlanes() const { return { y.data(), u.data(), v.data(), width, width / 2 }; }
};

TEST(ColourConvert, DibRowsArePaddedToFourBytes)
{
    struct Case
    {
        int width, bitCount;
        size_t stride;
    } cases[] = { { 1, 24, 4 }, { 3, 24, 12 }, { 2, 16, 4 }, { 3, 16, 8 }, { 5, 32, 20 }, { 640, 24, 1920 } };
    for (const Case& c : cases)
        EXPECT_EQ(c.stride, ColourConvert::DibStride(c.width, c.bitCount)) << c.width << "x" << c.bitCount;
}

// Flat colours survive RGB -> I420 -> RGB within the rounding of the studio
// range (and of 5-bit channels at 16 bpp), for every input depth.
TEST(ColourConvert, FlatColoursRoundTrip)
{
    const int colours[][3] = { { 0, 0, 0 }, { 255, 255, 255 }, { 255, 0, 0 }, { 0, 255, 0 }, { 0, 0, 255 }, { 128, 128, 128 }, { 200, 100, 40 } };
    for (int bitCount : { 16, 24, 32 }) {
        for (const auto& c : colours) {
            Image in(6, 4, bitCount);
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 6; ++x)
                    in.Set(x, y, c[0], c[1], c[2]);
            Yuv yuv(6, 4);
            ColourConvert::RgbToI420(in.bits.data(), 6, 4, bitCount, true, yuv.Planes());
            Image out(6, 4, 32);
            ColourConvert::I420ToRgb(yuv.ConstPlanes(), 6, 4, out.bits.data(), 32, true);
            const int tolerance = bitCount == 16 ? 10 : 3;
            for (int y = 0; y < 4; ++y) {
                for (int x = 0; x < 6; ++x) {
                    const uint8_t* p = out.Row(y) + x * 4;
                    EXPECT_NEAR(c[2], p[0], tolerance) << bitCount << " bpp, blue of " << c[0] << "," << c[1] << "," << c[2];
                    EXPECT_NEAR(c[1], p[1], tolerance) << bitCount << " bpp, green";
                    EXPECT_NEAR(c[0], p[2], tolerance) << bitCount << " bpp, red";
                    EXPECT_EQ(0, p[3]);
                }
            }
        }
    }
}

// The last DIB row of a bottom-up picture is its top: it becomes the first
// luma row, and comes back as the last DIB row.
TEST(ColourConvert, BottomUpRowsKeepTheirPlace)
{
    Image in(4, 4, 24);
    for (int x = 0; x < 4; ++x) {
        for (int y = 0; y < 2; ++y)
            in.Set(x, y, 0, 0, 0);        // bottom half black
        for (int y = 2; y < 4; ++y)
            in.Set(x, y, 255, 255, 255);  // top half white
    }
    Yuv yuv(4, 4);
    ColourConvert::RgbToI420(in.bits.data(), 4, 4, 24, true, yuv.Planes());
    EXPECT_EQ(235, yuv.y[0]);
    EXPECT_EQ(16, yuv.y[3 * 4]);

    for (bool bottomUp : { true, false }) {
        Image out(4, 4, 24);
        ColourConvert::I420ToRgb(yuv.ConstPlanes(), 4, 4, out.bits.data(), 24, bottomUp);
        int topLine = bottomUp ? 3 : 0;
        EXPECT_EQ(255, out.Row(topLine)[0]) << "bottomUp " << bottomUp;
        EXPECT_EQ(0, out.Row(3 - topLine)[0]) << "bottomUp " << bottomUp;
    }
}

// 24-bit rows of odd width end in padding that belongs to the caller.
TEST(ColourConvert, RowPaddingIsNotWritten)
{
    Yuv yuv(4, 2);
    std::fill(yuv.y.begin(), yuv.y.end(), 128);
    std::fill(yuv.u.begin(), yuv.u.end(), 128);
    std::fill(yuv.v.begin(), yuv.v.end(), 128);
    Image out(3, 2, 24);
    std::fill(out.bits.begin(), out.bits.end(), 0xCD);
    ColourConvert::I420ToRgb(yuv.ConstPlanes(), 3, 2, out.bits.data(), 24, true);
    for (int line = 0; line < 2; ++line) {
        EXPECT_EQ(0xCD, out.Row(line)[9]);
        EXPECT_EQ(0xCD, out.Row(line)[11]);
        EXPECT_NE(0xCD, out.Row(line)[8]);
    }
}
}
