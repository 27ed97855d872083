#include "foundation/AviWhole.h"

#include <cstring>

namespace aviwhole {

namespace {

uint32_t Le32(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

bool IsTag(const uint8_t* bytes, const char* tag)
{
    return std::memcmp(bytes, tag, 4) == 0;
}

struct FirstRiff
{
    bool header = false;
    bool movie = false;
    bool index = false;
};

// The chunks of the first RIFF, from begin to its end: each must lie inside it.
bool WalkFirst(uint64_t begin, uint64_t end, const ReadAt& read, FirstRiff& found)
{
    uint64_t at = begin;
    while (at < end) {
        uint8_t head[12];
        if (end - at < 8 || !read(at, head, 8))
            return false;
        const uint32_t size = Le32(head + 4);
        const uint64_t chunkEnd = at + 8 + size;
        if (chunkEnd > end)
            return false;
        if (IsTag(head, "LIST")) {
            if (chunkEnd - at < 12 || !read(at + 8, head + 8, 4))
                return false;
            found.header |= IsTag(head + 8, "hdrl");
            found.movie |= IsTag(head + 8, "movi");
        } else if (IsTag(head, "idx1")) {
            found.index = true;
        }
        // An odd chunk's pad byte; the last chunk's may be left out.
        at = chunkEnd + (size & 1);
    }
    return true;
}

}  // namespace

bool IsWholeAvi(uint64_t fileSize, const ReadAt& read)
{
    FirstRiff first;
    int pieces = 0;
    uint64_t at = 0;
    while (at < fileSize) {
        uint8_t head[12];
        const bool riff = fileSize - at >= 12 && read(at, head, 12) && IsTag(head, "RIFF");
        // Readers stop at the last RIFF: AVIFile leaves some bytes of its
        // buffer behind it.
        if (pieces > 0 && !(riff && IsTag(head + 8, "AVIX")))
            break;
        if (pieces == 0 && !(riff && IsTag(head + 8, "AVI ")))
            return false;
        const uint32_t size = Le32(head + 4);
        const uint64_t end = at + 8 + size;
        if (size < 4 || end > fileSize)
            return false;
        if (pieces == 0 && !WalkFirst(at + 12, end, read, first))
            return false;
        ++pieces;
        // A pad byte follows an odd RIFF, except at the file's end.
        at = end + (size & 1);
    }
    return pieces > 0 && first.header && first.movie && (first.index || pieces > 1);
}

}  // namespace aviwhole
