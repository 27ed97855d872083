#include "capture/vantcamx/CaptureFile.h"

#include "foundation/AviWhole.h"

#include <algorithm>
#include <cstring>

namespace {

// More chunks than any capture writes before its first picture: beyond
// them, the search gives up.
const unsigned kMostChunksWithoutPicture = 100000;

uint32_t Read32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool Is(const uint8_t* tag, const char* name)
{
    return std::memcmp(tag, name, 4) == 0;
}

bool IsPictureChunk(const uint8_t* id)
{
    return id[0] >= '0' && id[0] <= '9' && id[1] >= '0' && id[1] <= '9' && id[2] == 'd' &&
           (id[3] == 'c' || id[3] == 'b');
}

// What the search knows: a picture, none for certain, or too little to tell.
enum class Found { Picture, None, Unsure };

class PictureSearch
{
public:
    PictureSearch(uint64_t fileLength, const CaptureFileReader& read) : m_length(fileLength), m_read(read) {}

    Found Run()
    {
        if (m_length == 0)
            return Found::None;
        uint8_t riff[12];
        if (m_length < sizeof riff || !m_read(0, riff, sizeof riff) || !Is(riff, "RIFF") || !Is(riff + 8, "AVI "))
            return Found::Unsure;
        // The top level up to the file's end: the RIFF list's size may be unwritten.
        uint64_t at = sizeof riff;
        while (at < m_length && m_length - at >= 8) {
            uint8_t header[12] = {};
            if (!m_read(at, header, m_length - at >= 12 ? 12 : 8))
                return Found::Unsure;
            const uint32_t size = Read32(header + 4);
            if (Is(header, "LIST") && Is(header + 8, "movi"))
                return Chunks(at + 12, ListEnd(at, size), 1);
            if (uint64_t(size) > m_length - at - 8)
                return Found::Unsure;
            at += 8 + uint64_t(size) + (size & 1);
        }
        // Headers alone: the pictures' list was never begun.
        return Found::None;
    }

private:
    // A list's end, or the file's when its size is unwritten or runs past it.
    uint64_t ListEnd(uint64_t at, uint32_t size) const
    {
        const uint64_t end = at + 8 + uint64_t(size);
        return size < 4 || end > m_length ? m_length : end;
    }

    Found Chunks(uint64_t at, uint64_t end, int depth)
    {
        while (at < end && end - at >= 8) {
            if (++m_chunks > kMostChunksWithoutPicture)
                return Found::Unsure;
            uint8_t header[12] = {};
            if (!m_read(at, header, end - at >= 12 ? 12 : 8))
                return Found::Unsure;
            const uint32_t size = Read32(header + 4);
            if (uint64_t(size) > end - at - 8)
                return Found::Unsure;  // a chunk cut off: perhaps a picture's
            if (depth < 2 && Is(header, "LIST") && Is(header + 8, "rec ")) {
                const Found inside = Chunks(at + 12, at + 8 + size, depth + 1);
                if (inside != Found::None)
                    return inside;
            } else if (IsPictureChunk(header) && size > 0) {
                return Found::Picture;
            }
            at += 8 + uint64_t(size) + (size & 1);
        }
        return Found::None;
    }

    const uint64_t m_length;
    const CaptureFileReader& m_read;
    unsigned m_chunks = 0;
};

}  // namespace

bool AviHoldsPicture(uint64_t fileLength, const CaptureFileReader& read)
{
    return PictureSearch(fileLength, read).Run() != Found::None;
}

CaptureFileVerdict JudgeCaptureFile(uint64_t fileLength, const CaptureFileReader& read)
{
    const bool whole = aviwhole::IsWholeAvi(fileLength, [&read](uint64_t at, void* out, uint32_t bytes) {
        return read(at, static_cast<uint8_t*>(out), bytes);
    });
    uint8_t start[12] = {};
    const bool headers = fileLength >= 12 && read(0, start, 12) && std::memcmp(start, "RIFF", 4) == 0 &&
                         std::memcmp(start + 8, "AVI ", 4) == 0;
    const bool picture = AviHoldsPicture(fileLength, read);
    if (!whole && (picture || !headers))
        return CaptureFileVerdict::NotWritten;
    return picture ? CaptureFileVerdict::Keep : CaptureFileVerdict::NoPicture;
}
