// The BMP header checks on any file: a file they accept has its pixels, as
// many as the rows need, inside both the file and its stated size; and the
// header the writer makes for an accepted bitmap passes them too.
#include "foundation/library/controlslib/BmpFormat.h"

#include "fuzz/FuzzSupport.h"

#include <string.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < bmp::kFileHeaderBytes + bmp::kInfoHeaderBytes)
        return 0;
    bmp::FileHeader file;
    bmp::InfoHeader info;
    memcpy(&file, data, sizeof(file));
    memcpy(&info, data + sizeof(file), sizeof(info));
    uint32_t pixelBytes = 0;
    bmp::Error error = bmp::CheckHeaders(file, info, size, &pixelBytes);
    FUZZ_CHECK(*bmp::ErrorText(error) != '\0' || error == bmp::Error::None);
    if (error != bmp::Error::None)
        return 0;
    FUZZ_CHECK(info.width > 0 && info.height > 0 && info.compression == 0);
    FUZZ_CHECK(uint64_t(bmp::PaddedRowBytes(info.bitCount, uint32_t(info.width))) * uint32_t(info.height)
               == pixelBytes);
    FUZZ_CHECK(uint64_t(file.pixelOffset) + pixelBytes <= size);
    FUZZ_CHECK(uint64_t(file.pixelOffset) + pixelBytes <= file.fileSize);
    FUZZ_CHECK(bmp::PackedRowBytes(info.bitCount, uint32_t(info.width))
               <= bmp::PaddedRowBytes(info.bitCount, uint32_t(info.width)));
    if (info.bitCount <= 8)
        FUZZ_CHECK(bmp::NumColours(info) <= bmp::PaletteEntries(info.bitCount));
    // The pixels, read from an allocation of their own size.
    std::vector<uint8_t> pixels(data + file.pixelOffset, data + file.pixelOffset + pixelBytes);

    bmp::FileHeader made = bmp::MakeFileHeader(info);
    uint32_t madeBytes = 0;
    FUZZ_CHECK(bmp::CheckHeaders(made, info, made.fileSize, &madeBytes) == bmp::Error::None);
    FUZZ_CHECK(madeBytes == pixelBytes && made.fileSize == made.pixelOffset + pixelBytes);
    return 0;
}
