#include "reelsmith/AviRiffWalk.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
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
// The main header (AVIMAINHEADER without its id and size) and the stream
// header up to its sample size (AVISTREAMHEADER without the frame rectangle).
const uint32_t kMainHeaderBytes = 56;
const uint32_t kStreamHeaderBytes = 48;
// The bytes after the first form are read this many at a time.
const size_t kScanBytes = 4096;
// Chunk ids name streams by two digits.
const size_t kMostStreams = 100;

// A chunk's place and size as one number: sums of them over the chunks of the
// 'movi' list and over the index entries agree only when the entries name the
// same chunks (a plain sum would let two misplaced entries cancel out).
uint64_t Mark(uint64_t offset, uint32_t size)
{
    auto mix = [](uint64_t x) {
        x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
        x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
        return x ^ (x >> 31);
    };
    return mix(mix(offset + 0x9E3779B97F4A7C15ull) + size);
}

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

// The stream a chunk id ("00dc", "01wb") names; -1 for other ids.
int StreamOf(const uint8_t* id)
{
    return IsDigit(id[0]) && IsDigit(id[1]) ? (id[0] - '0') * 10 + (id[1] - '0') : -1;
}

// A stream format this long is no format of a picture or a sound: only
// that much is kept.
const uint32_t kMostFormatBytes = 4096;

// Bytes of a picture enough to tell what coding it is in.
const size_t kFirstDataBytes = 16;

struct Stream
{
    bool haveHeader = false;
    bool haveFormat = false;
    AviStreamFacts facts;
    // The first and the last index entries with data: their ids, offsets and sizes.
    bool haveData = false;
    uint8_t dataId[4] = {};
    uint32_t dataOffset = 0;
    uint32_t dataBytes = 0;
    uint8_t lastId[4] = {};
    uint32_t lastOffset = 0;
    uint32_t lastBytes = 0;
    uint64_t indexMarks = 0;  // the sum of its index entries' marks
};

// The chunks of a stream's data in the 'movi' list: how many, and the sums
// of their marks with their offsets counted from the list's type and from
// the file's start.
struct MoviChunks
{
    uint64_t count = 0;
    uint64_t marksFromList = 0;
    uint64_t marksFromFile = 0;
};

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
        AviSegmentFault fault = List(12, 8 + uint64_t(size), 1, Place::Top);
        if (fault == AviSegmentFault::None)
            fault = CheckHeaders();
        if (fault == AviSegmentFault::None)
            fault = CheckIndex();
        if (fault == AviSegmentFault::None)
            fault = CheckEveryChunkIndexed();
        if (fault == AviSegmentFault::None)
            fault = CheckStreamLengths();
        return fault != AviSegmentFault::None ? fault : CheckNothingAfter(8 + uint64_t(size) + (size & 1));
    }

private:
    // Where a list lies, for the chunks the walk reads.
    enum class Place { Top, Headers, StreamList, Movi, Other };

    // The chunks of a list whose body runs from at to end.
    AviSegmentFault List(uint64_t at, uint64_t end, int depth, Place place)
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
            AviSegmentFault fault = AviSegmentFault::None;
            const bool afterMainHeader = place == Place::Headers && m_haveMainHeader;
            if (Is(header, "LIST")) {
                if (size < 4 || !m_read(body, header + 8, 4))
                    return AviSegmentFault::ChunkOutside;
                if (afterMainHeader)
                    TakeStreamSlot(Is(header + 8, "strl"));
                if (depth >= kDeepestList)
                    return AviSegmentFault::TooDeep;
                fault = List(body + 4, body + size, depth + 1, Enter(place, header + 8, body, size));
            } else {
                if (afterMainHeader)
                    TakeStreamSlot(false);
                fault = Chunk(place, header, body, size);
            }
            if (fault != AviSegmentFault::None)
                return fault;
            at = body + size + (size & 1);
        }
        return AviSegmentFault::None;
    }

    // The library takes the chunks of the header list after the main
    // header, one for each stream it counts, as the streams' lists: any
    // other chunk among them leaves a stream unread, which the reading of
    // the index then writes through. The stream lists right after it are
    // counted.
    void TakeStreamSlot(bool streamList)
    {
        if (m_slotsOpen && streamList)
            ++m_listsAfterMainHeader;
        else
            m_slotsOpen = false;
    }

    // The place inside a list of this type; the lists that matter are noted.
    Place Enter(Place place, const uint8_t* type, uint64_t body, uint32_t size)
    {
        if (place == Place::Top && Is(type, "hdrl") && !m_haveHeaders) {
            m_haveHeaders = true;
            return Place::Headers;
        }
        if (place == Place::Headers && Is(type, "strl")) {
            if (m_streams.size() == kMostStreams) {
                m_tooManyStreams = true;
                return Place::Other;
            }
            m_streams.emplace_back();
            return Place::StreamList;
        }
        if (place == Place::Top && Is(type, "movi") && !m_haveMovi) {
            m_haveMovi = true;
            m_movi = body;
            m_moviEnd = body + size;
            return Place::Movi;
        }
        // The record lists ('rec ') of the 'movi' list hold its chunks too.
        return place == Place::Movi ? Place::Movi : Place::Other;
    }

    AviSegmentFault Chunk(Place place, const uint8_t* id, uint64_t body, uint32_t size)
    {
        const int data = StreamOf(id);
        if (data >= 0 && place == Place::Movi) {
            MoviChunks& chunks = m_moviChunks[size_t(data)];
            ++chunks.count;
            chunks.marksFromList += Mark(body - 8 - m_movi, size);
            chunks.marksFromFile += Mark(body - 8, size);
        } else if (data >= 0) {
            m_dataOutsideMovi = true;  // the library reads no stream's data there
        }
        uint8_t fields[kMainHeaderBytes];
        if (place == Place::Headers && Is(id, "avih") && !m_haveMainHeader) {
            if (size < kMainHeaderBytes || !m_read(body, fields, kMainHeaderBytes))
                return AviSegmentFault::BadHeaders;
            m_haveMainHeader = true;
            m_declaredStreams = Read32(fields + 24);
        } else if (place == Place::StreamList && Is(id, "strh") && !m_streams.back().haveHeader) {
            if (size < kStreamHeaderBytes || !m_read(body, fields, kStreamHeaderBytes))
                return AviSegmentFault::BadHeaders;
            Stream& stream = m_streams.back();
            stream.haveHeader = true;
            stream.facts.type = Read32(fields);
            stream.facts.start = Read32(fields + 28);
            stream.facts.length = Read32(fields + 32);
            stream.facts.sampleSize = Read32(fields + 44);
        } else if (place == Place::StreamList && Is(id, "strf") && !m_streams.back().haveFormat) {
            Stream& stream = m_streams.back();
            stream.haveFormat = true;
            stream.facts.format.resize(std::min(size, kMostFormatBytes));
            if (!stream.facts.format.empty() && !m_read(body, stream.facts.format.data(), stream.facts.format.size()))
                return AviSegmentFault::BadHeaders;
        } else if (place == Place::Top && Is(id, "idx1") && !m_haveIndex) {
            m_haveIndex = true;
            m_index = body;
            m_indexBytes = size;
        } else if (Is(id, "indx") || (id[0] == 'i' && id[1] == 'x' && IsDigit(id[2]) && IsDigit(id[3]))) {
            if (!OdmlIndexInside(body, size))
                return AviSegmentFault::IndexOutside;
        }
        return AviSegmentFault::None;
    }

    AviSegmentFault CheckHeaders() const
    {
        if (!m_haveMainHeader || m_tooManyStreams || m_streams.empty() || m_declaredStreams != m_streams.size() ||
            m_listsAfterMainHeader < m_declaredStreams)
            return AviSegmentFault::BadHeaders;
        for (const Stream& stream : m_streams) {
            if (!stream.haveHeader || !stream.haveFormat)
                return AviSegmentFault::BadHeaders;
        }
        return AviSegmentFault::None;
    }

    // idx1: each entry's chunk (its header and the size the entry gives)
    // inside the 'movi' list, all entries counted from the list's type or all
    // from the file's start; each of a declared stream or a record list.
    AviSegmentFault CheckIndex()
    {
        if (!m_haveMovi || !m_haveIndex)
            return AviSegmentFault::NoIndex;
        const uint64_t entries = m_indexBytes / kIndexEntryBytes;
        bool fromList = true;
        bool fromFile = true;
        std::vector<uint8_t> block(size_t(std::min<uint64_t>(entries, kEntriesPerRead)) * kIndexEntryBytes);
        for (uint64_t first = 0; first < entries; first += kEntriesPerRead) {
            const size_t count = size_t(std::min<uint64_t>(entries - first, kEntriesPerRead));
            if (!m_read(m_index + first * kIndexEntryBytes, block.data(), count * kIndexEntryBytes))
                return AviSegmentFault::IndexOutside;
            for (size_t i = 0; i < count; ++i) {
                const uint8_t* entry = &block[i * kIndexEntryBytes];
                const int stream = StreamOf(entry);
                const uint64_t offset = Read32(entry + 8);
                const uint64_t bytes = 8 + uint64_t(Read32(entry + 12));
                if (stream >= 0 && size_t(stream) < m_streams.size()) {
                    Stream& found = m_streams[size_t(stream)];
                    ++found.facts.indexEntries;
                    found.facts.indexedBytes += bytes - 8;
                    found.indexMarks += Mark(offset, uint32_t(bytes - 8));
                    if (bytes > 8) {
                        const uint32_t size = Read32(entry + 12);
                        if (!found.haveData) {
                            found.haveData = true;
                            std::memcpy(found.dataId, entry, 4);
                            found.dataOffset = Read32(entry + 8);
                            found.dataBytes = size;
                            found.facts.smallestData = size;
                        }
                        std::memcpy(found.lastId, entry, 4);
                        found.lastOffset = Read32(entry + 8);
                        found.lastBytes = size;
                        found.facts.smallestData = std::min(found.facts.smallestData, size);
                        found.facts.largestData = std::max(found.facts.largestData, size);
                    }
                } else if (!Is(entry, "rec ") && !Is(entry, "LIST")) {
                    return AviSegmentFault::IndexOutside;
                }
                fromList = fromList && InMovi(m_movi + offset, bytes);
                fromFile = fromFile && InMovi(offset, bytes);
            }
            if (!fromList && !fromFile)
                return AviSegmentFault::IndexOutside;
        }
        m_fromList = fromList;
        m_fromFile = fromFile;
        for (Stream& stream : m_streams) {
            if (!stream.haveData)
                continue;
            if (!ReadData(stream.dataId, stream.dataOffset, stream.dataBytes, fromList, fromFile,
                          stream.facts.firstData, stream.facts.firstDataAt) ||
                !ReadData(stream.lastId, stream.lastOffset, stream.lastBytes, fromList, fromFile,
                          stream.facts.lastData, stream.facts.lastDataAt))
                return AviSegmentFault::IndexOutside;
            stream.facts.firstDataBytes = stream.facts.firstDataAt != 0 ? stream.dataBytes : 0;
            stream.facts.lastDataBytes = stream.facts.lastDataAt != 0 ? stream.lastBytes : 0;
        }
        return AviSegmentFault::None;
    }

    // The first bytes of a chunk with data, and where its body lies, where a
    // chunk of its entry's id lies at the entry's offset from the base the
    // offsets count from; false when they cannot be read.
    bool ReadData(const uint8_t* entryId, uint32_t offset, uint32_t bytes, bool fromList, bool fromFile,
                  std::vector<uint8_t>& first, uint64_t& bodyAt)
    {
        const uint64_t places[] = {fromList ? m_movi + offset : 0, fromFile ? offset : 0};
        for (const uint64_t at : places) {
            uint8_t id[4];
            if (at == 0)
                continue;  // not a base the offsets count from
            if (!m_read(at, id, sizeof id))
                return false;
            if (std::memcmp(id, entryId, sizeof id) != 0)
                continue;
            first.resize(std::min<size_t>(bytes, kFirstDataBytes));
            bodyAt = at + 8;
            return m_read(at + 8, first.data(), first.size());
        }
        return true;
    }

    // The library reads a stream's data only through the index, and each
    // chunk as its entry names it: every chunk of a stream's data lies in the
    // 'movi' list, named by one entry of its stream with its place and size
    // (the chunks' marks and the entries' agree, counted from one base for
    // every stream).
    AviSegmentFault CheckEveryChunkIndexed()
    {
        if (m_dataOutsideMovi)
            return AviSegmentFault::NotAllRead;
        bool fromList = m_fromList;
        bool fromFile = m_fromFile;
        for (size_t n = 0; n < kMostStreams; ++n) {
            const MoviChunks& chunks = m_moviChunks[n];
            if (n >= m_streams.size()) {
                if (chunks.count != 0)
                    return AviSegmentFault::NotAllRead;
                continue;
            }
            const Stream& stream = m_streams[n];
            if (chunks.count != stream.facts.indexEntries)
                return AviSegmentFault::NotAllRead;
            fromList = fromList && chunks.marksFromList == stream.indexMarks;
            fromFile = fromFile && chunks.marksFromFile == stream.indexMarks;
        }
        if (!fromList && !fromFile)
            return AviSegmentFault::NotAllRead;
        m_indexBase = fromList ? m_movi : 0;
        return AviSegmentFault::None;
    }

    // The library reads a stream from its start for as long as its header
    // counts, in the stream's units: frames, the p-th taken from the p-th
    // index entry, or samples of the sample size in the entries' bytes. A
    // stream of frames that its header ends before its index leaves the
    // frames after it out.
    AviSegmentFault CheckStreamLengths() const
    {
        for (const Stream& stream : m_streams) {
            const AviStreamFacts& facts = stream.facts;
            const uint64_t held =
                facts.sampleSize == 0 ? facts.indexEntries : facts.indexedBytes / facts.sampleSize;
            if (uint64_t(facts.start) + facts.length > held)
                return AviSegmentFault::StreamPastIndex;
            if (facts.sampleSize == 0 && uint64_t(facts.start) + facts.length < held)
                return AviSegmentFault::NotAllRead;
        }
        return AviSegmentFault::None;
    }

    // The library reads the first form alone: a file that goes on past it
    // with another (a second 'AVI ' form, or the 'AVIX' forms of a file past
    // 1 GB) or with anything else holds what a join would lose. Only the zero
    // bytes writers may leave after it (Wine's library leaves some after its
    // index) are no part of the recording.
    AviSegmentFault CheckNothingAfter(uint64_t at) const
    {
        uint8_t block[kScanBytes];
        while (at < m_fileLength) {
            const size_t n = size_t(std::min<uint64_t>(sizeof block, m_fileLength - at));
            if (!m_read(at, block, n) || std::find_if(block, block + n, [](uint8_t b) { return b != 0; }) != block + n)
                return AviSegmentFault::MoreAfterForm;
            at += n;
        }
        return AviSegmentFault::None;
    }

public:
    void Report(AviSegmentFacts& facts) const
    {
        facts.streams.clear();
        for (const Stream& stream : m_streams)
            facts.streams.push_back(stream.facts);
        facts.indexAt = m_index;
        facts.indexBytes = m_indexBytes;
        facts.indexBase = m_indexBase;
    }

private:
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
    bool m_haveHeaders = false;
    bool m_haveMainHeader = false;
    uint32_t m_declaredStreams = 0;
    bool m_slotsOpen = true;             // only stream lists so far after the main header
    uint32_t m_listsAfterMainHeader = 0;  // and how many
    std::vector<Stream> m_streams;  // one per 'strl' list, in order
    bool m_tooManyStreams = false;
    bool m_haveMovi = false;
    uint64_t m_movi = 0;  // the 'movi' list's type
    uint64_t m_moviEnd = 0;
    bool m_haveIndex = false;
    uint64_t m_index = 0;  // the idx1 chunk's body
    uint32_t m_indexBytes = 0;
    bool m_fromList = false;  // every entry lies in the 'movi' list counted from the list's type
    bool m_fromFile = false;  // and from the file's start
    uint64_t m_indexBase = 0;
    MoviChunks m_moviChunks[kMostStreams];  // by the stream number of their ids
    bool m_dataOutsideMovi = false;
};

}  // namespace

AviSegmentFault CheckAviSegment(uint64_t fileLength, const RiffReader& read, AviSegmentFacts* facts)
{
    SegmentWalk walk(fileLength, read);
    const AviSegmentFault fault = walk.Walk();
    if (facts != nullptr)
        walk.Report(*facts);
    return fault;
}

bool ForEachIndexedChunk(const AviSegmentFacts& facts, int stream, const RiffReader& read,
                         const std::function<bool(uint64_t at, uint32_t bytes)>& chunk)
{
    const uint64_t entries = facts.indexBytes / kIndexEntryBytes;
    std::vector<uint8_t> block(size_t(std::min<uint64_t>(entries, kEntriesPerRead)) * kIndexEntryBytes);
    for (uint64_t first = 0; first < entries; first += kEntriesPerRead) {
        const size_t count = size_t(std::min<uint64_t>(entries - first, kEntriesPerRead));
        if (!read(facts.indexAt + first * kIndexEntryBytes, block.data(), count * kIndexEntryBytes))
            return false;
        for (size_t i = 0; i < count; ++i) {
            const uint8_t* entry = &block[i * kIndexEntryBytes];
            if (StreamOf(entry) == stream && !chunk(facts.indexBase + Read32(entry + 8) + 8, Read32(entry + 12)))
                return false;
        }
    }
    return true;
}

const AviStreamFacts* FirstStreamOf(const AviSegmentFacts& facts, uint32_t type)
{
    for (const AviStreamFacts& stream : facts.streams) {
        if (stream.type == type)
            return &stream;
    }
    return nullptr;
}

bool VideoFormatIsPlayable(const uint8_t* format, size_t bytes)
{
    const uint32_t kHeaderBytes = 40;
    const int32_t kMostPixels = 16384;
    if (bytes < kHeaderBytes)
        return false;
    const uint32_t size = Read32(format);
    const int32_t width = int32_t(Read32(format + 4));
    const int32_t height = int32_t(Read32(format + 8));
    const uint16_t bits = uint16_t(format[14] | format[15] << 8);
    const uint32_t compression = Read32(format + 16);
    if (size < kHeaderBytes || size > bytes || width < 1 || width > kMostPixels || height == 0 ||
        height < -kMostPixels || height > kMostPixels)
        return false;
    switch (compression) {
    case 0:  // BI_RGB
        return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
    case 1:  // BI_RLE8
        return bits == 8;
    case 2:  // BI_RLE4
        return bits == 4;
    case 3:  // BI_BITFIELDS
        return bits == 16 || bits == 32;
    }
    static const uint32_t kDecoded[] = {
        FourCc("H264"), FourCc("h264"), FourCc("X264"), FourCc("x264"), FourCc("avc1"), FourCc("AVC1"),
        FourCc("XVID"), FourCc("xvid"), FourCc("DIVX"), FourCc("divx"), FourCc("DX50"), FourCc("FMP4"),
        FourCc("MP4V"), FourCc("mp4v"), FourCc("MJPG"), FourCc("mjpg"), FourCc("cvid"), FourCc("CRAM"),
        FourCc("MSVC"), FourCc("msvc"), FourCc("WHAM"),
    };
    for (uint32_t code : kDecoded) {
        if (compression == code)
            return true;
    }
    return false;
}

namespace {

bool IsOneOf(uint32_t code, std::initializer_list<uint32_t> codes)
{
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// The codings whose pictures begin with bytes that tell them.
enum class Signature { None, H264, Mpeg4, Jpeg };

Signature SignatureOf(uint32_t compression)
{
    if (IsOneOf(compression, {FourCc("H264"), FourCc("h264"), FourCc("X264"), FourCc("x264"), FourCc("avc1"),
                              FourCc("AVC1")}))
        return Signature::H264;
    if (IsOneOf(compression, {FourCc("XVID"), FourCc("xvid"), FourCc("DIVX"), FourCc("divx"), FourCc("DX50"),
                              FourCc("FMP4"), FourCc("MP4V"), FourCc("mp4v")}))
        return Signature::Mpeg4;
    if (IsOneOf(compression, {FourCc("MJPG"), FourCc("mjpg")}))
        return Signature::Jpeg;
    return Signature::None;
}

}  // namespace

bool PictureDataFitsFormat(const uint8_t* format, size_t formatBytes, const std::vector<uint8_t>& data)
{
    if (formatBytes < 20 || data.empty())
        return true;
    const size_t n = data.size();
    const uint8_t* d = data.data();
    // The byte after a start code (00 00 01, H.264's also 00 00 00 01).
    const bool threeByteStart = n >= 4 && d[0] == 0 && d[1] == 0 && d[2] == 1;
    const bool fourByteStart = n >= 5 && d[0] == 0 && d[1] == 0 && d[2] == 0 && d[3] == 1;
    switch (SignatureOf(Read32(format + 16))) {
    case Signature::H264: {
        if (!threeByteStart && !fourByteStart)
            return false;
        // A NAL unit's header: the forbidden bit clear, a unit type of 1 to 23.
        const uint8_t nal = d[threeByteStart ? 3 : 4];
        return (nal & 0x80) == 0 && (nal & 0x1F) >= 1 && (nal & 0x1F) <= 23;
    }
    case Signature::Mpeg4:
        // Video object and layer (0x00-0x2F), sequence, group, object plane (0xB0-0xB6).
        return threeByteStart && (d[3] <= 0x2F || (d[3] >= 0xB0 && d[3] <= 0xB6));
    case Signature::Jpeg:
        return n >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF;
    case Signature::None:
        break;
    }
    return true;
}

bool PictureFormatHasSignature(const uint8_t* format, size_t formatBytes)
{
    return formatBytes >= 20 && SignatureOf(Read32(format + 16)) != Signature::None;
}

uint64_t UncompressedPictureBytes(const uint8_t* format, size_t formatBytes)
{
    if (formatBytes < 20)
        return 0;
    const uint32_t compression = Read32(format + 16);
    if (compression != 0 && compression != 3)  // BI_RGB, BI_BITFIELDS
        return 0;
    const int32_t width = int32_t(Read32(format + 4));
    const int32_t height = int32_t(Read32(format + 8));
    const uint16_t bits = uint16_t(format[14] | format[15] << 8);
    if (width <= 0 || height == 0 || height == INT32_MIN)
        return 0;
    const uint64_t rowBytes = (uint64_t(width) * bits + 31) / 32 * 4;
    return rowBytes * uint64_t(height < 0 ? -int64_t(height) : int64_t(height));
}

bool IsRunLengthFormat(const uint8_t* format, size_t formatBytes)
{
    if (formatBytes < 20)
        return false;
    const uint32_t compression = Read32(format + 16);
    return compression == 1 || compression == 2;  // BI_RLE8, BI_RLE4
}

bool RunLengthPictureFits(const uint8_t* format, size_t formatBytes, const std::vector<uint8_t>& picture)
{
    if (!IsRunLengthFormat(format, formatBytes) || !VideoFormatIsPlayable(format, formatBytes))
        return false;
    const bool fourBits = Read32(format + 16) == 2;
    const uint32_t mostColours = fourBits ? 16 : 256;
    const uint32_t colours = Read32(format + 32) != 0 ? Read32(format + 32) : mostColours;
    const int32_t height = int32_t(Read32(format + 8));
    if (colours > mostColours || uint64_t(Read32(format)) + uint64_t(colours) * 4 > formatBytes || height < 0)
        return false;
    const uint64_t width = Read32(format + 4);
    const uint64_t rows = uint64_t(height);
    const uint8_t* p = picture.data();
    const size_t n = picture.size();
    uint64_t x = 0, y = 0;
    size_t i = 0;
    while (n - i >= 2) {
        const uint8_t count = p[i], code = p[i + 1];
        i += 2;
        if (count != 0) {  // count pixels of one colour (or two, alternating)
            if (y >= rows || x + count > width)
                return false;
            x += count;
            continue;
        }
        switch (code) {
        case 0:  // end of a row
            x = 0;
            if (++y > rows)
                return false;
            break;
        case 1:  // end of the picture
            return true;
        case 2:  // a move right and up
            if (n - i < 2)
                return false;
            x += p[i], y += p[i + 1];
            i += 2;
            if (x > width || y > rows)
                return false;
            break;
        default: {  // code pixels as they are, in whole 16-bit words
            const size_t bytes = fourBits ? (code + 1u) / 2 : code;
            if (y >= rows || x + code > width || n - i < bytes + (bytes & 1))
                return false;
            x += code;
            i += bytes + (bytes & 1);
            break;
        }
        }
    }
    return false;  // the picture ends before its end code
}

PictureCheck CheckPictureStream(const AviStreamFacts& stream)
{
    const uint8_t* format = stream.format.data();
    const size_t formatBytes = stream.format.size();
    if (stream.sampleSize != 0 || stream.start != 0 || !VideoFormatIsPlayable(format, formatBytes))
        return PictureCheck::Unplayable;
    const uint64_t pictureBytes = UncompressedPictureBytes(format, formatBytes);
    if (pictureBytes != 0) {
        // A chunk without data repeats the picture before it; any other must be one whole picture.
        if (stream.largestData != 0 && (stream.smallestData != pictureBytes || stream.largestData != pictureBytes))
            return PictureCheck::NotOfFormat;
        return PictureCheck::Playable;
    }
    if (!PictureFormatHasSignature(format, formatBytes))
        return PictureCheck::DecoderDecides;
    if (!PictureDataFitsFormat(format, formatBytes, stream.firstData) ||
        !PictureDataFitsFormat(format, formatBytes, stream.lastData))
        return PictureCheck::NotOfFormat;
    return PictureCheck::Playable;
}
