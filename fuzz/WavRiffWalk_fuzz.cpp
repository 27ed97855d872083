// The walk of a recording's sound segment before the AVI library opens it:
// it reads only inside the file, and its verdict agrees with a plain reading
// of the bytes and with a model of what a player accepts: a segment it
// passes is a RIFF 'WAVE' form inside the file whose first 'fmt ' chunk
// comes before its first 'data' chunk, both inside the form, and whose
// format a player plays (a known coding at a depth it has, a sample of every
// channel to a block, the bytes a second of those blocks, channels and a
// rate a sound buffer plays: nothing a player divides by is 0; valid bits
// that fill the container's bytes); a segment it
// refuses as unplayable has a format the model refuses; one whose form's or
// first data chunk's size is a recorder's placeholder (0, 0xFFFFFFFF) with
// bytes after it is refused as of unknown length, and only such a one; the
// facts are the format's bytes and the data's size; and bytes after the form
// change nothing, unless it ends with data of no bytes.
#include "reelsmith/WavRiffWalk.h"

#include "fuzz/FuzzSupport.h"
#include "fuzz/RiffModel.h"

#include <cstring>

namespace {

using namespace riffmodel;

// What a plain reading of the form finds.
struct Plain
{
    bool outside = false;  // the form, or a chunk before the data, runs past its bounds
    bool placeholder = false;  // a size a recorder writes at its start, with bytes after it
    bool haveFormat = false, haveData = false;
    uint64_t format = 0;  // the first 'fmt ' body before the data
    uint32_t formatBytes = 0;
    uint32_t dataBytes = 0;
};

Plain Read(const Bytes& file)
{
    Plain plain;
    const uint32_t formSize = Read32(file, 4);
    if ((formSize == 0 || formSize == 0xFFFFFFFFu) && file.size() > 12) {
        plain.placeholder = true;
        return plain;
    }
    const uint64_t end = 8 + uint64_t(formSize);
    if (end < 12 || end > file.size()) {
        plain.outside = true;
        return plain;
    }
    for (uint64_t at = 12; at < end && !plain.haveData;) {
        if (end - at < 8) {
            plain.outside = end - at != 1;
            break;
        }
        const uint32_t size = Read32(file, at + 4);
        if (Is(file, at, "data") && (size == 0 || size == 0xFFFFFFFFu) && file.size() > at + 8) {
            plain.placeholder = true;
            break;
        }
        if (uint64_t(size) + 8 > end - at) {
            plain.outside = true;
            break;
        }
        if (Is(file, at, "fmt ") && !plain.haveFormat) {
            plain.haveFormat = true;
            plain.format = at + 8;
            plain.formatBytes = size;
        } else if (Is(file, at, "data")) {
            plain.haveData = true;
            plain.dataBytes = size;
        }
        at += 8 + uint64_t(size) + (size & 1);
    }
    return plain;
}

// What a player accepts, written apart from the walk: the codings by their
// depths, then the shape of a block and the clock.
bool Playable(const Bytes& file, const Plain& plain)
{
    if (plain.formatBytes < 16)
        return false;
    const uint64_t f = plain.format;
    uint32_t tag = Read16(file, f);
    const uint32_t channels = Read16(file, f + 2), rate = Read32(file, f + 4), perSecond = Read32(file, f + 8);
    const uint32_t block = Read16(file, f + 12), bits = Read16(file, f + 14);
    if (tag == 0xFFFE) {
        static const uint8_t kTail[14] = {0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
        if (plain.formatBytes < 40 || Read16(file, f + 16) < 22 || std::memcmp(&file[size_t(f + 26)], kTail, 14) != 0)
            return false;
        tag = Read16(file, f + 24);
        // A player reads each sample in the bytes its valid bits take.
        const uint32_t valid = Read16(file, f + 18);
        if (valid != 0 && (valid + 7) / 8 != bits / 8)
            return false;
    }
    static const struct
    {
        uint32_t tag, bits;
    } kCodings[] = {{1, 8}, {1, 16}, {1, 24}, {1, 32}, {3, 32}, {3, 64}, {6, 8}, {7, 8}};
    bool known = false;
    for (const auto& coding : kCodings)
        known = known || (coding.tag == tag && coding.bits == bits);
    if (!known || channels < 1 || channels > 8 || rate < 100 || rate > 200000)
        return false;
    // A block is a sample of every channel; a player divides by it and by the bytes a second.
    return block * 8 == channels * bits && uint64_t(perSecond) == uint64_t(rate) * block && block != 0 &&
           perSecond != 0;
}

WavSegmentFault Walk(const Bytes& file, WavFacts* facts)
{
    const size_t length = file.size();
    return CheckWavSegment(
        length,
        [&file, length](uint64_t at, uint8_t* out, size_t n) {
            FUZZ_CHECK(at <= length && n <= length - at);  // the walk reads only inside the file
            std::memcpy(out, &file[size_t(at)], n);
            return true;
        },
        facts);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const Bytes file = Exact(data, size);
    WavFacts facts;
    const WavSegmentFault fault = Walk(file, &facts);
    if (fault == WavSegmentFault::NotWav) {
        FUZZ_CHECK(size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0);
        return 0;
    }
    FUZZ_CHECK(size >= 12);
    const Plain plain = Read(file);
    FUZZ_CHECK((fault == WavSegmentFault::LengthUnknown) == plain.placeholder);
    if (fault == WavSegmentFault::ChunkOutside)
        FUZZ_CHECK(plain.outside);
    if (fault == WavSegmentFault::Unplayable)
        FUZZ_CHECK(plain.haveFormat && plain.haveData && !Playable(file, plain));
    if (fault == WavSegmentFault::None) {
        FUZZ_CHECK(!plain.outside && plain.haveFormat && plain.haveData && Playable(file, plain));
        FUZZ_CHECK(facts.dataBytes == plain.dataBytes);
        FUZZ_CHECK(facts.format.size() == std::min<uint32_t>(plain.formatBytes, 4096));
        FUZZ_CHECK(std::memcmp(facts.format.data(), &file[size_t(plain.format)], facts.format.size()) == 0);
    }
    if (plain.haveFormat && plain.haveData && !plain.outside && Playable(file, plain))
        FUZZ_CHECK(fault == WavSegmentFault::None);
    if (!plain.outside && !plain.placeholder && !(plain.haveData && plain.dataBytes == 0)) {
        // Bytes after the form are no part of the segment.
        Bytes longer = file;
        longer.insert(longer.end(), {'R', 'I', 'F', 'F', 0xFF, 0xFF, 0xFF, 0xFF});
        FUZZ_CHECK(Walk(longer, nullptr) == fault);
    }
    return 0;
}
