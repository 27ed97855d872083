#include "reelsmith/AviRiffWalk.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// RIFF 'AVI ' > 'hdrl' > 'strl' > 'odml' is as deep as writers go, and
// 'movi' > 'rec ' holds only chunks.
const int kDeepestList = 8;
const size_t kIndexEntryBytes = 16;
// Index entries are read this many at a time.
const size_t kEntriesPerRead = 4096;
// The header an OpenDML index ('indx', 'ix##') has before its entries.
const uint32_t kOdmlHeaderBytes = 24;
const uint8_t kIndexOfIndexes = 0x00;
const uint8_t kIndexOfChunks = 0x01;

uint32_t Read32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint64_t Read64(const uint8_t* p)
{
    return uint64_t(Read32(p)) | uint64_t(Read32(p + 4)) << 32;
}

bool Is(const uint8_t* tag, const char* name)
{
    return std::memcmp(tag, name, 4) == 0;
}

bool IsDigit(uint8_t c)
{
    return c >= '0' && c <= '9';
}

class SegmentWalk
{
public:
    SegmentWalk(uint64_t fileLength, const RiffReader& read) : m_fileLength(fileLength), m_read(read) {}

    AviSegmentFault Walk()
    {
        uint8_t riff[12];
        if (m_fileLength < sizeof riff || !m_read(0, riff, sizeof riff) || !Is(riff, "RIFF") ||
            !Is(riff + 8, "AVI "))
            return AviSegmentFault::NotAvi;
        const uint32_t size = Read32(riff + 4);
        if (size < 4 || size > m_fileLength - 8)
            return AviSegmentFault::ChunkOutside;
        AviSegmentFault fault = List(12, 8 + uint64_t(size), 1);
        return fault != AviSegmentFault::None ? fault : CheckIndex();
    }

private:
    // The chunks of a list whose body runs from at to end.
    AviSegmentFault List(uint64_t at, uint64_t end, int depth)
    {
        while (at < end) {
            // A pad byte may close a list; anything longer must be a whole chunk header.
            if (end - at < 8)
                return end - at == 1 ? AviSegmentFault::None : AviSegmentFault::ChunkOutside;
            uint8_t header[12];
            if (!m_read(at, header, 8))
                return AviSegmentFault::ChunkOutside;
            const uint32_t size = Read32(header + 4);
            if (size > end - at - 8)
                return AviSegmentFault::ChunkOutside;
            const uint64_t body = at + 8;
            if (Is(header, "LIST")) {
                if (size < 4 || !m_read(body, header + 8, 4))
                    return AviSegmentFault::ChunkOutside;
                if (depth >= kDeepestList)
                    return AviSegmentFault::TooDeep;
                if (depth == 1 && Is(header + 8, "movi") && !m_haveMovi) {
                    m_haveMovi = true;
                    m_movi = body;
                    m_moviEnd = body + size;
                }
                AviSegmentFault fault = List(body + 4, body + size, depth + 1);
                if (fault != AviSegmentFault::None)
                    return fault;
            } else if (depth == 1 && Is(header, "idx1") && !m_haveIndex) {
                m_haveIndex = true;
                m_index = body;
                m_indexBytes = size;
            } else if (Is(header, "indx") || (header[0] == 'i' && header[1] == 'x' && IsDigit(header[2]) &&
                                               IsDigit(header[3]))) {
                if (!OdmlIndexInside(body, size))
                    return AviSegmentFault::IndexOutside;
            }
            at = body + size + (size & 1);
        }
        return AviSegmentFault::None;
    }

    // idx1: each entry's chunk (its header and the size the entry gives)
    // inside the 'movi' list, all entries counted from the list's type or all
    // from the file's start.
    AviSegmentFault CheckIndex()
    {
        const uint64_t entries = m_indexBytes / kIndexEntryBytes;
        if (entries == 0)
            return AviSegmentFault::None;
        if (!m_haveMovi)
            return AviSegmentFault::IndexOutside;
        bool fromList = true;
        bool fromFile = true;
        std::vector<uint8_t> block(size_t(std::min<uint64_t>(entries, kEntriesPerRead)) * kIndexEntryBytes);
        for (uint64_t first = 0; first < entries && (fromList || fromFile); first += kEntriesPerRead) {
            const size_t count = size_t(std::min<uint64_t>(entries - first, kEntriesPerRead));
            if (!m_read(m_index + first * kIndexEntryBytes, block.data(), count * kIndexEntryBytes))
                return AviSegmentFault::IndexOutside;
            for (size_t i = 0; i < count; ++i) {
                const uint8_t* entry = &block[i * kIndexEntryBytes];
                const uint64_t offset = Read32(entry + 8);
                const uint64_t bytes = 8 + uint64_t(Read32(entry + 12));
                fromList = fromList && InMovi(m_movi + offset, bytes);
                fromFile = fromFile && InMovi(offset, bytes);
            }
        }
        return fromList || fromFile ? AviSegmentFault::None : AviSegmentFault::IndexOutside;
    }

    bool InMovi(uint64_t at, uint64_t bytes) const
    {
        return at >= m_movi + 4 && at <= m_moviEnd && bytes <= m_moviEnd - at;
    }

    bool InFile(uint64_t at, uint64_t bytes) const { return at <= m_fileLength && bytes <= m_fileLength - at; }

    // An OpenDML index: its entries inside the chunk, and the indexes or
    // data they name inside the file.
    bool OdmlIndexInside(uint64_t body, uint32_t size)
    {
        uint8_t header[kOdmlHeaderBytes];
        if (size < kOdmlHeaderBytes || !m_read(body, header, sizeof header))
            return false;
        const uint32_t entryBytes = uint32_t(header[0] | header[1] << 8) * 4;
        const uint8_t type = header[3];
        const uint64_t entries = Read32(header + 4);
        const uint64_t base = Read64(header + 12);  // the data's base, in an index of chunks
        if (type != kIndexOfIndexes && type != kIndexOfChunks)
            return true;  // not one readers take as an index
        if (entryBytes < (type == kIndexOfIndexes ? 16u : 8u) || entries * entryBytes > size - kOdmlHeaderBytes)
            return false;
        uint8_t entry[16];
        for (uint64_t i = 0; i < entries; ++i) {
            if (!m_read(body + kOdmlHeaderBytes + i * entryBytes, entry, type == kIndexOfIndexes ? 16 : 8))
                return false;
            const bool inside = type == kIndexOfIndexes
                                    ? InFile(Read64(entry), Read32(entry + 8))
                                    : base <= m_fileLength &&
                                          InFile(base + Read32(entry), Read32(entry + 4) & 0x7FFFFFFFu);
            if (!inside)
                return false;
        }
        return true;
    }

    const uint64_t m_fileLength;
    const RiffReader& m_read;
    bool m_haveMovi = false;
    uint64_t m_movi = 0;  // the 'movi' list's type
    uint64_t m_moviEnd = 0;
    bool m_haveIndex = false;
    uint64_t m_index = 0;  // the idx1 chunk's body
    uint32_t m_indexBytes = 0;
};

}  // namespace

AviSegmentFault CheckAviSegment(uint64_t fileLength, const RiffReader& read)
{
    return SegmentWalk(fileLength, read).Walk();
}
