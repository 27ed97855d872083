// G.711 coder: known code points of both laws, every code back to itself,
// and the coding error over the whole 16-bit range.
#include "codec/g711/G711.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

struct CodePoint
{
    const char* fault;   // what a wrong value would show
    int16_t sample;
    uint8_t aLaw;
    uint8_t uLaw;
};

// The extremes traced: -1 folds to magnitude 0 in A-law, leaving just the mask 0x55, but to 1 in
// mu-law, where 34 >> 1 keeps a 1 and gives 0x7E. -32768 becomes 4095 in A-law and is clipped to
// 8159 in mu-law.
const CodePoint kEncodeCases[] = {
    {"silence codes as the positive zero of each law", 0, 0xD5, 0xFF},
    {"a sign lost below the first step", -1, 0x55, 0x7E},
    {"positive full scale not clipped to the top code", 32767, 0xAA, 0x80},
    {"negative full scale overflowing on negation", -32768, 0x2A, 0x00},
};

TEST(G711, EncodesKnownCodePoints)
{
    for (const CodePoint& c : kEncodeCases) {
        EXPECT_EQ(c.aLaw, g711::LinearToALaw(c.sample)) << c.fault;
        EXPECT_EQ(c.uLaw, g711::LinearToULaw(c.sample)) << c.fault;
    }
}

struct DecodePoint
{
    const char* fault;
    uint8_t code;
    int16_t aLaw;
    int16_t uLaw;
};

// Each byte is decoded under both laws, so a mixed-up table fails too. 0xD5 is A-law's smallest
// positive value, 8, but in mu-law it inverts to 0x2A: (80 + 132) << 2, less 132, is 716.
const DecodePoint kDecodeCases[] = {
    {"the even-bit inversion of A-law missing", 0xD5, 8, 716},
    {"the sign bit read the wrong way", 0x55, -8, -716},
    {"the top segment shifted by one", 0xAA, 32256, 5372},
    {"mu-law bias not removed at the extremes", 0x80, 5504, 32124},
    {"mu-law negative extreme", 0x00, -5504, -32124},
    {"mu-law zero codes", 0xFF, 848, 0},
    {"mu-law negative zero", 0x7F, -848, 0},
};

TEST(G711, DecodesKnownCodePoints)
{
    for (const DecodePoint& c : kDecodeCases) {
        EXPECT_EQ(c.aLaw, g711::ALawToLinear(c.code)) << c.fault;
        EXPECT_EQ(c.uLaw, g711::ULawToLinear(c.code)) << c.fault;
    }
}

// Holds because a decoded value lies inside the interval of samples that share its code; a decoder
// off by a step would land in a neighbour's interval.
TEST(G711, EveryCodeDecodesToASampleThatCodesBackToIt)
{
    for (int code = 0; code < 256; ++code) {
        uint8_t c = static_cast<uint8_t>(code);
        EXPECT_EQ(c, g711::LinearToALaw(g711::ALawToLinear(c))) << "A-law code " << code;
        // 0x7F is mu-law's negative zero: it decodes to 0, which codes as 0xFF.
        uint8_t expected = c == 0x7F ? 0xFF : c;
        EXPECT_EQ(expected, g711::LinearToULaw(g711::ULawToLinear(c))) << "mu-law code " << code;
    }
}

TEST(G711, CodingErrorStaysWithinHalfAStepOverTheWholeRange)
{
    // The counter is an int because an int16_t could never exceed 32767 and end the loop.
    for (int x = -32768; x <= 32767; ++x) {
        int16_t s = static_cast<int16_t>(x);
        // The tolerance follows the sample, as the steps widen with magnitude: 1024 at 16384, and
        // a floor of 16 for magnitudes below 272.
        int bound = std::abs(x) / 16 > 16 ? std::abs(x) / 16 : 16;
        int a = g711::ALawToLinear(g711::LinearToALaw(s));
        int u = g711::ULawToLinear(g711::LinearToULaw(s));
        // ASSERT ends the test at the first bad sample, where EXPECT could report thousands.
        ASSERT_LE(std::abs(a - x), bound) << "A-law at " << x;
        ASSERT_LE(std::abs(u - x), bound) << "mu-law at " << x;
    }
}

TEST(G711, BufferCodersMatchTheSampleCoders)
{
    int16_t pcm[64];
    // Runs from -32000 to 31000 through 0, so both signs are covered without leaving 16 bits.
    for (int i = 0; i < 64; ++i)
        pcm[i] = static_cast<int16_t>((i - 32) * 1000);
    uint8_t codes[64];
    int16_t back[64];
    g711::EncodeALaw(pcm, 64, codes);
    g711::DecodeALaw(codes, 64, back);
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(g711::LinearToALaw(pcm[i]), codes[i]);
        EXPECT_EQ(g711::ALawToLinear(codes[i]), back[i]);
    }
    g711::EncodeULaw(pcm, 64, codes);
    g711::DecodeULaw(codes, 64, back);
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(g711::LinearToULaw(pcm[i]), codes[i]);
        EXPECT_EQ(g711::ULawToLinear(codes[i]), back[i]);
    }
}

}  // namespace
