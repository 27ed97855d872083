/*
 * Checks the headers of a BMP before its pixels are read, and builds the file header that goes in
 * front of one being written. CheckHeaders runs the two smaller checks first, then the fields,
 * then the sizes computed from them, and returns the first failure. The functions keep no state.
 */
#include "foundation/library/controlslib/BmpFormat.h"

namespace bmp {

const char* ErrorText(Error error)
{
    switch (error) {
    case Error::None: return "";
    case Error::NotBmp: return "Error:Unexpected file type, not a DIB\n";
    case Error::Os2Header: return "Error:OS2 PM BMP Format not supported\n";
    case Error::BadWidth: return "Error:BMP width is not positive\n";
    case Error::BadHeight: return "Error:BMP height is not positive\n";
    case Error::BadBitCount: return "Error:BMP bit count not supported\n";
    case Error::Compressed: return "Error:compressed BMP not supported\n";
    case Error::TooManyColours: return "Error:BMP colour count too large\n";
    case Error::OffsetPastEnd: return "Error:BMP pixel offset past the end of the file\n";
    case Error::PixelsTooShort: return "Error:BMP pixel data too short\n";
    }
    // Reached only by a value that is none of the enumerators.
    return "Error:BMP\n";
}

Error CheckFileHeader(const FileHeader& file)
{
    return file.type == kTypeBM ? Error::None : Error::NotBmp;
}

Error CheckInfoHeaderSize(const InfoHeader& info)
{
    return info.size == kInfoHeaderBytes ? Error::None : Error::Os2Header;
}

Error CheckHeaders(const FileHeader& file, const InfoHeader& info, uint64_t available, uint32_t* pixelBytes)
{
    if (Error e = CheckFileHeader(file); e != Error::None)
        return e;
    if (Error e = CheckInfoHeaderSize(info); e != Error::None)
        return e;
    if (info.width <= 0)
        return Error::BadWidth;
    if (info.height <= 0)
        return Error::BadHeight;
    switch (info.bitCount) {
    case 1: case 4: case 8: case 16: case 24: case 32: break;
    default: return Error::BadBitCount;
    }
    if (info.compression != 0)
        return Error::Compressed;
    // A 4-bit image may use 16 colours; from 16 bits up the limit is the 256 entries held.
    const uint32_t limit = info.bitCount <= 8 ? (1u << info.bitCount) : kMaxColours;
    if (info.coloursUsed > limit)
        return Error::TooManyColours;
    // Must come before the subtractions below, which are unsigned and would wrap for an offset
    // past either end.
    if (file.pixelOffset > file.fileSize || file.pixelOffset > available)
        return Error::OffsetPastEnd;
    // The stored file size may claim more than the file holds: both bound it.
    const uint64_t row = (uint64_t(info.bitCount) * uint32_t(info.width) + 31) / 32 * 4;
    // At 24 bits, width 3 and height 2, a row is (72 + 31) / 32 * 4 = 12 bytes and need is 24. The
    // largest width, height and bit count still fit in 64 bits.
    const uint64_t need = row * uint32_t(info.height);
    if (need > file.fileSize - file.pixelOffset || need > available - file.pixelOffset || need > 0x7FFFFFFFu)
        return Error::PixelsTooShort;
    if (pixelBytes)
        *pixelBytes = uint32_t(need);
    return Error::None;
}

// Width and height must be positive, as both are cast to unsigned. An 8-bit 3 x 2 image gets
// offset 14 + 40 + 1024 = 1078 and file size 1078 + 8 = 1086.
FileHeader MakeFileHeader(const InfoHeader& info)
{
    const uint32_t tableBytes = 4 * PaletteEntries(info.bitCount);
    const uint32_t pixels = PaddedRowBytes(info.bitCount, uint32_t(info.width)) * uint32_t(info.height);
    FileHeader file{};
    file.type = kTypeBM;
    file.pixelOffset = kFileHeaderBytes + kInfoHeaderBytes + tableBytes;
    file.fileSize = file.pixelOffset + pixels;
    return file;
}

} // namespace bmp
