// H.264 Annex-B byte streams: NAL units behind 3- or 4-byte start codes.
// Pure core, no Windows header: the codec checks what it is given and what it
// produces with it, and the tests read the codec's output with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace AnnexB
{
enum NalType : uint8_t
{
    NalSlice = 1,
    NalIdrSlice = 5,
    NalSei = 6,
    NalSps = 7,
    NalPps = 8,
    NalAccessUnitDelimiter = 9,
};

struct NalUnit
{
    size_t startCode;   // offset of the start code's first byte
    size_t codeLength;  // 3, 4, or more when zero bytes stand before it
    size_t offset;      // offset of the NAL header byte
    size_t length;      // header and payload, trailing zero bytes excluded
    uint8_t type;       // nal_unit_type (low 5 bits of the header)
};

// Length of the stream without its trailing zero bytes. A NAL unit never ends
// in a zero byte (its last byte holds the stop bit or cabac_zero_word's 0x03),
// so the zeros are trailing_zero_8bits and may go.
size_t TrimTrailingZeros(const uint8_t* data, size_t length);

// Splits a stream into its NAL units. False when the stream does not begin
// with a start code (leading zero bytes allowed), or holds an empty or
// forbidden NAL unit (forbidden_zero_bit set), or no NAL unit at all.
bool Split(const uint8_t* data, size_t length, std::vector<NalUnit>& units);

// True when the access unit is what callers take for a key frame: a 4-byte
// start code and an SPS first (00 00 00 01 67).
bool BeginsWithSps(const uint8_t* data, size_t length);

// True when the access unit carries an IDR slice.
bool HasIdrSlice(const std::vector<NalUnit>& units);
}
