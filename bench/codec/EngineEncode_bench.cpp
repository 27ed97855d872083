// The H.264 engine alone, as the 'X264' codec drives it (CH264Encoder: the
// codec's settings, bit rate and key-frame schedule), on I420 frames read
// into memory before the clock starts. The same source is built twice: for
// Windows (run under Wine beside the ICM figures) and natively against the
// native build of the same engine, so that codec_bench.sh can set the
// engine under Wine beside the engine on the host, the same work on both.
// No Windows header.
//
//   EngineEncode_bench <frames.yuv> <width> <height> [passes]
//
// Prints one line: engine-encode WxH frames=N fps=F bytes=B hash=H, where
// fps is the best of the passes (each pass opens the encoder anew, outside
// the clock) and bytes/hash describe the stream of a pass, so that the two
// builds' streams can be compared once; then a line a frame, engine-unit WxH
// I bytes=B hash=H, so that a difference can be named by its frame.
#include "outside/x264codec/ColourConvert.h"
#include "outside/x264codec/H264Encoder.h"
#include "outside/x264codec/KeyFrameSchedule.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

const uint64_t kHashStart = 1469598103934665603ull;  // FNV-1a

struct Unit
{
    uint64_t bytes = 0;
    uint64_t hash = kHashStart;
};

struct Pass
{
    double seconds = 0;
    uint64_t bytes = 0;
    uint64_t hash = kHashStart;  // over the access units
    std::vector<Unit> units;
};

bool EncodeAll(const std::vector<uint8_t>& frames, int w, int h, int count, Pass& pass)
{
    CH264EncoderSettings settings;
    settings.width = w;
    settings.height = h;
    settings.bitRate = CH264Encoder::DefaultBitRate(w, h, settings.frameRate);
    CH264Encoder encoder;
    if (!encoder.Open(settings))
        return false;
    CKeyFrameSchedule schedule;
    std::vector<uint8_t> coded;
    const size_t frameSize = ColourConvert::I420Size(w, h);
    for (int i = 0; i < count; ++i) {
        CConstPlanes picture = ColourConvert::ConstPlanes(
            ColourConvert::I420Planes(const_cast<uint8_t*>(frames.data()) + size_t(i) * frameSize, w, h));
        bool idr = schedule.Next(false), isIdr = false;
        auto start = std::chrono::steady_clock::now();
        bool ok = encoder.Encode(picture, idr, coded, isIdr);
        pass.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!ok)
            return false;
        pass.bytes += coded.size();
        Unit unit;
        unit.bytes = coded.size();
        for (uint8_t byte : coded) {
            pass.hash = (pass.hash ^ byte) * 1099511628211ull;
            unit.hash = (unit.hash ^ byte) * 1099511628211ull;
        }
        pass.units.push_back(unit);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: EngineEncode_bench <frames.yuv> <width> <height> [passes]\n");
        return 2;
    }
    const int w = std::atoi(argv[2]), h = std::atoi(argv[3]);
    const int passes = argc > 4 ? std::atoi(argv[4]) : 3;
    if (w <= 0 || h <= 0 || (w | h) & 1 || passes < 1) {
        std::fprintf(stderr, "EngineEncode_bench: even width and height and at least one pass\n");
        return 2;
    }
    std::FILE* file = std::fopen(argv[1], "rb");
    if (!file) {
        std::fprintf(stderr, "EngineEncode_bench: cannot read %s\n", argv[1]);
        return 1;
    }
    std::vector<uint8_t> frames;
    std::vector<uint8_t> block(1 << 20);
    for (size_t got; (got = std::fread(block.data(), 1, block.size(), file)) > 0;)
        frames.insert(frames.end(), block.begin(), block.begin() + long(got));
    std::fclose(file);
    const int count = int(frames.size() / ColourConvert::I420Size(w, h));
    if (count < 1) {
        std::fprintf(stderr, "EngineEncode_bench: %s holds no whole %dx%d frame\n", argv[1], w, h);
        return 1;
    }

    Pass best;
    best.seconds = 1e30;
    for (int p = 0; p < passes; ++p) {
        Pass pass;
        if (!EncodeAll(frames, w, h, count, pass)) {
            std::fprintf(stderr, "EngineEncode_bench: the engine failed to encode\n");
            return 1;
        }
        if (pass.seconds < best.seconds)
            best = pass;
    }
    std::printf("engine-encode %dx%d frames=%d fps=%.1f bytes=%llu hash=%016llx\n", w, h, count,
                count / best.seconds, static_cast<unsigned long long>(best.bytes),
                static_cast<unsigned long long>(best.hash));
    for (size_t i = 0; i < best.units.size(); ++i)
        std::printf("engine-unit %dx%d %d bytes=%llu hash=%016llx\n", w, h, int(i),
                    static_cast<unsigned long long>(best.units[i].bytes),
                    static_cast<unsigned long long>(best.units[i].hash));
    return 0;
}
