/*
 * Codes whole buffers by table look-up in both directions. Encoding divides a sample by 4 and uses
 * the low 14 bits of the quotient as an index into a table built from the per-sample encoders;
 * decoding indexes the 256 linear values of the law. Both block calls check the length before they
 * write anything.
 */
#include "codec/g711/G711Block.h"

#include "codec/g711/G711.h"

#include <array>
#include <cstring>

namespace g711 {

namespace {

constexpr int kTableSize = 16384;

using CodeTable = std::array<uint8_t, kTableSize>;

CodeTable MakeTable(uint8_t (*code)(int16_t))
{
    CodeTable table = {};
    for (int i = 0; i < kTableSize; ++i) {
        // The upper half of the table serves negative quotients: index 16383 is -1 and holds the
        // code of -5, shared by the samples -4 to -7.
        int signedIndex = i < kTableSize / 2 ? i : i - kTableSize;
        int value = signedIndex >= 0 ? 4 * signedIndex : 4 * signedIndex - 1;
        // 4 x (-8192) - 1 lies below 16 bits: full negative scale, not a
        // wrap to full positive.
        value = value < -32768 ? -32768 : value;
        table[static_cast<size_t>(i)] = code(static_cast<int16_t>(value));
    }
    return table;
}

const CodeTable& Table(Law law)
{
    // Both tables are built on the first call for either law. Initialisation of local statics is
    // thread-safe, and afterwards the tables are only read.
    static const CodeTable aLaw = MakeTable(LinearToALaw);
    static const CodeTable uLaw = MakeTable(LinearToULaw);
    return law == Law::ALaw ? aLaw : uLaw;
}

const int16_t* LinearTable(Law law)
{
    return law == Law::ALaw ? ALawLinearTable() : ULawLinearTable();
}

}  // namespace

uint8_t TableCode(Law law, int16_t sample)
{
    // C++ division truncates toward zero; the mask takes it modulo 2^14.
    return Table(law)[static_cast<size_t>((sample / 4) & (kTableSize - 1))];
}

int EncodeBlock(Law law, const void* pcm, unsigned long length, void* out)
{
    // 160 bytes compare 80 with 80 and pass; 100 bytes compare 40 with 50 and are refused.
    if ((length / 80) * 40 < length / 2)
        return 0;
    const CodeTable& table = Table(law);
    const uint8_t* in = static_cast<const uint8_t*>(pcm);
    uint8_t* codes = static_cast<uint8_t*>(out);
    unsigned long count = length / 2;
    for (unsigned long i = 0; i < count; ++i) {
        int16_t sample;
        // Copying bytewise lets the caller's buffer start at an odd address.
        std::memcpy(&sample, in + 2 * i, sizeof sample);
        codes[i] = table[static_cast<size_t>((sample / 4) & (kTableSize - 1))];
    }
    return static_cast<int>(count);
}

int DecodeBlock(Law law, const void* codes, unsigned long length, void* out, size_t capacity)
{
    if ((length / 40) * 80 < 2 * length)
        return 0;
    if (2 * static_cast<size_t>(length) > capacity)
        return 0;
    const uint8_t* in = static_cast<const uint8_t*>(codes);
    uint8_t* pcm = static_cast<uint8_t*>(out);
    const int16_t* linear = LinearTable(law);
    for (unsigned long i = 0; i < length; ++i)
        std::memcpy(pcm + 2 * i, &linear[in[i]], sizeof(int16_t));
    return static_cast<int>(2 * length);
}

}  // namespace g711
