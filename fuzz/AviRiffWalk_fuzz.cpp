// The walk of a recorded segment before the AVI library opens it: it reads
// only inside the file, and its verdict agrees with a plain reading of the
// bytes: a segment it passes has every chunk of its RIFF list inside its
// parent, a main header counting its stream lists, which follow it before
// any other chunk (the library takes the chunks there as the streams'), and
// an idx1 whose entries all lie inside the 'movi' list from one base and
// name the chunks of stream data there, each once as it is, and no such chunk
// elsewhere; a segment it calls
// ChunkOutside has a chunk that runs past its parent; one it calls
// MoreAfterForm passes as a whole segment and has a byte other than zero
// after the first form; and zero bytes after the RIFF list change nothing,
// where any other byte makes a whole segment MoreAfterForm.
#include "reelsmith/AviRiffWalk.h"

#include "fuzz/FuzzSupport.h"
#include "fuzz/RiffModel.h"

#include <algorithm>
#include <cstring>
#include <tuple>

namespace {

using namespace riffmodel;

// A chunk of a stream's data: its stream, where its header lies and its size.
typedef std::tuple<int, uint64_t, uint32_t> DataChunk;

int StreamOf(const Bytes& file, uint64_t at)
{
    const uint8_t a = file[size_t(at)], b = file[size_t(at + 1)];
    return a >= '0' && a <= '9' && b >= '0' && b <= '9' ? (a - '0') * 10 + (b - '0') : -1;
}

// What a plain reading finds in the RIFF list.
struct Plain
{
    std::vector<DataChunk> moviData;  // in the first 'movi' list and its lists
    bool dataElsewhere = false;
    bool outside = false;  // a chunk or list runs past its parent
    int mainHeaders = 0;
    uint32_t declared = 0;  // streams the first main header counts
    uint32_t streamLists = 0;
    uint32_t listsAfterMain = 0;  // stream lists right after the first main header, before any other chunk
    bool slotsOpen = true;
    uint64_t movi = 0, moviEnd = 0;
    uint64_t index = 0;
    uint32_t indexBytes = 0;
    bool haveMovi = false, haveIndex = false, haveHeaders = false;
};

// The lists below depth 8 are the walk's TooDeep; a plain reading stops there.
void Read(const Bytes& file, uint64_t at, uint64_t end, int depth, const char* parent, Plain& plain,
          bool inMovi = false)
{
    while (at < end && !plain.outside) {
        if (end - at < 8) {
            plain.outside = end - at != 1;
            return;
        }
        const uint32_t size = Read32(file, at + 4);
        if (uint64_t(size) + 8 > end - at) {
            plain.outside = true;
            return;
        }
        const uint64_t body = at + 8;
        const bool afterMain = std::strcmp(parent, "hdrl") == 0 && plain.mainHeaders > 0;
        if (Is(file, at, "LIST")) {
            if (size < 4) {
                plain.outside = true;
                return;
            }
            if (afterMain && plain.slotsOpen && Is(file, body, "strl"))
                ++plain.listsAfterMain;
            else if (afterMain)
                plain.slotsOpen = false;
            const bool headers = depth == 1 && Is(file, body, "hdrl") && !plain.haveHeaders;
            plain.haveHeaders = plain.haveHeaders || headers;
            if (std::strcmp(parent, "hdrl") == 0 && Is(file, body, "strl"))
                ++plain.streamLists;
            const bool movi = depth == 1 && Is(file, body, "movi") && !plain.haveMovi;
            if (movi) {
                plain.haveMovi = true;
                plain.movi = body;
                plain.moviEnd = body + size;
            }
            if (depth < 8)
                Read(file, body + 4, body + size, depth + 1, headers ? "hdrl" : "", plain, inMovi || movi);
        } else if (StreamOf(file, at) >= 0) {
            if (inMovi)
                plain.moviData.emplace_back(StreamOf(file, at), at, size);
            else
                plain.dataElsewhere = true;
        } else if (std::strcmp(parent, "hdrl") == 0 && Is(file, at, "avih") && size >= 56 && plain.mainHeaders++ == 0) {
            plain.declared = Read32(file, body + 24);
        } else if (depth == 1 && Is(file, at, "idx1") && !plain.haveIndex) {
            plain.haveIndex = true;
            plain.index = body;
            plain.indexBytes = size;
        }
        if (afterMain && !Is(file, at, "LIST"))
            plain.slotsOpen = false;
        at = body + size + (size & 1);
    }
}

bool InMovi(const Plain& plain, uint64_t at, uint64_t bytes)
{
    return at >= plain.movi + 4 && at + bytes <= plain.moviEnd;
}

// Every idx1 entry inside the 'movi' list, all from its type or all from the file's start.
bool IndexInside(const Bytes& file, const Plain& plain)
{
    bool fromList = true, fromFile = true;
    for (uint64_t entry = plain.index; entry + 16 <= plain.index + plain.indexBytes; entry += 16) {
        const uint64_t offset = Read32(file, entry + 8);
        const uint64_t bytes = 8 + uint64_t(Read32(file, entry + 12));
        fromList = fromList && InMovi(plain, plain.movi + offset, bytes);
        fromFile = fromFile && InMovi(plain, offset, bytes);
    }
    return fromList || fromFile;
}

// The index's entries of stream data name the chunks of the 'movi' list, each
// once as it is, with their offsets from the list's type or the file's start.
bool IndexNamesEveryChunk(const Bytes& file, const Plain& plain)
{
    std::vector<DataChunk> movi = plain.moviData;
    std::sort(movi.begin(), movi.end());
    for (const uint64_t base : {plain.movi, uint64_t(0)}) {
        std::vector<DataChunk> named;
        for (uint64_t entry = plain.index; entry + 16 <= plain.index + plain.indexBytes; entry += 16) {
            if (StreamOf(file, entry) >= 0)
                named.emplace_back(StreamOf(file, entry), base + Read32(file, entry + 8), Read32(file, entry + 12));
        }
        std::sort(named.begin(), named.end());
        if (named == movi)
            return true;
    }
    return false;
}

AviSegmentFault Walk(const Bytes& file, size_t length)
{
    return CheckAviSegment(length, [&file, length](uint64_t at, uint8_t* out, size_t n) {
        FUZZ_CHECK(at <= length && n <= length - at);  // the walk reads only inside the file
        std::memcpy(out, &file[size_t(at)], n);
        return true;
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const Bytes file = Exact(data, size);
    const AviSegmentFault fault = Walk(file, file.size());
    if (fault == AviSegmentFault::NotAvi) {
        FUZZ_CHECK(size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "AVI ", 4) != 0);
        return 0;
    }
    FUZZ_CHECK(size >= 12);
    const uint32_t riff = Read32(file, 4);
    Plain plain;
    if (riff < 4 || uint64_t(riff) + 8 > size)
        plain.outside = true;
    else
        Read(file, 12, 8 + uint64_t(riff), 1, "AVI ", plain);

    if (fault == AviSegmentFault::ChunkOutside)
        FUZZ_CHECK(plain.outside);
    if (fault == AviSegmentFault::None || fault == AviSegmentFault::MoreAfterForm) {
        FUZZ_CHECK(!plain.outside);
        FUZZ_CHECK(plain.mainHeaders >= 1 && plain.declared == plain.streamLists && plain.streamLists >= 1);
        FUZZ_CHECK(plain.listsAfterMain >= plain.declared);
        FUZZ_CHECK(plain.haveMovi && plain.haveIndex && IndexInside(file, plain));
        FUZZ_CHECK(!plain.dataElsewhere && IndexNamesEveryChunk(file, plain));
    }
    // After the first form and its pad byte.
    const size_t after = plain.outside ? size : std::min<size_t>(size, 8 + size_t(riff) + (riff & 1));
    bool zerosAfter = !plain.outside;
    for (size_t at = after; at < size; ++at)
        zerosAfter = zerosAfter && data[at] == 0;
    if (fault == AviSegmentFault::MoreAfterForm)
        FUZZ_CHECK(!zerosAfter);
    if (zerosAfter) {
        // Zero bytes after the RIFF list are no part of the segment; any other byte is.
        Bytes longer = file;
        longer.insert(longer.end(), 8, 0);
        FUZZ_CHECK(Walk(longer, longer.size()) == fault);
        longer.push_back(data[0]);
        FUZZ_CHECK(Walk(longer, longer.size()) ==
                   (fault == AviSegmentFault::None ? AviSegmentFault::MoreAfterForm : fault));
    }
    return 0;
}
