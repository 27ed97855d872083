#include "foundation/JoinedSize.h"

namespace {

// The RIFF header and the stream headers, which the save pads to 2 KB, the
// 'movi' list's and the index's own headers, and the zero bytes it leaves
// behind the form, with room for stream formats of a few KB more.
const uint64_t kFrameBytes = 4096;

// A chunk takes its 8-byte header, a pad byte after odd data and a 16-byte
// index entry.
const uint64_t kChunkBytes = 8 + 1 + 16;

// The save writes a sound stream in one chunk beside each picture while the
// pictures last, the rest in chunks of up to 64 KB.
const uint64_t kLongestSoundChunk = 65536;

uint64_t SoundChunkBytes(uint64_t soundBytes, uint64_t pictures)
{
    return (pictures + soundBytes / kLongestSoundChunk + 2) * kChunkBytes;
}

}  // namespace

uint64_t JoinedFileBytesAtMost(const JoinInputSizes& inputs)
{
    uint64_t bytes = kFrameBytes + inputs.videoBytes + inputs.soundBytes +
                     SoundChunkBytes(inputs.soundBytes, inputs.pictures);
    if (inputs.videoIsAvi) {
        // Its sound, if the join carries it, is chunked anew like the WAV's.
        bytes += SoundChunkBytes(inputs.videoBytes, inputs.pictures);
    } else {
        bytes += inputs.pictures * kChunkBytes;
    }
    return bytes;
}
