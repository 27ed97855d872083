// PCM RIFF WAV files: the header the voice engine writes and the reader of
// the files it is given.
//
// Pure code: no Windows header. The reader walks the chunks and checks every
// length against the bytes it has before it looks at them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

struct WavInfo
{
    uint16_t format = 0;        // 1: PCM
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    uint16_t bitsPerSample = 0;
    size_t dataOffset = 0;      // first byte of the samples
    size_t dataSize = 0;        // bytes of samples present (cut to the file)
};

enum { WAV_HEADER_SIZE = 44 };

// The 44-byte header of a PCM file with dataBytes bytes of samples.
std::vector<uint8_t> MakeWavHeader(uint32_t sampleRate, uint16_t channels, uint16_t bitsPerSample,
                                   uint32_t dataBytes);

// False when the bytes are no RIFF WAVE file with a "fmt " chunk before its
// "data" chunk. A data chunk longer than the file is cut to the file, as a
// file still being written shows it.
bool ParseWav(const uint8_t* bytes, size_t size, WavInfo& info);

// Every byte from the file's position to its end; the caller closes it.
std::vector<uint8_t> ReadToEnd(FILE* file);
