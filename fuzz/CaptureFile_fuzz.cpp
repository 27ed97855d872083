// The search of a camera capture's AVI file for a picture, before the file
// is kept or removed: it reads only inside the file, and it says "no picture"
// only when a plain reading agrees that there is none: the file is empty, or
// an AVI file whose chunks all lie inside it up to its 'movi' list (or its
// end), and every chunk of that list (and of a record list in it) lies inside
// the list and is no video data chunk with bytes.
#include "capture/vantcamx/CaptureFile.h"

#include "fuzz/FuzzSupport.h"
#include "fuzz/RiffModel.h"

#include <cstring>

namespace {

using namespace riffmodel;

bool Search(const Bytes& file)
{
    const size_t length = file.size();
    return AviHoldsPicture(length, [&file, length](uint64_t at, uint8_t* out, size_t n) {
        FUZZ_CHECK(at <= length && n <= length - at);  // the search reads only inside the file
        std::memcpy(out, &file[size_t(at)], n);
        return true;
    });
}

// Whether the chunks from at to end (a 'movi' or record list's body) all lie
// inside it with no video chunk with bytes; record lists one deep.
bool NoPictureIn(const Bytes& file, uint64_t at, uint64_t end, int depth)
{
    while (at < end && end - at >= 8) {
        const uint32_t size = Read32(file, at + 4);
        if (uint64_t(size) > end - at - 8)
            return false;
        const bool digits = file[size_t(at)] >= '0' && file[size_t(at)] <= '9' && file[size_t(at + 1)] >= '0' &&
                            file[size_t(at + 1)] <= '9';
        if (depth == 1 && Is(file, at, "LIST") && size >= 4 && Is(file, at + 8, "rec ")) {
            if (!NoPictureIn(file, at + 12, at + 8 + size, 2))
                return false;
        } else if (digits && file[size_t(at + 2)] == 'd' && (file[size_t(at + 3)] == 'c' || file[size_t(at + 3)] == 'b') &&
                   size > 0) {
            return false;
        }
        at += 8 + uint64_t(size) + (size & 1);
    }
    return true;
}

bool PlainlyNoPicture(const Bytes& file)
{
    if (file.empty())
        return true;
    if (file.size() < 12 || !Is(file, 0, "RIFF") || !Is(file, 8, "AVI "))
        return false;
    uint64_t at = 12;
    while (at < file.size() && file.size() - at >= 8) {
        const uint32_t size = Read32(file, at + 4);
        if (file.size() - at >= 12 && Is(file, at, "LIST") && Is(file, at + 8, "movi")) {
            const uint64_t end = at + 8 + uint64_t(size);
            return NoPictureIn(file, at + 12, size < 4 || end > file.size() ? file.size() : end, 1);
        }
        if (uint64_t(size) > file.size() - at - 8)
            return false;
        at += 8 + uint64_t(size) + (size & 1);
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const Bytes file = Exact(data, size);
    if (!Search(file))
        FUZZ_CHECK(PlainlyNoPicture(file));
    return 0;
}
