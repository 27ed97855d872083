#include "reelsmith/SystemDecoder.h"

#include <windows.h>
#include <vfw.h>

#include <cstdlib>
#include <new>

namespace {

// The largest picture the walk lets through (16,384 pixels each way) at 32 bits.
const uint64_t kMostDecodedBytes = uint64_t(16384) * 16384 * 4;
// A decompressor's output format: its header and a colour table.
const LONG kMostOutputFormatBytes = 64 * 1024;

struct Decompressor
{
    HIC hic = nullptr;
    bool begun = false;
    ~Decompressor()
    {
        if (begun)
            ICDecompressEnd(hic);
        if (hic != nullptr)
            ICClose(hic);
    }
};

}  // namespace

bool PictureDecodesOnSystem(const std::vector<uint8_t>& format, const std::vector<uint8_t>& picture)
{
    if (format.size() < sizeof(BITMAPINFOHEADER) || picture.empty())
        return false;
    std::vector<uint8_t> input(format);
    // The decompressor reads as many bytes as the input format says.
    BITMAPINFOHEADER* in = reinterpret_cast<BITMAPINFOHEADER*>(input.data());
    in->biSizeImage = DWORD(picture.size());

    Decompressor decoder;
    decoder.hic = ICLocate(ICTYPE_VIDEO, 0, in, nullptr, ICMODE_DECOMPRESS);
    if (decoder.hic == nullptr)
        return false;
    const LONG outputBytes = LONG(ICDecompressGetFormatSize(decoder.hic, in));
    if (outputBytes < LONG(sizeof(BITMAPINFOHEADER)) || outputBytes > kMostOutputFormatBytes)
        return false;
    std::vector<uint8_t> output(size_t(outputBytes), 0);
    BITMAPINFOHEADER* out = reinterpret_cast<BITMAPINFOHEADER*>(output.data());
    if (ICDecompressGetFormat(decoder.hic, in, out) != ICERR_OK)
        return false;
    // Into a picture of the size the format gives, as a player shows it.
    if (out->biWidth != in->biWidth || std::labs(out->biHeight) != std::labs(in->biHeight) || out->biBitCount == 0)
        return false;
    const uint64_t rowBytes = (uint64_t(out->biWidth) * out->biBitCount + 31) / 32 * 4;
    uint64_t decodedBytes = rowBytes * uint64_t(std::labs(out->biHeight));
    if (out->biSizeImage > decodedBytes)
        decodedBytes = out->biSizeImage;
    if (decodedBytes == 0 || decodedBytes > kMostDecodedBytes)
        return false;
    std::vector<uint8_t> decoded;
    try {
        decoded.resize(size_t(decodedBytes));
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (ICDecompressBegin(decoder.hic, in, out) != ICERR_OK)
        return false;
    decoder.begun = true;
    // The decompressor only reads the picture; the call's pointer is not const.
    return ICDecompress(decoder.hic, 0, in, const_cast<uint8_t*>(picture.data()), out, decoded.data()) == ICERR_OK;
}
