// RIFF files built byte by byte for tests of their readers: chunks, lists and
// little-endian numbers, so that a test can state the damage it makes.
//
//   std::string avi = RiffFile("AVI ", RiffList("hdrl", RiffChunk("avih", std::string(56, '\0'))));
#pragma once

#include <cstdint>
#include <string>

inline void PutLE32(std::string& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out += char(uint8_t(value >> (8 * i)));
}

inline void PutLE64(std::string& out, uint64_t value)
{
    PutLE32(out, uint32_t(value));
    PutLE32(out, uint32_t(value >> 32));
}

// Writes value over four bytes at at.
inline void SetLE32(std::string& bytes, size_t at, uint32_t value)
{
    std::string four;
    PutLE32(four, value);
    bytes.replace(at, 4, four);
}

// The four bytes at at, little-endian.
inline uint32_t GetLE32(const std::string& bytes, size_t at)
{
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | uint8_t(bytes[at + size_t(i)]);
    return value;
}

// A chunk of four-character id: the id, the body's size, the body and the
// pad byte an odd body takes.
inline std::string RiffChunk(const char* id, const std::string& body)
{
    std::string out(id, 4);
    PutLE32(out, uint32_t(body.size()));
    out += body;
    if (body.size() & 1)
        out += '\0';
    return out;
}

inline std::string RiffList(const char* type, const std::string& body)
{
    return RiffChunk("LIST", std::string(type, 4) + body);
}

inline std::string RiffFile(const char* form, const std::string& body)
{
    return RiffChunk("RIFF", std::string(form, 4) + body);
}
