// Walks the sound segment (a WAV file) of a recording before the platform's
// AVIFile library is given it. That library divides by the format's block
// align and sizes its reads by the rates and counts it finds: a damaged WAV
// (a block align of 0) crashes the join, and one whose format no player
// decodes (a rate of 0, 65,535 channels, a format tag of no codec) is joined
// into a file nobody can play. It reads the samples the data chunk's size
// counts and takes whatever follows them for chunks, allocating and reading
// by their sizes: samples past that size (a recorder stopped before it wrote
// its sizes again) are lost to it and can crash it. The walk finds where the
// sound lies; it reads only chunk headers and the format, a few bytes at a
// time, and allocates nothing by what the file claims. No Windows header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "reelsmith/AviRiffWalk.h"

enum class WavSegmentFault
{
    None,          // a RIFF 'WAVE' form with a playable format and its data inside the file
    NotWav,        // no RIFF 'WAVE' form at the start: a file of another kind
    ChunkOutside,  // the form, or a chunk before its data, runs past the file or the form that
                   // holds it (a form or data size that is a recorder's placeholder, 0xFFFFFFFF
                   // or a form of 0, runs to the file's end)
    NoFormat,      // no 'fmt ' chunk before the data, or one too short for a sound format
    NoData,        // no 'data' chunk
    Unplayable,    // a format no player decodes (SoundFormatIsPlayable)
    LengthUnknown,  // sound the data chunk does not hold and that cannot be joined after it:
                    // a second 'data' chunk or RIFF form after it, or bytes after a form that
                    // ends with other chunks
};

// The fields of a sound format (WAVEFORMATEX), as a WAV's 'fmt ' chunk or an
// AVI's sound stream format holds them. For the extensible format, tag is the
// subformat's (PCM or float) and extensible is set.
struct SoundFormatFields
{
    uint16_t tag = 0;
    uint16_t channels = 0;
    uint32_t samplesPerSec = 0;
    uint32_t avgBytesPerSec = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
    bool extensible = false;
    uint16_t validBits = 0;  // the extensible format's bits of each sample that count; 0 when not told
};

// Reads the fields of a format of bytes bytes; false when it is too short to
// hold them (16 bytes; 40 for the extensible format, whose subformat must be
// one of the standard PCM or float ones).
bool ReadSoundFormat(const uint8_t* format, size_t bytes, SoundFormatFields& fields);

// Whether a player decodes sound of this format: PCM of 8, 16, 24 or 32
// bits, float of 32 or 64 bits, A-law or mu-law of 8 bits (as such or through
// the extensible format), 1 to 8 channels, 100 to 200,000 samples a second
// (the rates a sound buffer plays), a block of one sample of every channel
// and the bytes per second of that block at that rate. Players size each
// sample by the extensible format's valid bits when it gives them: they
// must fill the container's last byte, no more (20 of 24 bits, not 32 of 16
// nor 8 of 16).
bool SoundFormatIsPlayable(const SoundFormatFields& fields);

// What the walk found: the format, and where the sound lies.
struct WavFacts
{
    std::vector<uint8_t> format;  // the 'fmt ' chunk's body
    uint64_t dataAt = 0;          // where the sound's first byte lies
    uint64_t dataBytes = 0;       // and its bytes
    // The data chunk's size is the sound's, and the form's size holds it: the
    // library reads the sound from the file as it is. Otherwise the samples
    // run on from the data chunk's start to the file's end.
    bool asStated = true;
};

// Checks the RIFF 'WAVE' form at the start of a file of fileLength bytes and
// finds its sound: every chunk before the data inside the form and the form
// inside the file, a 'fmt ' chunk with a playable format, and then a 'data'
// chunk. Its samples are what its size counts when whole chunks (ids of
// printable characters, each inside its form) follow it to the form's end,
// and nothing or whole chunks follow the form; otherwise, or when a size is
// a recorder's placeholder, they run on to the file's end. A second 'data'
// chunk or RIFF form, or bytes after a form that ends with other chunks,
// hold sound that cannot be joined after the first. facts, when given, gets
// what was found.
WavSegmentFault CheckWavSegment(uint64_t fileLength, const RiffReader& read, WavFacts* facts = nullptr);
