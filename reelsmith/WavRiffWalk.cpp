#include "reelsmith/WavRiffWalk.h"

#include <algorithm>
#include <cstring>

namespace {

const uint16_t kPcm = 0x0001;
const uint16_t kFloat = 0x0003;
const uint16_t kALaw = 0x0006;
const uint16_t kMuLaw = 0x0007;
const uint16_t kExtensible = 0xFFFE;

// The fields of WAVEFORMATEX before its extra bytes' count, and the
// extensible format's whole size with its valid bits, channel mask and subformat.
const size_t kFieldBytes = 16;
const size_t kExtensibleBytes = 40;
// The extensible subformats of the plain tags, {tag-0000-0010-8000-00AA00389B71},
// end in these bytes after the tag's two high bytes of zero.
const uint8_t kSubformatTail[12] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// A format this long is no sound format: only that much is kept.
const uint32_t kMostFormatBytes = 4096;

// The size a recorder writes before it knows the real one.
const uint32_t kPlaceholder = 0xFFFFFFFFu;

const uint16_t kMostChannels = 8;
const uint32_t kFewestSamplesPerSec = 100;
const uint32_t kMostSamplesPerSec = 200000;

uint16_t Read16(const uint8_t* p)
{
    return uint16_t(p[0] | p[1] << 8);
}

uint32_t Read32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool Is(const uint8_t* tag, const char* name)
{
    return std::memcmp(tag, name, 4) == 0;
}

bool BitsFit(uint16_t tag, uint16_t bits)
{
    switch (tag) {
    case kPcm:
        return bits == 8 || bits == 16 || bits == 24 || bits == 32;
    case kFloat:
        return bits == 32 || bits == 64;
    case kALaw:
    case kMuLaw:
        return bits == 8;
    default:
        return false;
    }
}

}  // namespace

bool ReadSoundFormat(const uint8_t* format, size_t bytes, SoundFormatFields& fields)
{
    if (bytes < kFieldBytes)
        return false;
    fields = SoundFormatFields();
    fields.tag = Read16(format);
    fields.channels = Read16(format + 2);
    fields.samplesPerSec = Read32(format + 4);
    fields.avgBytesPerSec = Read32(format + 8);
    fields.blockAlign = Read16(format + 12);
    fields.bitsPerSample = Read16(format + 14);
    if (fields.tag != kExtensible)
        return true;
    // cbSize must cover the extensible part, and the subformat name a plain tag.
    if (bytes < kExtensibleBytes || Read16(format + 16) < kExtensibleBytes - 18 || Read16(format + 26) != 0 ||
        std::memcmp(format + 28, kSubformatTail, sizeof kSubformatTail) != 0)
        return false;
    fields.tag = Read16(format + 24);
    fields.extensible = true;
    fields.validBits = Read16(format + 18);
    return true;
}

bool SoundFormatIsPlayable(const SoundFormatFields& fields)
{
    if (!BitsFit(fields.tag, fields.bitsPerSample))
        return false;
    if (fields.channels == 0 || fields.channels > kMostChannels)
        return false;
    if (fields.samplesPerSec < kFewestSamplesPerSec || fields.samplesPerSec > kMostSamplesPerSec)
        return false;
    if (fields.validBits != 0 && (fields.validBits > fields.bitsPerSample || fields.validBits + 8 <= fields.bitsPerSample))
        return false;
    const uint32_t block = uint32_t(fields.channels) * fields.bitsPerSample / 8;
    return fields.blockAlign == block && uint64_t(fields.avgBytesPerSec) == uint64_t(fields.samplesPerSec) * block;
}

namespace {

// What follows a data chunk's stated end, up to an end.
enum class Following
{
    Chunks,     // nothing, a pad byte, or whole chunks (metadata such as a 'LIST' or 'JUNK')
    MoreSound,  // whole chunks, among them a 'data' chunk or a RIFF form
    Samples,    // bytes that are no chunks: samples the data's size does not count
};

bool IsPrintable(const uint8_t* id)
{
    return std::all_of(id, id + 4, [](uint8_t c) { return c >= 0x20 && c <= 0x7E; });
}

Following ChunksFrom(uint64_t at, uint64_t end, const RiffReader& read)
{
    bool moreSound = false;
    while (at < end) {
        if (end - at == 1)
            break;  // a pad byte
        if (end - at < 8)
            return Following::Samples;
        uint8_t header[8];
        if (!read(at, header, sizeof header) || !IsPrintable(header))
            return Following::Samples;
        const uint32_t size = Read32(header + 4);
        if (size > end - at - 8)
            return Following::Samples;
        moreSound = moreSound || Is(header, "data") || Is(header, "RIFF");
        at += 8 + uint64_t(size) + (size & 1);
    }
    return moreSound ? Following::MoreSound : Following::Chunks;
}

// The largest sound a WAV file's data chunk can count, with room for the headers.
const uint64_t kMostDataBytes = 0xFFFFFFFFu - kMostFormatBytes - 64;

}  // namespace

WavSegmentFault CheckWavSegment(uint64_t fileLength, const RiffReader& read, WavFacts* facts)
{
    uint8_t riff[12];
    if (fileLength < sizeof riff || !read(0, riff, sizeof riff) || !Is(riff, "RIFF") || !Is(riff + 8, "WAVE"))
        return WavSegmentFault::NotWav;
    // A recorder writes its sizes once it stops: until then they say 0 or
    // 0xFFFFFFFF, and its samples run to the file's end.
    const uint32_t formSize = Read32(riff + 4);
    const bool formPlaceholder = formSize == 0 || formSize == kPlaceholder;
    const uint64_t end = formPlaceholder ? fileLength : 8 + uint64_t(formSize);
    if (end < sizeof riff || end > fileLength)
        return WavSegmentFault::ChunkOutside;

    std::vector<uint8_t> format;
    bool haveFormat = false;
    for (uint64_t at = sizeof riff; at < end;) {
        // A pad byte may close the form; anything longer must be a whole chunk header.
        if (end - at < 8)
            return end - at == 1 ? WavSegmentFault::NoData : WavSegmentFault::ChunkOutside;
        uint8_t header[8];
        if (!read(at, header, sizeof header))
            return WavSegmentFault::ChunkOutside;
        const uint32_t size = Read32(header + 4);
        const uint64_t body = at + 8;
        const bool dataPlaceholder = Is(header, "data") && size == kPlaceholder;
        if (size > end - body && !dataPlaceholder)
            return WavSegmentFault::ChunkOutside;
        if (Is(header, "fmt ") && !haveFormat) {
            format.resize(std::min(size, kMostFormatBytes));
            if (!format.empty() && !read(body, format.data(), format.size()))
                return WavSegmentFault::ChunkOutside;
            haveFormat = true;
        } else if (Is(header, "data")) {
            // The library looks for the data after the format.
            if (!haveFormat)
                return WavSegmentFault::NoFormat;
            SoundFormatFields fields;
            if (!ReadSoundFormat(format.data(), format.size(), fields))
                return WavSegmentFault::NoFormat;
            if (!SoundFormatIsPlayable(fields))
                return WavSegmentFault::Unplayable;
            // What follows the samples the size counts: whole chunks to the
            // form's end, then nothing or whole chunks after the form, or
            // else more samples to the file's end.
            const uint64_t stated = body + (dataPlaceholder ? 0 : uint64_t(size) + (size & 1));
            Following inForm = dataPlaceholder ? Following::Samples : ChunksFrom(stated, end, read);
            Following afterForm = Following::Chunks;
            if (inForm != Following::Samples && !formPlaceholder) {
                afterForm = ChunksFrom(std::min(fileLength, end + (formSize & 1)), fileLength, read);
                // Samples right after a form that ends with the data continue it.
                if (afterForm == Following::Samples && stated < end)
                    return WavSegmentFault::LengthUnknown;
            }
            if (inForm == Following::MoreSound || afterForm == Following::MoreSound)
                return WavSegmentFault::LengthUnknown;
            const bool toTheEnd = inForm == Following::Samples || afterForm == Following::Samples;
            const uint64_t bytes = toTheEnd ? fileLength - body : size;
            if (bytes > kMostDataBytes)
                return WavSegmentFault::LengthUnknown;
            if (facts != nullptr) {
                facts->format = format;
                facts->dataAt = body;
                facts->dataBytes = bytes;
                facts->asStated = !formPlaceholder && !toTheEnd;
            }
            return WavSegmentFault::None;
        }
        at = body + size + (size & 1);
    }
    return WavSegmentFault::NoData;
}
