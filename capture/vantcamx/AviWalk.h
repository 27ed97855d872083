// Test support: an independent reader of the AVI files vantcamx writes.
// It walks every RIFF chunk, checks that each lies inside its parent, and
// collects the streams' formats and the video chunks. No Windows header.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct AviStream
{
    std::string type;          // strh fccType: "vids", "auds"
    uint32_t compression = 0;  // video: strf biCompression (0 for RGB)
    int32_t width = 0;
    int32_t height = 0;
    uint16_t bitCount = 0;
};

struct AviSummary
{
    std::vector<AviStream> streams;
    std::vector<std::vector<uint8_t>> videoChunks;   // '00dc' / '00db' payloads in file order
    bool hasIndex = false;
};

namespace avi_walk {

inline uint32_t Read32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline std::string Tag(const uint8_t* p)
{
    return std::string(reinterpret_cast<const char*>(p), 4);
}

inline bool WalkList(const uint8_t* data, size_t size, const std::string& listType, AviSummary& out, std::string& error)
{
    size_t at = 0;
    while (at + 8 <= size) {
        std::string id = Tag(data + at);
        uint32_t length = Read32(data + at + 4);
        const uint8_t* body = data + at + 8;
        if (length > size - at - 8) {
            error = "chunk '" + id + "' runs past its parent";
            return false;
        }
        if (id == "LIST") {
            if (length < 4) {
                error = "LIST without a type";
                return false;
            }
            if (!WalkList(body + 4, length - 4, Tag(body), out, error))
                return false;
        } else if (id == "strh" && length >= 8) {
            out.streams.push_back(AviStream());
            out.streams.back().type = Tag(body);
        } else if (id == "strf" && !out.streams.empty() && out.streams.back().type == "vids" && length >= 40) {
            AviStream& stream = out.streams.back();
            stream.width = static_cast<int32_t>(Read32(body + 4));
            stream.height = static_cast<int32_t>(Read32(body + 8));
            stream.bitCount = static_cast<uint16_t>(body[14] | body[15] << 8);
            stream.compression = Read32(body + 16);
        } else if (listType == "movi" && (id == "00dc" || id == "00db")) {
            out.videoChunks.emplace_back(body, body + length);
        } else if (id == "idx1") {
            out.hasIndex = true;
        }
        at += 8 + length + (length & 1);
    }
    if (at < size) {
        error = "trailing bytes in '" + listType + "'";
        return false;
    }
    return true;
}

}  // namespace avi_walk

// False with a reason when the file is not a well-formed AVI.
inline bool WalkAvi(const std::vector<uint8_t>& file, AviSummary& out, std::string& error)
{
    out = AviSummary();
    if (file.size() < 12 || avi_walk::Tag(file.data()) != "RIFF" || avi_walk::Tag(file.data() + 8) != "AVI ") {
        error = "not a RIFF AVI file";
        return false;
    }
    uint32_t length = avi_walk::Read32(file.data() + 4);
    if (length < 4 || length > file.size() - 8) {
        error = "RIFF length " + std::to_string(length) + " beyond the file's " + std::to_string(file.size());
        return false;
    }
    return avi_walk::WalkList(file.data() + 12, length - 4, "AVI ", out, error);
}
