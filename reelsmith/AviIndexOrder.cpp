#include "reelsmith/AviIndexOrder.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

namespace {

const size_t kEntryBytes = 16;
const uint32_t kKeyFrame = 0x10;  // AVIIF_KEYFRAME

uint32_t Read32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool Seek(std::FILE* file, uint64_t position)
{
    return position <= uint64_t(LONG_MAX) && std::fseek(file, long(position), SEEK_SET) == 0;
}

// The file's length in bytes; false when it cannot be told.
bool Length(std::FILE* file, uint64_t& length)
{
    if (std::fseek(file, 0, SEEK_END) != 0)
        return false;
    const long end = std::ftell(file);
    if (end < 0)
        return false;
    length = uint64_t(end);
    return true;
}

struct File
{
    explicit File(const std::string& path) : handle(std::fopen(path.c_str(), "r+b")) {}
    ~File()
    {
        if (handle != nullptr)
            std::fclose(handle);
    }
    std::FILE* handle;
};

}  // namespace

void SortAviIndexEntries(std::vector<uint8_t>& body)
{
    const size_t count = body.size() / kEntryBytes;
    std::vector<size_t> order(count);
    for (size_t i = 0; i < count; ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&body](size_t a, size_t b) {
        return Read32(&body[a * kEntryBytes + 8]) < Read32(&body[b * kEntryBytes + 8]);
    });
    std::vector<uint8_t> sorted(body);
    for (size_t i = 0; i < count; ++i)
        std::memcpy(&sorted[i * kEntryBytes], &body[order[i] * kEntryBytes], kEntryBytes);
    body.swap(sorted);
}

void MarkAviKeyFrames(std::vector<uint8_t>& body, const std::vector<bool>& keyFrames)
{
    size_t picture = 0;
    for (size_t at = 0; at + kEntryBytes <= body.size() && picture < keyFrames.size(); at += kEntryBytes) {
        uint8_t* id = &body[at];
        if (id[0] != '0' || id[1] != '0' || id[2] != 'd' || (id[3] != 'b' && id[3] != 'c'))
            continue;
        const bool key = keyFrames[picture++];
        id[3] = key ? 'b' : 'c';
        uint32_t flags = Read32(&body[at + 4]);
        flags = key ? flags | kKeyFrame : flags & ~kKeyFrame;
        for (int i = 0; i < 4; ++i)
            body[at + 4 + i] = uint8_t(flags >> (8 * i));
    }
}

AviIndexRewrite RewriteAviIndex(const std::string& path, const std::vector<bool>& keyFrames)
{
    File file(path);
    uint64_t length = 0;
    if (file.handle == nullptr || !Length(file.handle, length) || !Seek(file.handle, 0))
        return AviIndexRewrite::Unreadable;
    uint8_t riff[12];
    if (std::fread(riff, 1, sizeof riff, file.handle) != sizeof riff || std::memcmp(riff, "RIFF", 4) != 0 ||
        std::memcmp(riff + 8, "AVI ", 4) != 0)
        return AviIndexRewrite::Unreadable;
    // The sizes in the file are only claims: nothing is read, or allocated,
    // past the bytes the file holds. A file shorter than its RIFF list, or
    // with a chunk that runs past the list, was cut: the index, written
    // last, is gone or partial. A list too short for its own type is no
    // list at all.
    const uint64_t end = 8 + uint64_t(Read32(riff + 4));
    if (end < sizeof riff || end > length)
        return AviIndexRewrite::Unreadable;
    // The index is one of the RIFF list's own chunks, after the 'movi' list;
    // its offsets count from the 'movi' list's type.
    uint64_t movi = 0;
    for (uint64_t at = 12; at < end;) {
        // A pad byte may close the list; anything longer is a chunk header.
        if (end - at < 8) {
            if (end - at == 1)
                break;
            return AviIndexRewrite::Unreadable;
        }
        uint8_t header[12] = {};
        if (!Seek(file.handle, at) || std::fread(header, 1, sizeof header, file.handle) < 8)
            return AviIndexRewrite::Unreadable;
        const uint32_t size = Read32(header + 4);
        if (size > end - at - 8)
            return AviIndexRewrite::Unreadable;
        if (std::memcmp(header, "LIST", 4) == 0 && size >= 4 && std::memcmp(header + 8, "movi", 4) == 0)
            movi = at + 8;
        if (std::memcmp(header, "idx1", 4) == 0) {
            std::vector<uint8_t> body(size);
            if (!Seek(file.handle, at + 8) || std::fread(body.data(), 1, size, file.handle) != size)
                return AviIndexRewrite::Unreadable;
            SortAviIndexEntries(body);
            std::vector<uint8_t> before(body);
            MarkAviKeyFrames(body, keyFrames);
            // The chunks whose tag changes, each checked before any is written.
            std::vector<uint64_t> retagged;
            for (size_t entry = 0; entry + kEntryBytes <= size; entry += kEntryBytes) {
                if (std::memcmp(&before[entry], &body[entry], 4) == 0)
                    continue;
                const uint64_t chunk = movi + Read32(&body[entry + 8]);
                uint8_t id[4];
                if (movi == 0 || !Seek(file.handle, chunk) || std::fread(id, 1, 4, file.handle) != 4 ||
                    std::memcmp(id, &before[entry], 4) != 0)
                    return AviIndexRewrite::Unreadable;
                retagged.push_back(chunk);
            }
            for (size_t i = 0, entry = 0; entry + kEntryBytes <= size; entry += kEntryBytes) {
                if (i < retagged.size() && std::memcmp(&before[entry], &body[entry], 4) != 0) {
                    if (!Seek(file.handle, retagged[i++]) || std::fwrite(&body[entry], 1, 4, file.handle) != 4)
                        return AviIndexRewrite::Unreadable;
                }
            }
            if (!Seek(file.handle, at + 8) || std::fwrite(body.data(), 1, size, file.handle) != size ||
                std::fflush(file.handle) != 0)
                return AviIndexRewrite::Unreadable;
            return AviIndexRewrite::Rewritten;
        }
        at += 8 + uint64_t(size) + (size & 1);
    }
    return AviIndexRewrite::NoIndex;
}
