// The walk of a recording's sound segment before the AVI library opens it:
// it reads only inside the file, and its verdict agrees with a plain reading
// of the bytes and with a model of what a player accepts: a segment it
// passes is a RIFF 'WAVE' form inside the file (or to its end, where the
// form's size is a recorder's placeholder) whose first 'fmt ' chunk comes
// before its first 'data' chunk, both inside the form, and whose format a
// player plays (a known coding at a depth it has, a sample of every channel
// to a block, the bytes a second of those blocks, channels and a rate a
// sound buffer plays: nothing a player divides by is 0; valid bits that fill
// the container's bytes); a segment it refuses as unplayable has a format
// the model refuses. Its sound is the data chunk as its size counts it where
// whole chunks of printable ids follow it to the form's end and nothing or
// such chunks follow the form; it runs from the data's start to the file's
// end where anything else follows it, or where the data's size is a
// placeholder; and it is refused as of unknown length, and only then, where
// a 'data' chunk or RIFF form follows among those chunks, or bytes of no
// chunk follow a form that ends with other chunks. A whole chunk added after
// a form whose sound is as stated changes nothing.
#include "reelsmith/WavRiffWalk.h"

#include "fuzz/FuzzSupport.h"
#include "fuzz/RiffModel.h"

#include <cstring>

namespace {

using namespace riffmodel;

const uint32_t kPlaceholder = 0xFFFFFFFFu;

// The chunk headers from at to end, as long as they are whole chunks of
// printable ids inside it (a last pad byte allowed).
struct Chain
{
    bool whole = true;  // every byte a chunk's, or a pad byte
    bool sound = false;  // a 'data' chunk or a RIFF form among them
    bool padded = false;  // not ended where its last chunk and pad byte end
};

Chain ChainOf(const Bytes& file, uint64_t at, uint64_t end)
{
    Chain chain;
    for (; at + 8 <= end; ) {
        for (uint64_t i = at; i < at + 4; ++i)
            chain.whole = chain.whole && file[size_t(i)] >= 0x20 && file[size_t(i)] < 0x7F;
        const uint64_t size = Read32(file, at + 4);
        if (!chain.whole || size > end - at - 8) {
            chain.whole = false;
            return chain;
        }
        chain.sound = chain.sound || Is(file, at, "data") || Is(file, at, "RIFF");
        at += 8 + size + (size % 2);
    }
    chain.whole = at >= end || end - at == 1;
    chain.padded = at != end;  // a byte of no chunk, or past the end a pad byte it lacks
    return chain;
}

// What a plain reading of the form finds.
struct Plain
{
    bool outside = false;  // the form, or a chunk before the data, runs past its bounds
    bool placeholderForm = false;
    bool haveFormat = false, haveData = false;
    uint64_t format = 0;  // the first 'fmt ' body before the data
    uint32_t formatBytes = 0;
    uint64_t data = 0;  // the first 'data' body
    uint32_t dataSize = 0;
    // What follows the data.
    bool toTheEnd = false;
    bool moreSound = false;
    bool endsOnChunk = false;  // the file ends where a chunk (or the form) does
};

Plain Read(const Bytes& file)
{
    Plain plain;
    const uint32_t formSize = Read32(file, 4);
    plain.placeholderForm = formSize == 0 || formSize == kPlaceholder;
    const uint64_t end = plain.placeholderForm ? file.size() : 8 + uint64_t(formSize);
    if (end < 12 || end > file.size()) {
        plain.outside = true;
        return plain;
    }
    uint64_t at = 12;
    while (at < end && !plain.haveData) {
        if (end - at < 8) {
            plain.outside = end - at != 1;
            return plain;
        }
        const uint32_t size = Read32(file, at + 4);
        const bool data = Is(file, at, "data");
        if (uint64_t(size) + 8 > end - at && !(data && size == kPlaceholder)) {
            plain.outside = true;
            return plain;
        }
        if (Is(file, at, "fmt ") && !plain.haveFormat) {
            plain.haveFormat = true;
            plain.format = at + 8;
            plain.formatBytes = size;
        } else if (data) {
            plain.haveData = true;
            plain.data = at + 8;
            plain.dataSize = size;
        }
        at += 8 + uint64_t(size) + (size & 1);
    }
    if (!plain.haveData || !plain.haveFormat)
        return plain;
    if (plain.dataSize == kPlaceholder) {
        plain.toTheEnd = true;
        return plain;
    }
    const Chain inForm = ChainOf(file, at, end);
    if (!inForm.whole) {
        plain.toTheEnd = true;
        return plain;
    }
    Chain afterForm;
    if (!plain.placeholderForm)
        afterForm = ChainOf(file, std::min<uint64_t>(file.size(), end + (formSize & 1)), file.size());
    plain.moreSound = inForm.sound || (afterForm.whole && afterForm.sound) || (!afterForm.whole && at < end);
    plain.toTheEnd = !afterForm.whole;
    plain.endsOnChunk = !afterForm.padded && end + (formSize & 1) <= file.size();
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
    const bool found = !plain.outside && plain.haveFormat && plain.haveData;
    if (fault == WavSegmentFault::ChunkOutside)
        FUZZ_CHECK(plain.outside);
    if (fault == WavSegmentFault::Unplayable)
        FUZZ_CHECK(found && !Playable(file, plain));
    if (fault == WavSegmentFault::LengthUnknown)
        FUZZ_CHECK(found && Playable(file, plain) && plain.moreSound);
    if (found && Playable(file, plain) && !plain.moreSound)
        FUZZ_CHECK(fault == WavSegmentFault::None);
    if (fault != WavSegmentFault::None)
        return 0;
    FUZZ_CHECK(found && Playable(file, plain) && !plain.moreSound);
    FUZZ_CHECK(facts.format.size() == std::min<uint32_t>(plain.formatBytes, 4096));
    FUZZ_CHECK(std::memcmp(facts.format.data(), &file[size_t(plain.format)], facts.format.size()) == 0);
    FUZZ_CHECK(facts.dataAt == plain.data);
    FUZZ_CHECK(facts.dataBytes == (plain.toTheEnd ? size - plain.data : plain.dataSize));
    FUZZ_CHECK(facts.asStated == (!plain.placeholderForm && !plain.toTheEnd));
    if (facts.asStated && plain.endsOnChunk) {
        // A whole chunk after the form is no part of the sound.
        Bytes longer = file;
        longer.insert(longer.end(), {'J', 'U', 'N', 'K', 0, 0, 0, 0});
        WavFacts again;
        FUZZ_CHECK(Walk(longer, &again) == fault && again.dataBytes == facts.dataBytes && again.asStated);
    }
    return 0;
}
