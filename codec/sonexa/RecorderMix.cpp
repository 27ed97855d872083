/*
 * Prepares recorded audio for a WAV file. Buffers are cut into blocks, captured blocks are paired
 * in order with played ones and mixed in place, and the header is built field by field. The
 * functions keep no state; the queues belong to the caller and are consumed from the front.
 */
#include "codec/sonexa/RecorderMix.h"

#include <algorithm>
#include <cstring>

namespace sonexa {

namespace {

// Stores the low byte first whatever the host's byte order, as WAV requires.
void Put16(uint8_t* at, uint16_t value)
{
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

void Put32(uint8_t* at, uint32_t value)
{
    Put16(at, static_cast<uint16_t>(value));
    Put16(at + 2, static_cast<uint16_t>(value >> 16));
}

}  // namespace

std::array<uint8_t, kWavHeaderBytes> WavHeader(const RecorderFormat& format)
{
    // Zeroed, so the two size fields, which are not written below, start at 0.
    std::array<uint8_t, kWavHeaderBytes> header = {};
    uint8_t* h = header.data();
    std::memcpy(h, "RIFF", 4);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    // The size of the format fields that follow, offsets 20 to 35.
    Put32(h + 16, 16);
    Put16(h + 20, format.formatTag);
    Put16(h + 22, format.channels);
    Put32(h + 24, format.samplesPerSec);
    Put32(h + 28, format.bytesPerSec);
    Put16(h + 32, format.blockAlign);
    Put16(h + 34, format.bitsPerSample);
    std::memcpy(h + 36, "data", 4);
    return header;
}

void MixBlocks(std::vector<uint8_t>& capture, const std::vector<uint8_t>& playback, uint16_t blockAlign)
{
    // Bytes beyond the shorter block stay as captured.
    size_t length = std::min(capture.size(), playback.size());
    if (blockAlign == 2) {
        for (size_t i = 0; i + 1 < length; i += 2) {
            int16_t a;
            int16_t b;
            std::memcpy(&a, &capture[i], 2);
            std::memcpy(&b, &playback[i], 2);
            // 85/100 in integers: the double nearest 0.85 lies just below it, and
            // x87's wider product then truncates whole results one short.
            int mixed = (a + b) * 85 / 100;
            // Two samples of 30000 give 51000, which the cast alone would wrap to a negative
            // value.
            int16_t out = static_cast<int16_t>(std::clamp(mixed, -32768, 32767));
            std::memcpy(&capture[i], &out, 2);
        }
    } else if (blockAlign == 1) {
        // Unsigned samples around 128: the mean keeps them in range.
        for (size_t i = 0; i < length; ++i)
            capture[i] = static_cast<uint8_t>((capture[i] + playback[i]) / 2);
    }
}

void PairBlocks(std::deque<RecorderBlock>& capture, std::deque<RecorderBlock>& playback, uint16_t blockAlign,
                std::vector<RecorderBlock>& output)
{
    while (!capture.empty()) {
        RecorderBlock block = std::move(capture.front());
        capture.pop_front();
        // With nothing played, the captured block passes through unmixed, so the output has one
        // block for each captured one.
        if (!playback.empty()) {
            if (playback.front().bytes.size() == block.bytes.size())
                MixBlocks(block.bytes, playback.front().bytes, blockAlign);
            // Removed even when the lengths differ and nothing was mixed; otherwise one odd block
            // would stay in front and meet every later capture.
            playback.pop_front();
        }
        output.push_back(std::move(block));
    }
}

std::vector<RecorderBlock> SplitIntoBlocks(const void* data, size_t length)
{
    std::vector<RecorderBlock> blocks;
    const uint8_t* in = static_cast<const uint8_t*>(data);
    for (size_t at = 0; at < length; at += kRecorderBlockBytes) {
        // 2500 bytes give blocks of 1024, 1024 and 452; an empty buffer gives none.
        size_t n = std::min(kRecorderBlockBytes, length - at);
        blocks.push_back(RecorderBlock{std::vector<uint8_t>(in + at, in + at + n)});
    }
    return blocks;
}

}  // namespace sonexa
