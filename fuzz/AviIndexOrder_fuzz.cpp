// The joined file's index rewrite, on the input written to a file: nothing
// is allocated beyond what the file holds (libFuzzer's allocation limit
// stops a run that asks for a size the file only claims); a file it does not
// rewrite is left byte for byte; and a rewritten one is what a plain reading
// expects: its idx1 entries in file order (the same entries, ties in their
// order), the pictures' ids and key-frame flags as the key frames given, the
// chunk of each retagged entry carrying its new id, and no other byte
// changed. A file it finds no index in is whole: its RIFF list and every
// chunk in it lie inside the file.
#include "reelsmith/AviIndexOrder.h"

#include "fuzz/FuzzSupport.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

namespace {

uint32_t Read32(const std::string& bytes, size_t at)
{
    return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
           uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Where a plain walk of the RIFF list's own chunks finds the idx1 body (and
// its size) and the 'movi' list's type before it; false without an idx1
// chunk inside the file.
bool FindIndex(const std::string& file, size_t& body, uint32_t& size, uint64_t& movi)
{
    if (file.size() < 12)
        return false;
    const uint64_t end = std::min<uint64_t>(8 + uint64_t(Read32(file, 4)), file.size());
    movi = 0;
    for (uint64_t at = 12; at + 8 <= end;) {
        const uint32_t length = Read32(file, size_t(at + 4));
        if (file.compare(size_t(at), 4, "LIST") == 0 && length >= 4 && at + 12 <= file.size() &&
            file.compare(size_t(at + 8), 4, "movi") == 0)
            movi = at + 8;
        if (file.compare(size_t(at), 4, "idx1") == 0) {
            if (length > end - at - 8)
                return false;
            body = size_t(at + 8);
            size = length;
            return true;
        }
        at += 8 + uint64_t(length) + (length & 1);
    }
    return false;
}

// Whether a plain walk of the RIFF list's own chunks covers the whole list,
// inside the file, without an idx1 chunk: only such a file has no index (a
// file cut short may have lost it).
bool WholeWithoutIndex(const std::string& file)
{
    if (file.size() < 12)
        return false;
    // A list too short for its own type holds nothing whole.
    const uint64_t end = 8 + uint64_t(Read32(file, 4));
    if (end < 12 || end > file.size())
        return false;
    uint64_t at = 12;
    while (end - at >= 8) {
        const uint32_t length = Read32(file, size_t(at + 4));
        if (file.compare(size_t(at), 4, "idx1") == 0 || length > end - at - 8)
            return false;
        at += 8 + uint64_t(length) + (length & 1);
        if (at >= end)
            return true;  // the last chunk's pad byte may lie past the list
    }
    return end - at <= 1;
}

// The file each input is written to, in memory where the machine has it;
// removed when the run ends.
struct Scratch
{
    Scratch()
        : path(std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/aviindexorder-fuzz-" +
               std::to_string(getpid()) + ".avi")
    {
    }
    ~Scratch() { unlink(path.c_str()); }
    std::string path;
};

bool IsPicture(const char* id)
{
    return id[0] == '0' && id[1] == '0' && id[2] == 'd' && (id[3] == 'b' || id[3] == 'c');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const Scratch scratch;
    const std::string& path = scratch.path;
    FuzzedDataProvider choices(data, size);
    std::vector<bool> keyFrames(choices.ConsumeIntegralInRange<size_t>(0, 64));
    for (size_t i = 0; i < keyFrames.size(); ++i)
        keyFrames[i] = choices.ConsumeBool();
    const std::string before(reinterpret_cast<const char*>(data), size);
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(before.data(), std::streamsize(before.size()));

    const AviIndexRewrite result = RewriteAviIndex(path, keyFrames);
    const std::string after = ReadFile(path);
    if (result != AviIndexRewrite::Rewritten) {
        FUZZ_CHECK(after == before);
        if (result == AviIndexRewrite::NoIndex)
            FUZZ_CHECK(WholeWithoutIndex(before));
        return 0;
    }
    size_t body = 0;
    uint32_t bodySize = 0;
    uint64_t movi = 0;
    FUZZ_CHECK(FindIndex(before, body, bodySize, movi));
    FUZZ_CHECK(after.size() == before.size());
    const size_t count = bodySize / 16;

    // The entries in file order: a stable sort of the old ones by offset.
    std::vector<size_t> order(count);
    for (size_t i = 0; i < count; ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return Read32(before, body + a * 16 + 8) < Read32(before, body + b * 16 + 8);
    });
    std::vector<std::string> entries;
    size_t picture = 0;
    for (size_t i = 0; i < count; ++i) {
        std::string entry = before.substr(body + order[i] * 16, 16);
        if (IsPicture(&entry[0]) && picture < keyFrames.size()) {
            const bool key = keyFrames[picture++];
            entry[3] = key ? 'b' : 'c';
            entry[4] = char(key ? uint8_t(entry[4]) | 0x10 : uint8_t(entry[4]) & ~0x10);
        }
        entries.push_back(entry);
    }
    // The chunk each retagged entry names takes its new id; then the index
    // is written over whatever that touched.
    std::string expected = before;
    for (size_t i = 0; i < count; ++i) {
        if (entries[i].compare(0, 4, before, body + order[i] * 16, 4) == 0)
            continue;
        const uint64_t chunk = movi + Read32(entries[i], 8);
        FUZZ_CHECK(movi != 0 && chunk + 4 <= before.size());
        expected.replace(size_t(chunk), 4, entries[i], 0, 4);
    }
    for (size_t i = 0; i < count; ++i)
        expected.replace(body + i * 16, 16, entries[i]);
    FUZZ_CHECK(after == expected);
    return 0;
}
