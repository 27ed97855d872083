/*
 * Converts between 16-bit PCM samples and the one-byte codes of both laws. Encoding computes each
 * code: the sample is scaled down, its sign goes into an XOR mask, and the segment found for the
 * magnitude decides which four bits are kept. Decoding only indexes one of two constant tables. No
 * state changes after compilation, so calls may run on several threads at once.
 */
#include "codec/g711/G711.h"

#include <array>

namespace g711 {

namespace {

// Segment ends of the magnitudes the laws see (13-bit A-law, 14-bit mu-law).
constexpr int kALawSegmentEnd[8] = {0x1F, 0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF};
constexpr int kULawSegmentEnd[8] = {0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF, 0x1FFF};
constexpr int kULawBias = 0x84;
constexpr int kULawClip = 8159;

constexpr int Segment(int magnitude, const int (&ends)[8])
{
    for (int i = 0; i < 8; ++i)
        if (magnitude <= ends[i])
            return i;
    return 8;
}

constexpr int16_t DecodeALawCode(uint8_t code)
{
    int value = code ^ 0x55;
    int t = (value & 0x0F) << 4;
    int segment = (value & 0x70) >> 4;
    // The 8 puts the result in the middle of its step. Segments 0 and 1 share a step of 16; from
    // segment 1 up, the 0x100 restores the leading bit that the code leaves out.
    if (segment == 0) {
        t += 8;
    } else {
        t += 0x108;
        t <<= segment - 1;
    }
    return static_cast<int16_t>((value & 0x80) ? t : -t);
}

constexpr int16_t DecodeULawCode(uint8_t code)
{
    int value = ~code & 0xFF;
    int t = ((value & 0x0F) << 3) + kULawBias;
    t <<= (value & 0x70) >> 4;
    return static_cast<int16_t>((value & 0x80) ? (kULawBias - t) : (t - kULawBias));
}

// Decoding is a table look-up; the tables are made by the compiler.
template <int16_t (*Decode)(uint8_t)>
constexpr std::array<int16_t, 256> MakeTable()
{
    std::array<int16_t, 256> table = {};
    for (int code = 0; code < 256; ++code)
        table[static_cast<size_t>(code)] = Decode(static_cast<uint8_t>(code));
    return table;
}

constexpr std::array<int16_t, 256> kALawTable = MakeTable<DecodeALawCode>();
constexpr std::array<int16_t, 256> kULawTable = MakeTable<DecodeULawCode>();

}  // namespace

uint8_t LinearToALaw(int16_t sample)
{
    int value = sample >> 3;
    int mask = 0xD5;
    if (value < 0) {
        mask = 0x55;
        // Folds -1 to 0 and -4096 to 4095, so negative magnitudes fit the same eight segments.
        value = -value - 1;
    }
    int segment = Segment(value, kALawSegmentEnd);
    if (segment >= 8)
        return static_cast<uint8_t>(0x7F ^ mask);
    int code = segment << 4;
    // For 1000 the value is 125, in segment 2; 125 >> 2 keeps 15, so the code is 0x2F ^ 0xD5 =
    // 0xFA, which decodes to 1008.
    code |= (segment < 2 ? (value >> 1) : (value >> segment)) & 0x0F;
    return static_cast<uint8_t>(code ^ mask);
}

int16_t ALawToLinear(uint8_t code)
{
    return kALawTable[code];
}

uint8_t LinearToULaw(int16_t sample)
{
    int value = sample >> 2;
    int mask = 0xFF;
    if (value < 0) {
        value = -value;
        mask = 0x7F;
    }
    if (value > kULawClip)
        value = kULawClip;
    // Adding 33 gives segment i a leading bit at position i + 5; the shift below moves it to bit
    // 4, where the mask drops it.
    value += kULawBias >> 2;
    int segment = Segment(value, kULawSegmentEnd);
    // Reached at the clip level: 8159 + 33 is 8192, one above the last end, and gives 0x80 or 0x00
    // by sign.
    if (segment >= 8)
        return static_cast<uint8_t>(0x7F ^ mask);
    int code = (segment << 4) | ((value >> (segment + 1)) & 0x0F);
    return static_cast<uint8_t>(code ^ mask);
}

int16_t ULawToLinear(uint8_t code)
{
    return kULawTable[code];
}

const int16_t* ALawLinearTable()
{
    return kALawTable.data();
}

const int16_t* ULawLinearTable()
{
    return kULawTable.data();
}

void EncodeALaw(const int16_t* pcm, size_t count, uint8_t* out)
{
    for (size_t i = 0; i < count; ++i)
        out[i] = LinearToALaw(pcm[i]);
}

void DecodeALaw(const uint8_t* codes, size_t count, int16_t* out)
{
    for (size_t i = 0; i < count; ++i)
        out[i] = kALawTable[codes[i]];
}

void EncodeULaw(const int16_t* pcm, size_t count, uint8_t* out)
{
    for (size_t i = 0; i < count; ++i)
        out[i] = LinearToULaw(pcm[i]);
}

void DecodeULaw(const uint8_t* codes, size_t count, int16_t* out)
{
    for (size_t i = 0; i < count; ++i)
        out[i] = kULawTable[codes[i]];
}

}  // namespace g711
