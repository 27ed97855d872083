// The 'X264' VfW codec driver: DriverProc and the ICM messages of one open
// instance, over OpenH264 (H264Encoder, H264Decoder).
#include "outside/x264codec/X264Codec.h"

#include "outside/x264codec/AnnexB.h"

#include <cstring>
#include <new>

namespace
{
// Larger pictures than this are beyond the levels the engine codes.
const LONG MaxDimension = 4096;

// Heights must be positive, which in a DIB means bottom-up rows, and both sides even, since I420
// holds one chroma sample for each 2x2 block of pixels. A null header is refused here, so callers
// may pass one on unchecked.
bool IsRgbInput(const BITMAPINFOHEADER* bi)
{
    return bi && bi->biSize >= sizeof(BITMAPINFOHEADER) && bi->biCompression == BI_RGB
        && (bi->biBitCount == 16 || bi->biBitCount == 24 || bi->biBitCount == 32)
        && bi->biWidth > 0 && bi->biHeight > 0 && bi->biWidth <= MaxDimension && bi->biHeight <= MaxDimension
        && bi->biWidth % 2 == 0 && bi->biHeight % 2 == 0;
}

// AVI files and some callers spell a FourCC in lower case.
DWORD UpperFourCC(DWORD fourcc)
{
    // Works byte by byte from the lowest: 'h264' becomes 'H264', while digits and other characters
    // pass unchanged.
    DWORD upper = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        DWORD c = (fourcc >> shift) & 0xFF;
        if (c >= 'a' && c <= 'z')
            c -= 'a' - 'A';
        upper |= c << shift;
    }
    return upper;
}

// Unlike the RGB input, a coded format may have a negative height; callers compare its magnitude
// through Height.
bool IsCodedFormat(const BITMAPINFOHEADER* bi)
{
    if (!bi || bi->biSize < sizeof(BITMAPINFOHEADER))
        return false;
    DWORD fourcc = UpperFourCC(bi->biCompression);
    return (fourcc == FOURCC_X264 || fourcc == FOURCC_H264) && bi->biWidth > 0 && bi->biHeight != 0
        && bi->biWidth <= MaxDimension && bi->biHeight <= MaxDimension && bi->biHeight >= -MaxDimension;
}

LONG Height(const BITMAPINFOHEADER* bi)
{
    return bi->biHeight < 0 ? -bi->biHeight : bi->biHeight;
}

// Reads in without a null check, so in must have passed IsCodedFormat first. A top-down output
// (negative height) matches by magnitude, and 16 bits per pixel is not accepted here although the
// compressor reads it.
bool IsRgbOutputFor(const BITMAPINFOHEADER* in, const BITMAPINFOHEADER* out)
{
    return out && out->biSize >= sizeof(BITMAPINFOHEADER) && out->biCompression == BI_RGB
        && (out->biBitCount == 24 || out->biBitCount == 32) && out->biWidth == in->biWidth
        && Height(out) == Height(in);
}

// The height must be positive: a negative one would turn into a huge size_t.
size_t RgbImageSize(LONG width, LONG height, WORD bitCount)
{
    return ColourConvert::DibStride(width, bitCount) * size_t(height);
}
}

// Three bytes per pixel plus a fixed reserve: 1280x720 gives 2,768,896. At the 4096x4096 limit the
// result is 50,335,744, well inside a DWORD.
DWORD CX264Codec::MaxCodedSize(LONG width, LONG height)
{
    return DWORD(width) * DWORD(height) * 3 + 4096;
}

// A null info asks for the size needed. Otherwise the answer is built in a local copy and cut to
// the caller's size, so a short buffer is not overrun; the return value is the number of bytes
// written.
LRESULT CX264Codec::GetInfo(ICINFO* info, DWORD size) const
{
    if (!info)
        return sizeof(ICINFO);
    ICINFO local;
    std::memset(&local, 0, sizeof(local));
    local.dwSize = sizeof(ICINFO);
    local.fccType = ICTYPE_VIDEO;
    local.fccHandler = FOURCC_X264;
    local.dwFlags = VIDCF_TEMPORAL | VIDCF_FASTTEMPORALC | VIDCF_QUALITY;
    local.dwVersion = 1;
    local.dwVersionICM = ICVERSION;
    wcscpy(local.szName, L"X264");
    wcscpy(local.szDescription, L"Vistelle X264 H.264 codec");
    DWORD bytes = size < sizeof(ICINFO) ? size : DWORD(sizeof(ICINFO));
    std::memcpy(info, &local, bytes);
    return bytes;
}

LRESULT CX264Codec::GetDefaultQuality(DWORD* quality) const
{
    if (!quality)
        return ICERR_BADPARAM;
    *quality = 10000;
    return ICERR_OK;
}

LRESULT CX264Codec::GetQuality(DWORD* quality) const
{
    if (!quality)
        return ICERR_BADPARAM;
    *quality = m_quality;
    return ICERR_OK;
}

LRESULT CX264Codec::SetQuality(DWORD quality)
{
    // Values above the ICM maximum, among them ICQUALITY_DEFAULT with all its bits set, become
    // 10000.
    m_quality = quality > 10000 ? 10000 : quality;
    return ICERR_OK;
}

// Frame rate and bit rate are only stored here and reach the engine at the next CompressBegin,
// while the key-frame interval counts from the next frame on. A frame rate outside 1 to 240, or
// one with a zero scale, leaves the earlier value in place.
LRESULT CX264Codec::CompressFramesInfo(const ICCOMPRESSFRAMES* frames, DWORD size)
{
    if (!frames || size < sizeof(ICCOMPRESSFRAMES))
        return ICERR_BADPARAM;
    if (frames->dwRate > 0 && frames->dwScale > 0) {
        float rate = float(frames->dwRate) / float(frames->dwScale);
        if (rate >= 1.0f && rate <= 240.0f)
            m_frameRate = rate;
    }
    // lDataRate is bytes per second; 0 leaves the choice to the codec.
    if (frames->lDataRate > 0) {
        // Widened to 64 bits before the multiplication, which could overflow a LONG. 1,000 bytes
        // per second makes 8,000 bits and is raised to 16,000; 20,000,000 makes 160,000,000 and is
        // cut to 100,000,000.
        long long bits = (long long)frames->lDataRate * 8;
        m_bitRate = int(bits < 16000 ? 16000 : bits > 100000000 ? 100000000 : bits);
    }
    // A key rate of 0 ("no key frames after the first") would leave a receiver
    // that missed the first frame without a picture for good: keep the period.
    m_schedule.SetInterval(frames->lKeyRate);
    return ICERR_OK;
}

LRESULT CX264Codec::CompressQuery(const BITMAPINFOHEADER* in, const BITMAPINFOHEADER* out) const
{
    if (!IsRgbInput(in))
        return ICERR_BADFORMAT;
    // A null out asks only whether the input can be compressed at all. The input height is known
    // to be positive by now, so it is compared with the output's magnitude directly.
    if (out && !(IsCodedFormat(out) && out->biWidth == in->biWidth && Height(out) == in->biHeight))
        return ICERR_BADFORMAT;
    return ICERR_OK;
}

LRESULT CX264Codec::CompressGetFormat(const BITMAPINFOHEADER* in, BITMAPINFOHEADER* out) const
{
    if (!out)
        return sizeof(BITMAPINFOHEADER);
    if (!IsRgbInput(in))
        return ICERR_BADFORMAT;
    std::memset(out, 0, sizeof(BITMAPINFOHEADER));
    out->biSize = sizeof(BITMAPINFOHEADER);
    out->biWidth = in->biWidth;
    out->biHeight = in->biHeight;
    out->biPlanes = 1;
    out->biBitCount = 24;
    out->biCompression = FOURCC_H264;
    out->biSizeImage = MaxCodedSize(in->biWidth, in->biHeight);
    return ICERR_OK;
}

LRESULT CX264Codec::CompressGetSize(const BITMAPINFOHEADER* in, const BITMAPINFOHEADER*) const
{
    // The result is a byte count, so a format that cannot be compressed is reported as 0 and not
    // as an error code.
    if (!IsRgbInput(in))
        return 0;
    return LRESULT(MaxCodedSize(in->biWidth, in->biHeight));
}

LRESULT CX264Codec::CompressBegin(const BITMAPINFOHEADER* in, const BITMAPINFOHEADER* out)
{
    LRESULT query = CompressQuery(in, out);
    if (query != ICERR_OK)
        return query;
    // Ends a run that is still open and zeroes the remembered format. That is set again only after
    // the engine has opened, so a failed start leaves no size that a frame could match.
    CompressEnd();

    CH264EncoderSettings settings;
    settings.width = in->biWidth;
    settings.height = in->biHeight;
    settings.frameRate = m_frameRate;
    settings.bitRate = m_bitRate > 0 ? m_bitRate : CH264Encoder::DefaultBitRate(in->biWidth, in->biHeight, m_frameRate);
    // Sized once here; each Compress call writes its planes into this same buffer.
    m_picture.resize(ColourConvert::I420Size(in->biWidth, in->biHeight));
    if (!m_encoder.Open(settings))
        return ICERR_ERROR;
    m_compressWidth = in->biWidth;
    m_compressHeight = in->biHeight;
    m_compressBitCount = in->biBitCount;
    // A fresh encoder has no earlier picture to predict from, so the schedule must begin with a
    // key frame.
    m_schedule.Restart();
    return ICERR_OK;
}

LRESULT CX264Codec::Compress(ICCOMPRESS* compress, DWORD size)
{
    if (!compress || size < sizeof(ICCOMPRESS) || !compress->lpbiInput || !compress->lpInput
        || !compress->lpbiOutput || !compress->lpOutput)
        return ICERR_BADPARAM;
    // OUTSIDE_X264_SLOW_COMPRESS (milliseconds) makes every frame take that
    // long, whatever the graph does meanwhile: a frame still on its way
    // through the compressor when the graph stops.
    wchar_t slow[16] = {};
    // The call returns 0 when the variable is unset, 1 to 15 for text that fits, and the size
    // needed when it does not fit. Subtracting 1 unsigned turns 0 into the largest value, so a
    // single comparison lets through only 1 to 15.
    if (GetEnvironmentVariableW(L"OUTSIDE_X264_SLOW_COMPRESS", slow, 16) - 1u < 15u)
        Sleep(static_cast<DWORD>(_wtoi(slow)));
    // Wine's AVI Compressor filter compresses without ICM_COMPRESS_BEGIN:
    // the first frame starts the encoder as BEGIN would, from its own format.
    if (!m_encoder.IsOpen()) {
        LRESULT begun = CompressBegin(compress->lpbiInput, compress->lpbiOutput);
        if (begun != ICERR_OK)
            return begun;
    }
    // A frame of another size than the compressor was started for would be
    // read past its end: refuse it.
    const BITMAPINFOHEADER* in = compress->lpbiInput;
    if (!IsRgbInput(in) || in->biWidth != m_compressWidth || in->biHeight != m_compressHeight
        || in->biBitCount != m_compressBitCount)
        return ICERR_BADFORMAT;
    // BI_RGB allows a size of 0, meaning not stated; only a stated size that is too small for the
    // picture is refused.
    if (in->biSizeImage != 0 && in->biSizeImage < RgbImageSize(in->biWidth, in->biHeight, in->biBitCount))
        return ICERR_BADFORMAT;

    CPlanes planes = ColourConvert::I420Planes(m_picture.data(), int(m_compressWidth), int(m_compressHeight));
    ColourConvert::RgbToI420(static_cast<const uint8_t*>(compress->lpInput), int(m_compressWidth),
                             int(m_compressHeight), m_compressBitCount, true, planes);

    // Next advances the count, so it runs after the format checks: a refused frame does not use up
    // a place in the key-frame period.
    bool idr = m_schedule.Next((compress->dwFlags & ICCOMPRESS_KEYFRAME) != 0);
    bool isIdr = false;
    // ICCOMPRESS carries no length for lpOutput. The caller can only have gone by the size
    // CompressGetSize reported, so a larger result is given up before the copy.
    if (!m_encoder.Encode(ColourConvert::ConstPlanes(planes), idr, m_coded, isIdr) || m_coded.size() > MaxCodedSize(m_compressWidth, m_compressHeight)) {
        // The frame that follows a lost one starts a new run of frames.
        m_schedule.Restart();
        return ICERR_ERROR;
    }
    if (isIdr && !idr)
        m_schedule.Next(true);  // the engine made an IDR of its own: count from it

    std::memcpy(compress->lpOutput, m_coded.data(), m_coded.size());
    compress->lpbiOutput->biSizeImage = DWORD(m_coded.size());
    // Reports what the engine produced, not what was asked for. The pointer is optional.
    if (compress->lpdwFlags)
        *compress->lpdwFlags = isIdr ? AVIIF_KEYFRAME : 0;
    return ICERR_OK;
}

LRESULT CX264Codec::CompressEnd()
{
    // The frame rate, bit rate and key-frame interval are kept, so a later CompressBegin uses them
    // again.
    m_encoder.Close();
    m_compressWidth = m_compressHeight = 0;
    m_compressBitCount = 0;
    return ICERR_OK;
}

LRESULT CX264Codec::DecompressQuery(const BITMAPINFOHEADER* in, const BITMAPINFOHEADER* out) const
{
    // The input has to be tested first, because IsRgbOutputFor reads it. A null out asks about the
    // input alone.
    if (!IsCodedFormat(in))
        return ICERR_BADFORMAT;
    if (out && !IsRgbOutputFor(in, out))
        return ICERR_BADFORMAT;
    return ICERR_OK;
}

LRESULT CX264Codec::DecompressGetFormat(const BITMAPINFOHEADER* in, BITMAPINFOHEADER* out) const
{
    if (!out)
        return sizeof(BITMAPINFOHEADER);
    if (!IsCodedFormat(in))
        return ICERR_BADFORMAT;
    std::memset(out, 0, sizeof(BITMAPINFOHEADER));
    out->biSize = sizeof(BITMAPINFOHEADER);
    out->biWidth = in->biWidth;
    // The proposed output is bottom-up even when the coded format has a negative height.
    out->biHeight = Height(in);
    out->biPlanes = 1;
    out->biBitCount = 32;
    out->biCompression = BI_RGB;
    out->biSizeImage = DWORD(RgbImageSize(out->biWidth, out->biHeight, 32));
    return ICERR_OK;
}

LRESULT CX264Codec::DecompressBegin(const BITMAPINFOHEADER* in, const BITMAPINFOHEADER* out)
{
    // Unlike DecompressQuery, this needs an output format: a null out fails IsRgbOutputFor. The
    // test comes before DecompressEnd, so a refused call leaves a running decompression as it was.
    if (!IsCodedFormat(in) || !IsRgbOutputFor(in, out))
        return ICERR_BADFORMAT;
    DecompressEnd();
    if (!m_decoder.Open())
        return ICERR_ERROR;
    m_decompressWidth = in->biWidth;
    m_decompressHeight = Height(in);
    m_output = *out;
    m_output.biSize = sizeof(BITMAPINFOHEADER);
    return ICERR_OK;
}

LRESULT CX264Codec::Decompress(const ICDECOMPRESS* decompress, DWORD size)
{
    if (!decompress || size < sizeof(ICDECOMPRESS) || !decompress->lpbiInput || !decompress->lpInput
        || !decompress->lpbiOutput || !decompress->lpOutput)
        return ICERR_BADPARAM;
    if (!m_decoder.IsOpen())
        return ICERR_ERROR;
    const BITMAPINFOHEADER* in = decompress->lpbiInput;
    const BITMAPINFOHEADER* out = decompress->lpbiOutput;
    // The input must match the format given at the beginning, but the output is checked afresh
    // against the input, so its bit depth and row order may change from frame to frame.
    if (!IsCodedFormat(in) || in->biWidth != m_decompressWidth || Height(in) != m_decompressHeight
        || !IsRgbOutputFor(in, out))
        return ICERR_BADFORMAT;

    // The input is exactly biSizeImage bytes; trailing zeros carry nothing.
    const uint8_t* data = static_cast<const uint8_t*>(decompress->lpInput);
    size_t length = AnnexB::TrimTrailingZeros(data, in->biSizeImage);
    std::vector<AnnexB::NalUnit> units;
    if (!AnnexB::Split(data, length, units))
        return ICERR_ERROR;

    CDecodedPicture picture;
    // NoPicture counts as a failure too, because there would be nothing to write to the output for
    // this frame.
    if (m_decoder.Decode(data, length, picture) != CH264Decoder::Picture)
        return ICERR_ERROR;
    // A stream whose pictures differ from the format would overrun the output.
    if (picture.width != m_decompressWidth || picture.height != m_decompressHeight)
        return ICERR_ERROR;
    // Stands after the decoding because later pictures may be predicted from this one; a hurried
    // frame saves only the colour conversion.
    if (decompress->dwFlags & ICDECOMPRESS_HURRYUP)
        return ICERR_OK;
    // The last argument is true for a positive height, the DIB sign for bottom-up rows.
    ColourConvert::I420ToRgb(picture.planes, picture.width, picture.height,
                             static_cast<uint8_t*>(decompress->lpOutput), out->biBitCount, out->biHeight > 0);
    return ICERR_OK;
}

LRESULT CX264Codec::DecompressEnd()
{
    m_decoder.Close();
    m_decompressWidth = m_decompressHeight = 0;
    return ICERR_OK;
}

namespace
{
// Gives the two message parameters the types each handler expects. The header casts at the top
// read nothing, so they do no harm for messages whose parameters are something else.
LRESULT Dispatch(CX264Codec* codec, UINT msg, LPARAM lParam1, LPARAM lParam2)
{
    auto bi1 = reinterpret_cast<BITMAPINFOHEADER*>(lParam1);
    auto bi2 = reinterpret_cast<BITMAPINFOHEADER*>(lParam2);
    switch (msg) {
    case ICM_GETINFO:
        return codec->GetInfo(reinterpret_cast<ICINFO*>(lParam1), DWORD(lParam2));
    case ICM_GETDEFAULTQUALITY:
        return codec->GetDefaultQuality(reinterpret_cast<DWORD*>(lParam1));
    case ICM_GETQUALITY:
        return codec->GetQuality(reinterpret_cast<DWORD*>(lParam1));
    case ICM_SETQUALITY:
        return codec->SetQuality(DWORD(lParam1));
    case ICM_GETSTATE:
    case ICM_SETSTATE:
        return 0;  // no state: size 0, nothing to take
    case ICM_CONFIGURE:
    case ICM_ABOUT:
        return ICERR_UNSUPPORTED;
    case ICM_COMPRESS_FRAMES_INFO:
        return codec->CompressFramesInfo(reinterpret_cast<const ICCOMPRESSFRAMES*>(lParam1), DWORD(lParam2));
    case ICM_COMPRESS_QUERY:
        return codec->CompressQuery(bi1, bi2);
    case ICM_COMPRESS_GET_FORMAT:
        return codec->CompressGetFormat(bi1, bi2);
    case ICM_COMPRESS_GET_SIZE:
        return codec->CompressGetSize(bi1, bi2);
    case ICM_COMPRESS_BEGIN:
        return codec->CompressBegin(bi1, bi2);
    case ICM_COMPRESS:
        return codec->Compress(reinterpret_cast<ICCOMPRESS*>(lParam1), DWORD(lParam2));
    case ICM_COMPRESS_END:
        return codec->CompressEnd();
    case ICM_DECOMPRESS_QUERY:
        return codec->DecompressQuery(bi1, bi2);
    case ICM_DECOMPRESS_GET_FORMAT:
        return codec->DecompressGetFormat(bi1, bi2);
    case ICM_DECOMPRESS_BEGIN:
        return codec->DecompressBegin(bi1, bi2);
    case ICM_DECOMPRESS:
        return codec->Decompress(reinterpret_cast<const ICDECOMPRESS*>(lParam1), DWORD(lParam2));
    case ICM_DECOMPRESS_END:
        return codec->DecompressEnd();
    default:
        return ICERR_UNSUPPORTED;
    }
}
}

// The address of the codec object serves as the driver id: DRV_OPEN returns it, later messages
// bring it back, and DRV_CLOSE deletes it, which closes both engines through their destructors.
extern "C" LRESULT WINAPI DriverProc(DWORD_PTR driverId, HDRVR driver, UINT msg, LPARAM lParam1, LPARAM lParam2)
{
    switch (msg) {
    case DRV_LOAD:
    case DRV_FREE:
    case DRV_ENABLE:
    case DRV_DISABLE:
    case DRV_INSTALL:
    case DRV_REMOVE:
        return DRV_OK;
    case DRV_OPEN: {
        // lParam2 is the ICOPEN of ICOpen, or null when the driver is opened
        // without one (configuration).
        ICOPEN* open = reinterpret_cast<ICOPEN*>(lParam2);
        // The type is accepted in lower and upper case; for another type the 0 tells the caller
        // that the open failed.
        if (open && open->fccType != ICTYPE_VIDEO && open->fccType != mmioFOURCC('V', 'I', 'D', 'C'))
            return 0;
        // With nothrow, a failed allocation gives null, which is returned as 0 and reported in
        // dwError instead of being thrown.
        CX264Codec* codec = new (std::nothrow) CX264Codec;
        if (open)
            open->dwError = codec ? ICERR_OK : ICERR_MEMORY;
        return reinterpret_cast<LRESULT>(codec);
    }
    case DRV_CLOSE:
        delete reinterpret_cast<CX264Codec*>(driverId);
        return DRV_OK;
    case DRV_QUERYCONFIGURE:
        return 0;
    case DRV_CONFIGURE:
        return DRVCNF_CANCEL;
    }
    // Messages below DRV_USER belong to the general driver protocol; the ICM messages start at
    // DRV_USER and need an instance.
    if (msg < DRV_USER)
        return DefDriverProc(driverId, driver, msg, lParam1, lParam2);

    CX264Codec* codec = reinterpret_cast<CX264Codec*>(driverId);
    if (!codec)
        return ICERR_BADHANDLE;
    // Nothing may unwind into the caller's frames (C, other compilers).
    try {
        return Dispatch(codec, msg, lParam1, lParam2);
    } catch (const std::bad_alloc&) {
        return ICERR_MEMORY;
    } catch (...) {
        return ICERR_INTERNAL;
    }
}
