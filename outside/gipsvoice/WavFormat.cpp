/*
 * Builds and parses WAV headers one byte at a time in little-endian order, so neither direction
 * depends on the machine's byte order or on struct padding. MakeWavHeader writes one fixed layout,
 * while ParseWav accepts other chunks around the format and stops at the first data chunk.
 * ReadToEnd supplies the buffer to parse, and the offsets in WavInfo count from the start of that
 * buffer.
 */
#include "outside/gipsvoice/WavFormat.h"

#include <cstring>

namespace {

void PutU16(std::vector<uint8_t>& out, uint32_t value)
{
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void PutU32(std::vector<uint8_t>& out, uint32_t value)
{
    PutU16(out, value & 0xFFFF);
    PutU16(out, value >> 16);
}

uint16_t GetU16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t GetU32(const uint8_t* p)
{
    // Widened before the shift, since a high half of 0x8000 or more would overflow a signed int.
    return GetU16(p) | (static_cast<uint32_t>(GetU16(p + 2)) << 16);
}

}  // namespace

std::vector<uint8_t> MakeWavHeader(uint32_t sampleRate, uint16_t channels, uint16_t bitsPerSample,
                                   uint32_t dataBytes)
{
    std::vector<uint8_t> header;
    header.reserve(WAV_HEADER_SIZE);
    // Bits round up to whole bytes: 12 and 16 bits both take 2.
    uint32_t blockAlign = channels * ((bitsPerSample + 7u) / 8u);
    header.insert(header.end(), {'R', 'I', 'F', 'F'});
    // The RIFF length leaves out its own tag and length field: 44 - 8 = 36.
    PutU32(header, 36 + dataBytes);
    header.insert(header.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    PutU32(header, 16);
    PutU16(header, 1);
    PutU16(header, channels);
    PutU32(header, sampleRate);
    PutU32(header, sampleRate * blockAlign);
    PutU16(header, blockAlign);
    PutU16(header, bitsPerSample);
    header.insert(header.end(), {'d', 'a', 't', 'a'});
    PutU32(header, dataBytes);
    return header;
}

bool ParseWav(const uint8_t* bytes, size_t size, WavInfo& info)
{
    info = WavInfo();
    if (bytes == nullptr || size < 12 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0)
        return false;
    bool haveFormat = false;
    size_t offset = 12;
    // offset never exceeds size, so the subtraction cannot wrap.
    while (size - offset >= 8) {
        const uint8_t* chunk = bytes + offset;
        uint32_t length = GetU32(chunk + 4);
        size_t body = offset + 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (length < 16 || size - body < 16)
                return false;
            info.format = GetU16(bytes + body);
            info.channels = GetU16(bytes + body + 2);
            info.sampleRate = GetU32(bytes + body + 4);
            info.bitsPerSample = GetU16(bytes + body + 14);
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat)
                return false;
            info.dataOffset = body;
            // Compared with the bytes left rather than added to body, so a huge length cannot
            // overflow.
            info.dataSize = length <= size - body ? length : size - body;
            return true;
        }
        // Chunks are padded to an even length.
        uint64_t next = static_cast<uint64_t>(body) + length + (length & 1u);
        if (next > size)
            return false;
        offset = static_cast<size_t>(next);
    }
    return false;
}

std::vector<uint8_t> ReadToEnd(FILE* file)
{
    std::vector<uint8_t> bytes;
    uint8_t block[8192];
    size_t n;
    // A read error ends the loop just as the end of the file does; the caller gets the bytes read
    // so far.
    while ((n = fread(block, 1, sizeof(block), file)) > 0)
        bytes.insert(bytes.end(), block, block + n);
    return bytes;
}
