#include "outside/x264codec/ColourConvert.h"
#include "outside/x264codec/ColourFormulas.h"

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
// range (and of 5-bit channels at 16 bpp), for every input depth. Each
// direction is within 2 of the formulas (MatchesTheFormulasOnNoise); the
// fixed-point blue gain of the SIMD rows (2.0 for 2.018) makes saturated
// blue the worst case of the round trip, 4 below.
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
            const int tolerance = bitCount == 16 ? 10 : 4;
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

uint32_t g_noise = 2463534242u;

uint8_t Noise()
{
    g_noise ^= g_noise << 13;
    g_noise ^= g_noise >> 17;
    g_noise ^= g_noise << 5;
    return uint8_t(g_noise >> 11);
}

struct SizeCase
{
    int width, height, bitCount;
    bool bottomUp;
};

// Widths below, at and past the SIMD steps (8, 16, 32 pixels) and their
// remainders; a camera frame; both row orders; every input depth.
const SizeCase kSizeCases[] = {
    { 2, 2, 24, true }, { 6, 4, 32, false }, { 14, 6, 16, true }, { 34, 18, 24, false }, { 66, 10, 32, true },
    { 98, 8, 16, false }, { 640, 480, 24, true }, { 640, 480, 32, true }, { 176, 144, 16, true },
};

int MaxDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    int most = 0;
    for (size_t i = 0; i < a.size(); ++i)
        most = std::max(most, std::abs(int(a[i]) - int(b[i])));
    return most;
}

// Camera noise (every value, every neighbour unlike) through both directions:
// the fast conversions agree with the formulas to within one step of rounding
// for luma and two for chroma and RGB, and write the same bytes of the rows.
TEST(ColourConvert, MatchesTheFormulasOnNoise)
{
    for (const SizeCase& c : kSizeCases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " " << c.bitCount << " bpp"
                                        << (c.bottomUp ? " bottom-up" : " top-down"));
        Image in(c.width, c.height, c.bitCount);
        for (uint8_t& byte : in.bits)
            byte = Noise();
        Yuv fast(c.width, c.height), slow(c.width, c.height);
        ColourConvert::RgbToI420(in.bits.data(), c.width, c.height, c.bitCount, c.bottomUp, fast.Planes());
        ColourFormulas::RgbToI420(in.bits.data(), c.width, c.height, c.bitCount, c.bottomUp, slow.Planes());
        EXPECT_LE(MaxDifference(fast.y, slow.y), 1);
        EXPECT_LE(MaxDifference(fast.u, slow.u), 2);
        EXPECT_LE(MaxDifference(fast.v, slow.v), 2);

        // Back to RGB from noisy planes; the padding bytes are the caller's.
        const int outBits = c.bitCount == 16 ? 24 : c.bitCount;
        for (uint8_t& byte : fast.y)
            byte = Noise();
        for (uint8_t& byte : fast.u)
            byte = Noise();
        for (uint8_t& byte : fast.v)
            byte = Noise();
        Image mine(c.width - 1, c.height, outBits), theirs(c.width - 1, c.height, outBits);
        std::fill(mine.bits.begin(), mine.bits.end(), 0xCD);
        std::fill(theirs.bits.begin(), theirs.bits.end(), 0xCD);
        ColourConvert::I420ToRgb(fast.ConstPlanes(), c.width - 1, c.height, mine.bits.data(), outBits, c.bottomUp);
        ColourFormulas::I420ToRgb(fast.ConstPlanes(), c.width - 1, c.height, theirs.bits.data(), outBits, c.bottomUp);
        EXPECT_LE(MaxDifference(mine.bits, theirs.bits), 2);
        const size_t stride = ColourConvert::DibStride(c.width - 1, outBits);
        const size_t used = size_t(c.width - 1) * size_t(outBits / 8);
        for (int line = 0; line < c.height; ++line) {
            const uint8_t* row = mine.Row(line);
            for (size_t i = used; i < stride; ++i)
                ASSERT_EQ(0xCD, row[i]) << "padding of row " << line;
            for (size_t i = 3; outBits == 32 && i < used; i += 4)
                ASSERT_EQ(0, row[i]) << "fourth byte of row " << line;
        }
    }
}
}
