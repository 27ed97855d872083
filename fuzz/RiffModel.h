// What the models of the RIFF walks' harnesses read from a file held whole:
// little-endian numbers and four-character tags at a place.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace riffmodel {

typedef std::vector<uint8_t> Bytes;

inline uint16_t Read16(const Bytes& file, uint64_t at)
{
    return uint16_t(file[size_t(at)] | file[size_t(at + 1)] << 8);
}

inline uint32_t Read32(const Bytes& file, uint64_t at)
{
    const uint8_t* p = &file[size_t(at)];
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline bool Is(const Bytes& file, uint64_t at, const char* tag)
{
    return std::memcmp(&file[size_t(at)], tag, 4) == 0;
}

}  // namespace riffmodel
