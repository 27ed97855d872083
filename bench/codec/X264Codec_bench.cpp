// Encode and decode frames per second of X264Codec.dll through the system's
// ICM, at 640x480 and 1280x720, every frame made before the clock starts and
// the best of three passes kept. Run by codec_bench.sh, which times the
// engine alone (EngineEncode_bench, under Wine and natively) and the native
// OpenH264 console decoder on the same frames in the same run: the frames
// are written as I420 (the codec's own conversion) and the ICM stream is kept
// for the native decoder.
//
//   X264Codec_bench.exe <output folder> [frames]
#include "bench/BenchClock.h"
#include "outside/x264codec/ColourConvert.h"
#include "outside/x264codec/ColourFormulas.h"
#include "outside/x264codec/TestSequence.h"
#include "outside/x264codec/X264TestSupport.h"

#include <windows.h>
#include <vfw.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
const DWORD X264 = mmioFOURCC('X', '2', '6', '4');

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
                "i420-max-diff=%d rgb32-max-diff=%d\n",
                tag, best[0], best[1], best[2], best[3], MaxDifference(planes, formulasPlanes),
                MaxDifference(rgb32, formulasRgb32));
}

// One pass of the compressor over the prepared frames: the seconds spent in
// ICCompress alone, the access units kept in coded. False on a failure.
bool CompressPass(const std::vector<std::vector<uint8_t>>& frames, int w, int h, BITMAPINFOHEADER& out,
                  std::vector<std::vector<uint8_t>>& coded, double& seconds)
{
    HIC hic = ICOpen(ICTYPE_VIDEO, X264, ICMODE_COMPRESS);
    if (!hic) {
        std::printf("ICOpen X264 failed\n");
        return false;
    }
    BITMAPINFOHEADER in = X264RgbFormat(w, h, 24);
    out = {};
    ICCompressGetFormat(hic, &in, &out);
    std::vector<uint8_t> buffer(ICCompressGetSize(hic, &in, &out));
    if (ICCompressBegin(hic, &in, &out) != ICERR_OK) {
        std::printf("ICCompressBegin failed\n");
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
            std::printf("ICCompress of frame %d failed: %ld\n", int(i), long(result));
            ok = false;
        } else {
            coded.emplace_back(buffer.begin(), buffer.begin() + out.biSizeImage);
        }
    }
    ICCompressEnd(hic);
    ICClose(hic);
    return ok;
}

// One pass of the decompressor over the access units: seconds in ICDecompress.
bool DecompressPass(const std::vector<std::vector<uint8_t>>& coded, int w, int h, const BITMAPINFOHEADER& format,
                    double& seconds)
{
    HIC hic = ICOpen(ICTYPE_VIDEO, X264, ICMODE_DECOMPRESS);
    BITMAPINFOHEADER codedFormat = format, picture = X264RgbFormat(w, h, 32);
    if (!hic || ICDecompressBegin(hic, &codedFormat, &picture) != ICERR_OK) {
        std::printf("ICDecompressBegin failed\n");
        if (hic)
            ICClose(hic);
        return false;
    }
    std::vector<uint8_t> rgb(picture.biSizeImage);
    CBenchClock clock;
    bool ok = true;
    LARGE_INTEGER start = clock.Now();
    for (size_t i = 0; ok && i < coded.size(); ++i) {
        codedFormat.biSizeImage = DWORD(coded[i].size());
        if (ICDecompress(hic, 0, &codedFormat, const_cast<uint8_t*>(coded[i].data()), &picture, rgb.data()) !=
            ICERR_OK) {
            std::printf("ICDecompress of frame %d failed\n", int(i));
            ok = false;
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
        if (!CompressPass(pictures, w, h, out, coded, seconds))
            return false;
        encodeSeconds = std::min(encodeSeconds, seconds);
        if (pass == 0)
            firstCoded.swap(coded);
    }
    size_t totalBytes = 0;
    FILE* stream = std::fopen(streamPath.c_str(), "wb");
    if (!stream) {
        std::printf("cannot write into %s\n", folder.c_str());
        return false;
    }
    for (const std::vector<uint8_t>& unit : firstCoded) {
        std::fwrite(unit.data(), 1, unit.size(), stream);
        totalBytes += unit.size();
    }
    std::fclose(stream);
    for (int pass = 0; pass < Passes; ++pass) {
        double seconds = 0;
        if (!DecompressPass(firstCoded, w, h, out, seconds))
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

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::printf("usage: X264Codec_bench <output folder> [frames]\n");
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
    return 0;
}
