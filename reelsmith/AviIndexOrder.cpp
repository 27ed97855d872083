#include "reelsmith/AviIndexOrder.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

namespace {

const size_t kEntryBytes = 16;

uint32_t Read32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool Seek(std::FILE* file, uint64_t position)
{
    return position <= uint64_t(LONG_MAX) && std::fseek(file, long(position), SEEK_SET) == 0;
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

AviIndexOrder PutAviIndexInFileOrder(const std::string& path)
{
    File file(path);
    if (file.handle == nullptr)
        return AviIndexOrder::Unreadable;
    uint8_t riff[12];
    if (std::fread(riff, 1, sizeof riff, file.handle) != sizeof riff || std::memcmp(riff, "RIFF", 4) != 0 ||
        std::memcmp(riff + 8, "AVI ", 4) != 0)
        return AviIndexOrder::Unreadable;
    const uint64_t end = 8 + uint64_t(Read32(riff + 4));
    // The index is one of the RIFF list's own chunks, after the 'movi' list.
    for (uint64_t at = 12; at + 8 <= end;) {
        uint8_t header[8];
        if (!Seek(file.handle, at) || std::fread(header, 1, sizeof header, file.handle) != sizeof header)
            return AviIndexOrder::Unreadable;
        const uint32_t size = Read32(header + 4);
        if (std::memcmp(header, "idx1", 4) == 0) {
            std::vector<uint8_t> body(size);
            if (size > end - at - 8 || std::fread(body.data(), 1, size, file.handle) != size)
                return AviIndexOrder::Unreadable;
            SortAviIndexEntries(body);
            if (!Seek(file.handle, at + 8) || std::fwrite(body.data(), 1, size, file.handle) != size ||
                std::fflush(file.handle) != 0)
                return AviIndexOrder::Unreadable;
            return AviIndexOrder::Ordered;
        }
        at += 8 + uint64_t(size) + (size & 1);
    }
    return AviIndexOrder::NoIndex;
}
