// The two-way recording's pure parts: the 44-byte WAV header, the mix of a
// captured block with the played block of the same length, and the pairing
// of the two block lists.
//
// Pure code: no Windows header.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace sonexa {

constexpr size_t kRecorderBlockBytes = 1024;
constexpr uint32_t kWavHeaderBytes = 44;
// The sizes at offsets 4 and 40 count from here: the header less "RIFF" and its size.
constexpr uint32_t kWavHeaderCounted = 36;

struct RecorderBlock
{
    std::vector<uint8_t> bytes;  // at most kRecorderBlockBytes
};

struct RecorderFormat
{
    uint16_t formatTag = 1;
    uint16_t channels = 1;
    uint32_t samplesPerSec = 8000;
    uint32_t bytesPerSec = 16000;
    uint16_t blockAlign = 2;
    uint16_t bitsPerSample = 16;
};

// The header as a recording starts: both sizes 0 until the first patch.
std::array<uint8_t, kWavHeaderBytes> WavHeader(const RecorderFormat& format);

// Mixes a played block into a captured block of the same length. 16-bit:
// (a + b) x 0.85, the fraction dropped, limited to 16 bits. 8-bit: the mean
// of the two offset samples. Other block aligns leave the capture as it is.
void MixBlocks(std::vector<uint8_t>& capture, const std::vector<uint8_t>& playback, uint16_t blockAlign);

// Pairs every captured block with the oldest played block, mixing the two
// when their lengths are equal, and appends the results to output. Played
// blocks left over stay in playback for later captured blocks.
void PairBlocks(std::deque<RecorderBlock>& capture, std::deque<RecorderBlock>& playback, uint16_t blockAlign,
                std::vector<RecorderBlock>& output);

// Cuts a buffer into blocks of at most kRecorderBlockBytes.
std::vector<RecorderBlock> SplitIntoBlocks(const void* data, size_t length);

}  // namespace sonexa
