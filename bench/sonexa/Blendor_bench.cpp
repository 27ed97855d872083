// Frames Blendor mixes per second with 2, 8 and 32 voices: the mixer's pass
// (queues, locks, trimming, decode, sum, encode, hand-out) beside the bare
// work of the same frames (decode, sum and encode in a plain loop), in the
// same run. Each frame is 160 A-law bytes (20 ms).
//
//   Blendor_bench.exe [frames per voice count, default 20000]
#include "codec/blendor/Mixer.h"
#include "codec/blendor/MixerHandler.h"
#include "codec/g711/G711Block.h"

#include "bench/BenchClock.h"

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

class Sink : public CBlendor_transport
{
public:
    void OnMixedData(char* data, int length) override { bytes += static_cast<size_t>(length) + data[0] * 0; }
    size_t bytes = 0;
};

constexpr int kFrameBytes = 160;

std::vector<std::vector<char>> Frames(int voices)
{
    std::vector<std::vector<char>> frames;
    for (int v = 0; v < voices; ++v)
        frames.push_back(std::vector<char>(kFrameBytes, static_cast<char>(0xD5 ^ (v & 0x0F))));
    return frames;
}

// Seconds of frames passes through a mixer of the given voices: each pass
// hands every voice its frame and, when mixing, mixes once.
double TimeMixer(int voices, int frames, bool mixing, size_t* checkBytes)
{
    Sink sink;
    blendor::CMixerHandler mixer(L"bench", sink, 20);
    std::vector<std::wstring> ids;
    for (int v = 0; v < voices; ++v) {
        ids.push_back(L"voice" + std::to_wstring(v));
        mixer.AddVoice(ids.back().c_str());
    }
    std::vector<std::vector<char>> data = Frames(voices);
    CBenchClock clock;
    LARGE_INTEGER t0 = clock.Now();
    for (int f = 0; f < frames; ++f) {
        for (int v = 0; v < voices; ++v)
            mixer.PutData(ids[static_cast<size_t>(v)].c_str(), data[static_cast<size_t>(v)].data(), kFrameBytes);
        if (mixing)
            mixer.MixOnce();
    }
    const double seconds = clock.Seconds(t0, clock.Now());
    *checkBytes = sink.bytes;
    return seconds;
}

double MixerRate(int voices, int frames, size_t* checkBytes)
{
    return frames / TimeMixer(voices, frames, true, checkBytes);
}

// Nanoseconds of one hand-in (PutData) alone, over the same frames; the
// mixer's pass is what the rest of its time goes to.
double HandInNanoseconds(int voices, int frames)
{
    size_t none = 0;
    return 1e9 * TimeMixer(voices, frames, false, &none) / (static_cast<double>(frames) * voices);
}

// The bare work of the same frames: decode, sum and encode in a plain loop,
// summed by a plain limited add, or by the mixer's own frame sum (the same
// arithmetic as Blendor's, without its queues and locks).
double PlainRate(int voices, int frames, bool mixerSum, size_t* checkBytes)
{
    std::vector<std::vector<char>> data = Frames(voices);
    std::vector<int16_t> sum(kFrameBytes);
    std::vector<int16_t> pcm(kFrameBytes);
    std::vector<uint8_t> coded(kFrameBytes);
    blendor::CMixer mixed;
    blendor::CMixer voice;
    size_t bytes = 0;
    CBenchClock clock;
    LARGE_INTEGER t0 = clock.Now();
    for (int f = 0; f < frames; ++f) {
        if (mixerSum) {
            mixed.SetLength(g711::DecodeBlock(g711::Law::ALaw, data[0].data(), kFrameBytes, mixed.Data(),
                                              blendor::kFrameBytes));
            for (int v = 1; v < voices; ++v) {
                voice.SetLength(g711::DecodeBlock(g711::Law::ALaw, data[static_cast<size_t>(v)].data(), kFrameBytes,
                                                  voice.Data(), blendor::kFrameBytes));
                mixed += voice;
            }
            bytes += static_cast<size_t>(
                g711::EncodeBlock(g711::Law::ALaw, mixed.Data(), static_cast<unsigned long>(mixed.Length()), coded.data()));
            continue;
        }
        g711::DecodeBlock(g711::Law::ALaw, data[0].data(), kFrameBytes, sum.data(), sum.size() * 2);
        for (int v = 1; v < voices; ++v) {
            g711::DecodeBlock(g711::Law::ALaw, data[static_cast<size_t>(v)].data(), kFrameBytes, pcm.data(),
                              pcm.size() * 2);
            for (size_t i = 0; i < pcm.size(); ++i)
                sum[i] = static_cast<int16_t>(std::clamp(sum[i] + pcm[i], -32768, 32767));
        }
        bytes += static_cast<size_t>(g711::EncodeBlock(g711::Law::ALaw, sum.data(), kFrameBytes * 2, coded.data()));
    }
    *checkBytes = bytes;
    return frames / clock.Seconds(t0, clock.Now());
}

}  // namespace

int main(int argc, char** argv)
{
    int frames = argc > 1 ? atoi(argv[1]) : 20000;
    printf("%-7s %16s %16s %8s %20s %8s %30s\n", "voices", "Blendor frames/s", "plain frames/s", "ratio",
           "plain, mixer's sum", "ratio", "ns per voice frame: hand-in/Blendor/plain");
    for (int voices : {2, 8, 32}) {
        size_t mixedBytes = 0;
        size_t plainBytes = 0;
        size_t sumBytes = 0;
        double mixer = MixerRate(voices, frames, &mixedBytes);
        double plain = PlainRate(voices, frames, false, &plainBytes);
        double plainSum = PlainRate(voices, frames, true, &sumBytes);
        double handIn = HandInNanoseconds(voices, frames);
        printf("%-7d %16.0f %16.0f %8.2f %20.0f %8.2f %16.0f/%.0f/%.0f%s\n", voices, mixer, plain, mixer / plain,
               plainSum, mixer / plainSum, handIn, 1e9 / mixer / voices, 1e9 / plain / voices,
               mixedBytes == plainBytes && mixedBytes == sumBytes ? "" : "  (outputs differ in size)");
    }
    printf("%d mixed frames of 160 A-law bytes per row; ratio = Blendor / plain loop; the second plain loop sums\n"
           "with the mixer's own frame sum (eight saturating adds at a time where SSE2 is there)\n", frames);
    return 0;
}
