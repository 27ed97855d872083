// Encode and decode frames per second of X264Codec.dll through the system's
// ICM, at 640x480 and 1280x720, every frame made before the clock starts and
// the best of three passes kept. Run by codec_bench.sh, which times the
// engine alone (EngineEncode_bench, under Wine and natively) and the native
// OpenH264 console decoder on the same frames in the same run: the frames
// are written as I420 (the codec's own conversion) and the ICM stream is kept
// for the native decoder, with the length of each frame's access unit.
//
// Then, once the native decoder has written its pictures of that stream,
// the pictures mode judges the codec's decoded pictures against them: each
// frame through ICDecompress (RGB32) beside the native decoder's picture
// turned into RGB32 by libyuv called straight (the library the codec's
// conversion wraps: the same bytes), and beside the straight per-pixel
// formulas within kFormulaBound. A failure, a difference or a byte past the
// bound prints a WRONG: line naming the frame and the pixel, and the program
// ends with status 1.
//
//   X264Codec_bench.exe <output folder> [frames]
//   X264Codec_bench.exe pictures <output folder> <width> <height>
#include "bench/BenchClock.h"
#include "bench/BenchVerdict.h"
#include "outside/x264codec/ColourConvert.h"
#include "outside/x264codec/ColourFormulas.h"
#include "outside/x264codec/TestSequence.h"
#include "outside/x264codec/X264TestSupport.h"

#include <windows.h>
#include <vfw.h>

#include "libyuv/convert_argb.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
const DWORD X264 = mmioFOURCC('X', '2', '6', '4');

// The most a byte of the fast conversions may differ from the straight
// formulas': one step of rounding for luma, two for chroma and RGB, as the
// conversions' own test holds them.
const int kFormulaBound = 2;

CBenchVerdict g_verdict;

struct Size
{
    int width, height;
};

int MaxDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    int most = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        most = std::max(most, std::abs(int(a[i]) - int(b[i])));
    return most;
}

// The first byte that differs by more than bound; kNoDifference when none.
size_t FirstPast(const uint8_t* a, const uint8_t* b, size_t length, int bound)
{
    for (size_t i = 0; i < length; ++i) {
        if (std::abs(int(a[i]) - int(b[i])) > bound)
            return i;
    }
    return kNoDifference;
}

// Where byte `at` of a packed I420 picture lies: its plane, column and row.
std::string I420Place(size_t at, int w, int h)
{
    const size_t luma = size_t(w) * size_t(h), chroma = luma / 4;
    char text[64];
    if (at < luma)
        std::snprintf(text, sizeof(text), "Y at x=%d y=%d", int(at % size_t(w)), int(at / size_t(w)));
    else
        std::snprintf(text, sizeof(text), "%s at x=%d y=%d", at < luma + chroma ? "U" : "V",
                      int((at - luma) % chroma % size_t(w / 2)), int((at - luma) % chroma / size_t(w / 2)));
    return text;
}

// Where byte `at` of a bottom-up RGB32 DIB lies: the pixel (rows from the
// picture's top) and its channel.
std::string Rgb32Place(size_t at, int w, int h)
{
    static const char* const kChannels[] = { "blue", "green", "red", "fourth byte" };
    const size_t stride = ColourConvert::DibStride(w, 32);
    char text[64];
    std::snprintf(text, sizeof(text), "%s at x=%d y=%d", kChannels[at % 4], int(at % stride / 4),
                  h - 1 - int(at / stride));
    return text;
}

// The codec's two conversions alone, milliseconds per frame (best of three
// passes over the frames), beside the straight per-pixel formulas they
// replaced: the share of the ICM figures that is not the engine's. Once, the
// two sides' bytes are compared: the largest difference of a byte.
void Conversions(const char* tag, int w, int h, int frames)
{
    CBenchClock clock;
    std::vector<uint8_t> rgb24 = X264TestFrame(w, h, 24, 0);
    std::vector<uint8_t> planes(ColourConvert::I420Size(w, h));
    std::vector<uint8_t> rgb32(ColourConvert::DibStride(w, 32) * size_t(h));
    CPlanes out = ColourConvert::I420Planes(planes.data(), w, h);
    CConstPlanes in = ColourConvert::ConstPlanes(out);
    double best[4] = { 1e30, 1e30, 1e30, 1e30 };
    for (int pass = 0; pass < 3; ++pass) {
        LARGE_INTEGER t[5];
        t[0] = clock.Now();
        for (int i = 0; i < frames; ++i)
            ColourConvert::RgbToI420(rgb24.data(), w, h, 24, true, out);
        t[1] = clock.Now();
        for (int i = 0; i < frames; ++i)
            ColourFormulas::RgbToI420(rgb24.data(), w, h, 24, true, out);
        t[2] = clock.Now();
        for (int i = 0; i < frames; ++i)
            ColourConvert::I420ToRgb(in, w, h, rgb32.data(), 32, true);
        t[3] = clock.Now();
        for (int i = 0; i < frames; ++i)
            ColourFormulas::I420ToRgb(in, w, h, rgb32.data(), 32, true);
        t[4] = clock.Now();
        for (int k = 0; k < 4; ++k)
            best[k] = std::min(best[k], clock.Seconds(t[k], t[k + 1]) * 1000.0 / frames);
    }
    std::vector<uint8_t> formulasPlanes(planes.size()), formulasRgb32(rgb32.size());
    ColourConvert::RgbToI420(rgb24.data(), w, h, 24, true, out);
    ColourFormulas::RgbToI420(rgb24.data(), w, h, 24, true, ColourConvert::I420Planes(formulasPlanes.data(), w, h));
    ColourConvert::I420ToRgb(in, w, h, rgb32.data(), 32, true);
    ColourFormulas::I420ToRgb(in, w, h, formulasRgb32.data(), 32, true);
    std::printf("convert %s rgb24-to-i420 ms=%.3f formulas-ms=%.3f i420-to-rgb32 ms=%.3f formulas-ms=%.3f "
                "i420-max-diff=%d rgb32-max-diff=%d bound=%d\n",
                tag, best[0], best[1], best[2], best[3], MaxDifference(planes, formulasPlanes),
                MaxDifference(rgb32, formulasRgb32), kFormulaBound);
    size_t at = FirstPast(planes.data(), formulasPlanes.data(), planes.size(), kFormulaBound);
    if (at != kNoDifference)
        g_verdict.Wrong("%s: RGB24 to I420 is %d, the straight formulas %d, at %s of the test picture (bound %d)",
                        tag, planes[at], formulasPlanes[at], I420Place(at, w, h).c_str(), kFormulaBound);
    at = FirstPast(rgb32.data(), formulasRgb32.data(), rgb32.size(), kFormulaBound);
    if (at != kNoDifference)
        g_verdict.Wrong("%s: I420 to RGB32 is %d, the straight formulas %d, at %s of the test picture (bound %d)",
                        tag, rgb32[at], formulasRgb32[at], Rgb32Place(at, w, h).c_str(), kFormulaBound);
}

// One pass of the compressor over the prepared frames: the seconds spent in
// ICCompress alone, the access units kept in coded. False on a failure.
bool CompressPass(const char* tag, int pass, const std::vector<std::vector<uint8_t>>& frames, int w, int h,
                  BITMAPINFOHEADER& out, std::vector<std::vector<uint8_t>>& coded, double& seconds)
{
    HIC hic = ICOpen(ICTYPE_VIDEO, X264, ICMODE_COMPRESS);
    if (!hic) {
        g_verdict.Wrong("%s: ICOpen X264 for compressing failed", tag);
        return false;
    }
    BITMAPINFOHEADER in = X264RgbFormat(w, h, 24);
    out = {};
    ICCompressGetFormat(hic, &in, &out);
    std::vector<uint8_t> buffer(ICCompressGetSize(hic, &in, &out));
    if (ICCompressBegin(hic, &in, &out) != ICERR_OK) {
        g_verdict.Wrong("%s: ICCompressBegin refused RGB24", tag);
        ICClose(hic);
        return false;
    }
    CBenchClock clock;
    seconds = 0;
    coded.clear();
    bool ok = true;
    for (size_t i = 0; ok && i < frames.size(); ++i) {
        DWORD flags = 0, ckid = 0;
        LARGE_INTEGER start = clock.Now();
        DWORD result = ICCompress(hic, 0, &out, buffer.data(), &in, const_cast<uint8_t*>(frames[i].data()), &ckid,
                                  &flags, LONG(i), 0, 10000, nullptr, nullptr);
        seconds += clock.Seconds(start, clock.Now());
        if (result != ICERR_OK) {
            g_verdict.Wrong("%s: ICCompress refused frame %d of %d (pass %d): %ld", tag, int(i), int(frames.size()),
                            pass + 1, long(result));
            ok = false;
        } else {
            coded.emplace_back(buffer.begin(), buffer.begin() + out.biSizeImage);
        }
    }
    ICCompressEnd(hic);
    ICClose(hic);
    return ok;
}

// The coded format of the codec's stream at w x h, as ICCompressGetFormat gives it.
BITMAPINFOHEADER CodedFormat(int w, int h)
{
    BITMAPINFOHEADER in = X264RgbFormat(w, h, 24), out = {};
    if (HIC hic = ICOpen(ICTYPE_VIDEO, X264, ICMODE_COMPRESS)) {
        ICCompressGetFormat(hic, &in, &out);
        ICClose(hic);
    }
    return out;
}

// One pass of the decompressor over the access units: seconds in ICDecompress.
// picture(i, rgb) sees each decoded picture (outside the clock's passes only).
bool DecompressPass(const char* tag, int pass, const std::vector<std::vector<uint8_t>>& coded, int w, int h,
                    const BITMAPINFOHEADER& format, double& seconds,
                    void (*picture)(size_t, const std::vector<uint8_t>&, void*) = nullptr, void* context = nullptr)
{
    HIC hic = ICOpen(ICTYPE_VIDEO, X264, ICMODE_DECOMPRESS);
    BITMAPINFOHEADER codedFormat = format, pictureFormat = X264RgbFormat(w, h, 32);
    if (!hic || ICDecompressBegin(hic, &codedFormat, &pictureFormat) != ICERR_OK) {
        g_verdict.Wrong("%s: ICDecompressBegin refused the stream's format for RGB32", tag);
        if (hic)
            ICClose(hic);
        return false;
    }
    std::vector<uint8_t> rgb(pictureFormat.biSizeImage);
    CBenchClock clock;
    bool ok = true;
    LARGE_INTEGER start = clock.Now();
    for (size_t i = 0; ok && i < coded.size(); ++i) {
        codedFormat.biSizeImage = DWORD(coded[i].size());
        if (ICDecompress(hic, 0, &codedFormat, const_cast<uint8_t*>(coded[i].data()), &pictureFormat, rgb.data()) !=
            ICERR_OK) {
            g_verdict.Wrong("%s: ICDecompress refused frame %d of %d (pass %d, its access unit of %d bytes)", tag,
                            int(i), int(coded.size()), pass + 1, int(coded[i].size()));
            ok = false;
        } else if (picture) {
            picture(i, rgb, context);
        }
    }
    seconds = clock.Seconds(start, clock.Now());
    ICDecompressEnd(hic);
    ICClose(hic);
    return ok;
}

// Every frame is made (and written as I420 for the native side) before any
// clock starts; each side keeps its best of Passes passes.
const int Passes = 3;

bool Run(const std::string& folder, Size size, int frames)
{
    const int w = size.width, h = size.height;
    char tag[32];
    std::snprintf(tag, sizeof(tag), "%dx%d", w, h);
    std::string yuvPath = folder + "\\frames_" + tag + ".yuv";
    std::string streamPath = folder + "\\icm_" + tag + ".264";
    FILE* yuv = std::fopen(yuvPath.c_str(), "wb");
    if (!yuv) {
        std::printf("cannot write into %s\n", folder.c_str());
        return false;
    }
    std::vector<std::vector<uint8_t>> pictures;
    std::vector<uint8_t> planes(ColourConvert::I420Size(w, h));
    for (int i = 0; i < frames; ++i) {
        pictures.push_back(X264TestFrame(w, h, 24, i));
        ColourConvert::RgbToI420(pictures.back().data(), w, h, 24, true, ColourConvert::I420Planes(planes.data(), w, h));
        std::fwrite(planes.data(), 1, planes.size(), yuv);
    }
    std::fclose(yuv);

    BITMAPINFOHEADER out = {};
    std::vector<std::vector<uint8_t>> coded, firstCoded;
    double encodeSeconds = 1e30, decodeSeconds = 1e30;
    for (int pass = 0; pass < Passes; ++pass) {
        double seconds = 0;
        if (!CompressPass(tag, pass, pictures, w, h, out, coded, seconds))
            return false;
        encodeSeconds = std::min(encodeSeconds, seconds);
        if (pass == 0)
            firstCoded.swap(coded);
    }
    size_t totalBytes = 0;
    FILE* stream = std::fopen(streamPath.c_str(), "wb");
    FILE* units = std::fopen((streamPath + ".units").c_str(), "w");
    if (!stream || !units) {
        std::printf("cannot write into %s\n", folder.c_str());
        if (stream)
            std::fclose(stream);
        if (units)
            std::fclose(units);
        return false;
    }
    for (const std::vector<uint8_t>& unit : firstCoded) {
        std::fwrite(unit.data(), 1, unit.size(), stream);
        std::fprintf(units, "%u\n", unsigned(unit.size()));
        totalBytes += unit.size();
    }
    std::fclose(stream);
    std::fclose(units);
    for (int pass = 0; pass < Passes; ++pass) {
        double seconds = 0;
        if (!DecompressPass(tag, pass, firstCoded, w, h, out, seconds))
            return false;
        decodeSeconds = std::min(decodeSeconds, seconds);
    }

    std::printf("icm-encode %s frames=%d fps=%.1f kbit/s=%.0f\n", tag, frames, frames / encodeSeconds,
                totalBytes * 8.0 / 1000.0 / (frames / 30.0));
    std::printf("icm-decode %s frames=%d fps=%.1f\n", tag, frames, frames / decodeSeconds);
    Conversions(tag, w, h, frames);
    return true;
}
}

std::vector<uint8_t> ReadWhole(const std::string& path)
{
    std::vector<uint8_t> bytes;
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        uint8_t block[65536];
        for (size_t got; (got = std::fread(block, 1, sizeof(block), file)) > 0;)
            bytes.insert(bytes.end(), block, block + got);
        std::fclose(file);
    }
    return bytes;
}

// The judge of one picture: the native decoder's I420 picture of the same
// frame, which libyuv and the formulas turn into RGB32.
struct PictureJudge
{
    const char* tag = "";
    int w = 0, h = 0;
    const std::vector<uint8_t>* native = nullptr;  // the native decoder's pictures, packed I420
    std::vector<uint8_t> viaLibrary, viaFormulas;
    int mostFromFormulas = 0;
    bool differed = false, pastBound = false;
};

void JudgePicture(size_t i, const std::vector<uint8_t>& rgb, void* context)
{
    PictureJudge& judge = *static_cast<PictureJudge*>(context);
    const int w = judge.w, h = judge.h;
    const size_t frameSize = ColourConvert::I420Size(w, h);
    if ((i + 1) * frameSize > judge.native->size())
        return;  // counted as missing by the caller
    uint8_t* frame = const_cast<uint8_t*>(judge.native->data()) + i * frameSize;
    CConstPlanes planes = ColourConvert::ConstPlanes(ColourConvert::I420Planes(frame, w, h));
    const int stride = int(ColourConvert::DibStride(w, 32));
    judge.viaLibrary.assign(rgb.size(), 0);
    judge.viaFormulas.assign(rgb.size(), 0);
    // Bottom-up, as ICDecompress writes the DIB; the fourth byte 0 as the codec writes it.
    libyuv::I420ToARGB(planes.y, planes.strideY, planes.u, planes.strideUV, planes.v, planes.strideUV,
                       judge.viaLibrary.data() + size_t(h - 1) * size_t(stride), -stride, w, h);
    for (size_t at = 3; at < judge.viaLibrary.size(); at += 4)
        judge.viaLibrary[at] = 0;
    ColourFormulas::I420ToRgb(planes, w, h, judge.viaFormulas.data(), 32, true);

    size_t at = FirstDifference(rgb, judge.viaLibrary);
    if (at != kNoDifference && !judge.differed) {
        judge.differed = true;
        g_verdict.Wrong("%s: decoded picture %d differs from the native decoder's (through libyuv) at %s: "
                        "ICM %d, native %d",
                        judge.tag, int(i), Rgb32Place(at, w, h).c_str(), rgb[at], judge.viaLibrary[at]);
    }
    judge.mostFromFormulas = std::max(judge.mostFromFormulas, MaxDifference(rgb, judge.viaFormulas));
    at = FirstPast(rgb.data(), judge.viaFormulas.data(), rgb.size(), kFormulaBound);
    if (at != kNoDifference && !judge.pastBound) {
        judge.pastBound = true;
        g_verdict.Wrong("%s: decoded picture %d is %d at %s, the straight formulas on the native decoder's "
                        "picture %d (bound %d)",
                        judge.tag, int(i), rgb[at], Rgb32Place(at, w, h).c_str(), judge.viaFormulas[at],
                        kFormulaBound);
    }
}

// The codec's decoded pictures of the stream it wrote, against the native
// decoder's pictures of it (<folder>\dec_WxH.yuv).
int JudgePictures(const std::string& folder, int w, int h)
{
    char tag[32];
    std::snprintf(tag, sizeof(tag), "%dx%d", w, h);
    const std::string streamPath = folder + "\\icm_" + tag + ".264";
    std::vector<uint8_t> stream = ReadWhole(streamPath), native = ReadWhole(folder + "\\dec_" + tag + ".yuv");
    std::vector<std::vector<uint8_t>> coded;
    size_t used = 0;
    if (FILE* units = std::fopen((streamPath + ".units").c_str(), "r")) {
        for (unsigned length; std::fscanf(units, "%u", &length) == 1 && used + length <= stream.size();
             used += length)
            coded.emplace_back(stream.begin() + long(used), stream.begin() + long(used + length));
        std::fclose(units);
    }
    if (coded.empty() || used != stream.size()) {
        g_verdict.Wrong("%s: the codec's stream and its access units' lengths do not agree", tag);
        return g_verdict.Status();
    }
    if (!InstallX264CodecForTests()) {
        std::printf("cannot install X264Codec.dll in this prefix\n");
        return 1;
    }
    const size_t frameSize = ColourConvert::I420Size(w, h);
    if (native.size() != coded.size() * frameSize)
        g_verdict.Wrong("%s: the native decoder gave %d whole pictures (%d bytes) of the %d frames", tag,
                        int(native.size() / frameSize), int(native.size()), int(coded.size()));
    PictureJudge judge;
    judge.tag = tag;
    judge.w = w;
    judge.h = h;
    judge.native = &native;
    double seconds = 0;
    DecompressPass(tag, 0, coded, w, h, CodedFormat(w, h), seconds, JudgePicture, &judge);
    std::printf("pictures %s frames=%d same-as-native=%s formulas-max-diff=%d bound=%d\n", tag, int(coded.size()),
                judge.differed ? "no" : "yes", judge.mostFromFormulas, kFormulaBound);
    return g_verdict.Status();
}

int main(int argc, char** argv)
{
    if (argc == 5 && std::string(argv[1]) == "pictures")
        return JudgePictures(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
    if (argc < 2) {
        std::printf("usage: X264Codec_bench <output folder> [frames]\n"
                    "       X264Codec_bench pictures <output folder> <width> <height>\n");
        return 2;
    }
    int frames = argc > 2 ? std::atoi(argv[2]) : 120;
    if (frames < 1)
        frames = 120;
    // The benchmark runs in a throwaway prefix: install the codec there as
    // Windows installs one.
    if (!InstallX264CodecForTests()) {
        std::printf("cannot install X264Codec.dll in this prefix\n");
        return 1;
    }
    for (Size size : { Size{ 640, 480 }, Size{ 1280, 720 } }) {
        if (!Run(argv[1], size, frames))
            return 1;
    }
    return g_verdict.Status();
}
