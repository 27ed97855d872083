// An independent reader of AVI files for tests: it walks every RIFF chunk,
// checks that each lies inside its parent, reads the main and stream headers
// and formats, collects each stream's data chunks and, when the file has an
// index (idx1), checks it against them. No Windows header.
//
//   AviFile avi;
//   std::string error;
//   ASSERT_TRUE(WalkAvi(ReadBytes(path), avi, error)) << error;
//   EXPECT_EQ("vids", avi.streams[0].type);
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

struct AviStream
{
    std::string type;  // strh fccType: "vids", "auds"
    uint32_t handler = 0;
    uint32_t scale = 0;
    uint32_t rate = 0;
    uint32_t length = 0;
    uint32_t quality = 0;
    uint32_t sampleSize = 0;
    // Video (strf BITMAPINFOHEADER).
    int32_t width = 0;
    int32_t height = 0;
    uint16_t bitCount = 0;
    uint32_t compression = 0;
    // Sound (strf WAVEFORMATEX).
    uint16_t formatTag = 0;
    uint16_t channels = 0;
    uint32_t samplesPerSec = 0;
    uint32_t avgBytesPerSec = 0;
    uint16_t blockAlign = 0;
    uint32_t formatBytes = 0;  // the strf chunk's size
    // Data chunks ("##dc", "##db", "##wb") in file order, empty ones included.
    std::vector<std::vector<uint8_t>> chunks;
    uint64_t dataBytes = 0;

    size_t NonEmptyChunks() const
    {
        size_t n = 0;
        for (const auto& chunk : chunks)
            n += chunk.empty() ? 0 : 1;
        return n;
    }
};

struct AviFile
{
    uint32_t microSecPerFrame = 0;
    uint32_t totalFrames = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<AviStream> streams;
    bool hasIndex = false;
    size_t indexEntries = 0;
};

namespace avi_walk {

inline uint32_t Read32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline uint16_t Read16(const uint8_t* p)
{
    return uint16_t(p[0] | p[1] << 8);
}

inline std::string Tag(const uint8_t* p)
{
    return std::string(reinterpret_cast<const char*>(p), 4);
}

struct DataChunk
{
    std::string id;
    size_t at;  // file offset of the chunk's id
    uint32_t size;
};

struct Walk
{
    Walk(const uint8_t* file, AviFile& out, std::string& error) : file(file), out(out), error(error) {}

    const uint8_t* file;
    AviFile& out;
    std::string& error;
    size_t moviAt = 0;  // file offset of the 'movi' list type
    std::vector<DataChunk> data;
    std::vector<DataChunk> others;  // chunks in 'movi' that are not stream data
    std::vector<uint8_t> index;
    bool haveIndex = false;

    bool Fail(const std::string& why)
    {
        error = why;
        return false;
    }

    // The stream a data chunk belongs to: its two leading digits.
    int StreamOf(const std::string& id) const
    {
        if (id.size() != 4 || id[0] < '0' || id[0] > '9' || id[1] < '0' || id[1] > '9')
            return -1;
        int n = (id[0] - '0') * 10 + (id[1] - '0');
        return n < int(out.streams.size()) ? n : -1;
    }

    bool List(size_t at, size_t size, const std::string& listType)
    {
        size_t end = at + size;
        while (at + 8 <= end) {
            std::string id = Tag(file + at);
            uint32_t length = Read32(file + at + 4);
            const uint8_t* body = file + at + 8;
            if (length > end - at - 8)
                return Fail("chunk '" + id + "' runs past its parent '" + listType + "'");
            if (id == "LIST" || id == "RIFF") {
                if (length < 4)
                    return Fail("LIST without a type");
                std::string type = Tag(body);
                if (type == "rec ")
                    others.push_back(DataChunk{ type, at, length });
                if (type == "movi")
                    moviAt = at + 8;
                if (!List(at + 12, length - 4, type))
                    return false;
            } else if (id == "avih" && length >= 40) {
                out.microSecPerFrame = Read32(body);
                out.totalFrames = Read32(body + 16);
                out.width = Read32(body + 32);
                out.height = Read32(body + 36);
            } else if (id == "strh" && length >= 48) {
                AviStream stream;
                stream.type = Tag(body);
                stream.handler = Read32(body + 4);
                stream.scale = Read32(body + 20);
                stream.rate = Read32(body + 24);
                stream.length = Read32(body + 32);
                stream.quality = Read32(body + 40);
                stream.sampleSize = Read32(body + 44);
                out.streams.push_back(stream);
            } else if (id == "strf" && !out.streams.empty()) {
                AviStream& stream = out.streams.back();
                stream.formatBytes = length;
                if (stream.type == "vids" && length >= 40) {
                    stream.width = int32_t(Read32(body + 4));
                    stream.height = int32_t(Read32(body + 8));
                    stream.bitCount = Read16(body + 14);
                    stream.compression = Read32(body + 16);
                } else if (stream.type == "auds" && length >= 16) {
                    stream.formatTag = Read16(body);
                    stream.channels = Read16(body + 2);
                    stream.samplesPerSec = Read32(body + 4);
                    stream.avgBytesPerSec = Read32(body + 8);
                    stream.blockAlign = Read16(body + 12);
                }
            } else if (listType == "movi" || listType == "rec ") {
                int stream = StreamOf(id);
                // Padding and the standard index's own chunks carry no stream data.
                bool other = id == "JUNK" || id.compare(0, 2, "ix") == 0;
                if (stream < 0 && !other)
                    return Fail("data chunk '" + id + "' of no stream");
                if (stream < 0) {
                    others.push_back(DataChunk{ id, at, length });
                    at += 8 + length + (length & 1);
                    continue;
                }
                out.streams[stream].chunks.emplace_back(body, body + length);
                out.streams[stream].dataBytes += length;
                data.push_back(DataChunk{ id, at, length });
            } else if (id == "idx1") {
                index.assign(body, body + length);
                haveIndex = true;
            }
            at += 8 + length + (length & 1);
        }
        if (at != end && !(at == end + 1))
            return Fail("trailing bytes in '" + listType + "'");
        return true;
    }

    // Every data chunk has one index entry with its id and size, at an
    // offset from the 'movi' list or from the file's start (entries need
    // not follow the file's order).
    bool CheckIndex()
    {
        out.hasIndex = haveIndex;
        if (!haveIndex)
            return true;
        if (index.size() % 16 != 0)
            return Fail("index of a partial entry");
        out.indexEntries = index.size() / 16;
        std::map<size_t, size_t> chunkAt;  // file offset -> data chunk
        for (size_t i = 0; i < data.size(); ++i)
            chunkAt[data[i].at] = i;
        std::map<size_t, std::string> otherAt;
        for (const DataChunk& other : others)
            otherAt[other.at] = other.id;
        std::vector<bool> indexed(data.size(), false);
        size_t dataEntries = 0;
        for (size_t i = 0; i < out.indexEntries; ++i) {
            const uint8_t* entry = index.data() + i * 16;
            std::string id = Tag(entry);
            uint32_t offset = Read32(entry + 8);
            uint32_t size = Read32(entry + 12);
            if (StreamOf(id) < 0) {
                // An entry of the index's own chunks or of a record list.
                if (otherAt.count(moviAt + offset) == 0 && otherAt.count(offset) == 0)
                    return Fail("index entry " + std::to_string(i) + " ('" + id + "') points at no chunk");
                continue;
            }
            auto found = chunkAt.find(moviAt + offset);
            if (found == chunkAt.end())
                found = chunkAt.find(offset);
            if (found == chunkAt.end() || indexed[found->second])
                return Fail("index entry " + std::to_string(i) + " ('" + id + "') points at no chunk of its own");
            const DataChunk& chunk = data[found->second];
            if (id != chunk.id || size != chunk.size)
                return Fail("index entry " + std::to_string(i) + " ('" + id + "', " + std::to_string(size) +
                            " bytes) does not match its chunk ('" + chunk.id + "', " + std::to_string(chunk.size) +
                            " bytes)");
            indexed[found->second] = true;
            ++dataEntries;
        }
        if (dataEntries != data.size())
            return Fail("index has " + std::to_string(dataEntries) + " entries for " + std::to_string(data.size()) +
                        " data chunks");
        return true;
    }
};

}  // namespace avi_walk

// False with a reason when the bytes are not a well-formed AVI, or when its
// index does not match its chunks.
inline bool WalkAvi(const std::string& bytes, AviFile& out, std::string& error)
{
    out = AviFile();
    const uint8_t* file = reinterpret_cast<const uint8_t*>(bytes.data());
    if (bytes.size() < 12 || avi_walk::Tag(file) != "RIFF" || avi_walk::Tag(file + 8) != "AVI ") {
        error = "not a RIFF AVI file";
        return false;
    }
    uint32_t length = avi_walk::Read32(file + 4);
    if (length < 4 || length > bytes.size() - 8) {
        error = "RIFF length " + std::to_string(length) + " beyond the file's " + std::to_string(bytes.size());
        return false;
    }
    avi_walk::Walk walk(file, out, error);
    return walk.List(12, length - 4, "AVI ") && walk.CheckIndex();
}
