// BMP file headers: layout, row sizes and the checks a file must pass before
// any of its pixel data is trusted. No system header: the bitmap class and
// its tests share these rules.
#pragma once

#include <cstddef>
#include <cstdint>

namespace bmp {

constexpr uint16_t kTypeBM = 0x4D42; // "BM"
constexpr uint32_t kFileHeaderBytes = 14;
constexpr uint32_t kInfoHeaderBytes = 40;
constexpr uint32_t kMaxColours = 256;
constexpr uint32_t kColourTableBytes = kMaxColours * 4;

#pragma pack(push, 1)
struct FileHeader {
    uint16_t type;
    uint32_t fileSize;
    uint16_t reserved1;
    uint16_t reserved2;
    uint32_t pixelOffset; // from the first byte of this header
};
struct InfoHeader {
    uint32_t size;
    int32_t width;
    int32_t height;
    uint16_t planes;
    uint16_t bitCount;
    uint32_t compression;
    uint32_t imageSize;
    int32_t xPelsPerMeter;
    int32_t yPelsPerMeter;
    uint32_t coloursUsed;
    uint32_t coloursImportant;
};
#pragma pack(pop)
static_assert(sizeof(FileHeader) == kFileHeaderBytes, "BMP file header is 14 bytes");
static_assert(sizeof(InfoHeader) == kInfoHeaderBytes, "BMP info header is 40 bytes");

enum class Error {
    None,
    NotBmp,           // type is not "BM"
    Os2Header,        // info header size other than 40
    BadWidth,         // width <= 0
    BadHeight,        // height <= 0 (top-down rows are not kept)
    BadBitCount,      // not 1, 4, 8, 16, 24 or 32
    Compressed,       // compression other than none
    TooManyColours,   // colours used over 2^bits or over the 256 entries held
    OffsetPastEnd,    // pixel offset beyond the file size
    PixelsTooShort,   // fewer than height x padded row bytes of pixels
};

// The trace text for an error; the first two are the texts the reader has
// always written.
const char* ErrorText(Error error);

inline uint32_t PackedRowBytes(uint32_t bits, uint32_t width)
{
    const uint64_t b = uint64_t(bits) * width;
    return uint32_t(b / 8 + (b % 8 ? 1 : 0));
}

inline uint32_t PaddedRowBytes(uint32_t bits, uint32_t width)
{
    return uint32_t((uint64_t(bits) * width + 31) / 32 * 4);
}

// Colour-table entries written for a bit count: 2, 16 or 256, otherwise none.
inline uint32_t PaletteEntries(uint32_t bitCount)
{
    switch (bitCount) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    default: return 0;
    }
}

// The colours-used field when nonzero, else 2 to the power of the bit count.
inline uint32_t NumColours(const InfoHeader& info)
{
    if (info.coloursUsed != 0)
        return info.coloursUsed;
    return info.bitCount < 32 ? (1u << info.bitCount) : 0xFFFFFFFFu;
}

Error CheckFileHeader(const FileHeader& file);
Error CheckInfoHeaderSize(const InfoHeader& info);

// Checks both headers of a file whose header starts `available` bytes before
// the end of the file. On success `pixelBytes` is height x padded row size:
// the bytes to read from the pixel offset, all of them inside the file.
Error CheckHeaders(const FileHeader& file, const InfoHeader& info, uint64_t available, uint32_t* pixelBytes);

// The file header the writer puts before a bitmap with this info header.
FileHeader MakeFileHeader(const InfoHeader& info);

} // namespace bmp
