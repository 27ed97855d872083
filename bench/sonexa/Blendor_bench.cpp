// Frames Blendor mixes per second with 2, 8 and 32 voices: the mixer's pass
// (queues, locks, trimming, decode, sum, encode, hand-out) beside the bare
// work of the same frames (decode, sum and encode in a plain loop), in the
// same run. Each frame is 160 A-law bytes (20 ms).
//
// The three sides take turns over several rounds, the first of a round
// turning too, so that a change of the machine's load lands on each of them;
// every round prints its ratios, and each voice count the median ratio and
// its spread (the lowest and highest round). Before the clock, each side
// mixes the same varied frames and the mixed samples are compared byte by
// byte: a difference ends the run with status 1, with where they part. The
// median ratio to the plain loop is printed beside its goal.
//
//   Blendor_bench.exe [frames per voice count and round, default 20000] [rounds, default 5]
#include "codec/blendor/Mixer.h"
#include "codec/blendor/MixerHandler.h"
#include "codec/g711/G711Block.h"

#include "bench/BenchClock.h"
#include "bench/BenchStats.h"
#include "bench/BenchVerdict.h"

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Frames = std::vector<std::vector<char>>;  // [frame * voices + voice]

class Sink : public CBlendor_transport
{
public:
    void OnMixedData(char* data, int length) override
    {
        bytes += static_cast<size_t>(length);
        if (keep != nullptr)
            keep->insert(keep->end(), data, data + length);
    }
    size_t bytes = 0;
    std::vector<char>* keep = nullptr;
};

constexpr int kFrameBytes = 160;
// Blendor's frames per second over the plain loop's.
constexpr double kGoal = 0.8;

// The timed frames: one frame a voice, handed in again and again.
Frames SteadyFrames(int voices)
{
    Frames frames;
    for (int v = 0; v < voices; ++v)
        frames.push_back(std::vector<char>(kFrameBytes, static_cast<char>(0xD5 ^ (v & 0x0F))));
    return frames;
}

// The compared frames: count frames a voice of varied bytes, loud and quiet,
// so that sums reach both limits.
Frames VariedFrames(int voices, int count)
{
    Frames frames;
    unsigned state = 12345u + static_cast<unsigned>(voices);
    for (int f = 0; f < count; ++f) {
        for (int v = 0; v < voices; ++v) {
            std::vector<char> frame(kFrameBytes);
            for (char& byte : frame) {
                state = state * 1103515245u + 12345u;
                byte = static_cast<char>(state >> 16);
            }
            frames.push_back(frame);
        }
    }
    return frames;
}

// The voices' frames of pass f (the frames repeat when there are fewer).
const std::vector<char>* FramesOfPass(const Frames& frames, int voices, int f)
{
    const size_t perVoice = frames.size() / static_cast<size_t>(voices);
    return &frames[(static_cast<size_t>(f) % perVoice) * static_cast<size_t>(voices)];
}

// Seconds of frames passes through a mixer of the given voices: each pass
// hands every voice its frame and, when mixing, mixes once. keep gets the
// mixed bytes when given.
double TimeMixer(int voices, int frames, const Frames& data, bool mixing, size_t* checkBytes,
                 std::vector<char>* keep = nullptr)
{
    Sink sink;
    sink.keep = keep;
    blendor::CMixerHandler mixer(L"bench", sink, 20);
    std::vector<std::wstring> ids;
    for (int v = 0; v < voices; ++v) {
        ids.push_back(L"voice" + std::to_wstring(v));
        mixer.AddVoice(ids.back().c_str());
    }
    CBenchClock clock;
    LARGE_INTEGER t0 = clock.Now();
    for (int f = 0; f < frames; ++f) {
        const std::vector<char>* pass = FramesOfPass(data, voices, f);
        for (int v = 0; v < voices; ++v)
            mixer.PutData(ids[static_cast<size_t>(v)].c_str(), pass[v].data(), kFrameBytes);
        if (mixing)
            mixer.MixOnce();
    }
    const double seconds = clock.Seconds(t0, clock.Now());
    *checkBytes = sink.bytes;
    return seconds;
}

// Nanoseconds of one hand-in (PutData) alone, over the same frames; the
// mixer's pass is what the rest of its time goes to.
double HandInNanoseconds(int voices, int frames)
{
    size_t none = 0;
    return 1e9 * TimeMixer(voices, frames, SteadyFrames(voices), false, &none) /
           (static_cast<double>(frames) * voices);
}

// The bare work of the same frames: decode, sum and encode in a plain loop,
// summed by a plain limited add, or by the mixer's own frame sum (the same
// arithmetic as Blendor's, without its queues and locks). keep gets the
// mixed bytes when given.
double PlainSeconds(int voices, int frames, const Frames& data, bool mixerSum, size_t* checkBytes,
                    std::vector<char>* keep = nullptr)
{
    std::vector<int16_t> sum(kFrameBytes);
    std::vector<int16_t> pcm(kFrameBytes);
    std::vector<uint8_t> coded(kFrameBytes);
    blendor::CMixer mixed;
    blendor::CMixer voice;
    size_t bytes = 0;
    CBenchClock clock;
    LARGE_INTEGER t0 = clock.Now();
    for (int f = 0; f < frames; ++f) {
        const std::vector<char>* pass = FramesOfPass(data, voices, f);
        int length;
        if (mixerSum) {
            mixed.SetLength(g711::DecodeBlock(g711::Law::ALaw, pass[0].data(), kFrameBytes, mixed.Data(),
                                              blendor::kFrameBytes));
            for (int v = 1; v < voices; ++v) {
                voice.SetLength(g711::DecodeBlock(g711::Law::ALaw, pass[v].data(), kFrameBytes, voice.Data(),
                                                  blendor::kFrameBytes));
                mixed += voice;
            }
            length = g711::EncodeBlock(g711::Law::ALaw, mixed.Data(), static_cast<unsigned long>(mixed.Length()),
                                       coded.data());
        } else {
            g711::DecodeBlock(g711::Law::ALaw, pass[0].data(), kFrameBytes, sum.data(), sum.size() * 2);
            for (int v = 1; v < voices; ++v) {
                g711::DecodeBlock(g711::Law::ALaw, pass[v].data(), kFrameBytes, pcm.data(), pcm.size() * 2);
                for (size_t i = 0; i < pcm.size(); ++i)
                    sum[i] = static_cast<int16_t>(std::clamp(sum[i] + pcm[i], -32768, 32767));
            }
            length = g711::EncodeBlock(g711::Law::ALaw, sum.data(), kFrameBytes * 2, coded.data());
        }
        bytes += static_cast<size_t>(length);
        if (keep != nullptr)
            keep->insert(keep->end(), coded.begin(), coded.begin() + std::max(length, 0));
    }
    *checkBytes = bytes;
    return clock.Seconds(t0, clock.Now());
}

// Mixes the same varied frames on the three sides; true when the mixed
// samples are the same bytes, else says where they part.
bool SameMixedSamples(int voices, CBenchVerdict& verdict)
{
    const int count = 500;
    const Frames data = VariedFrames(voices, count);
    std::vector<char> mixer, plain, plainSum;
    size_t bytes = 0;
    TimeMixer(voices, count, data, true, &bytes, &mixer);
    PlainSeconds(voices, count, data, false, &bytes, &plain);
    PlainSeconds(voices, count, data, true, &bytes, &plainSum);
    bool same = true;
    for (const std::vector<char>* other : {&plain, &plainSum}) {
        const size_t at = FirstDifference(mixer, *other);
        if (at == kNoDifference)
            continue;
        same = false;
        verdict.Wrong("%d voices: Blendor's mixed samples (%zu bytes) and the %s (%zu bytes) part at byte %zu "
                      "(frame %zu)", voices, mixer.size(),
                      other == &plain ? "plain loop's" : "plain loop's with the mixer's sum", other->size(), at,
                      at / kFrameBytes);
    }
    return same;
}

struct Row
{
    int voices;
    std::vector<double> mixer, plain, plainSum;   // frames/s of each round
    std::vector<double> ratio, ratioSum;           // Blendor / each plain loop, per round
    double handIn = 0;
    bool sameSamples = true;
    bool sameSizes = true;
};

void PrintSpread(const char* what, const std::vector<double>& ratios)
{
    printf("  %s %5.2f (%.2f-%.2f)", what, Median(ratios), Lowest(ratios), Highest(ratios));
}

}  // namespace

int main(int argc, char** argv)
{
    const int frames = argc > 1 ? atoi(argv[1]) : 20000;
    const int rounds = argc > 2 ? atoi(argv[2]) : 5;
    if (frames <= 0 || rounds <= 0) {
        fprintf(stderr, "usage: Blendor_bench.exe [frames per voice count and round] [rounds]\n");
        return 2;
    }
    std::vector<Row> rows;
    CBenchVerdict verdict;
    printf("%-7s %5s %16s %16s %8s %20s %8s\n", "voices", "round", "Blendor frames/s", "plain frames/s", "ratio",
           "plain, mixer's sum", "ratio");
    for (int voices : {2, 8, 32}) {
        Row row;
        row.voices = voices;
        row.sameSamples = SameMixedSamples(voices, verdict);
        const Frames data = SteadyFrames(voices);
        for (int r = 0; r < rounds; ++r) {
            double rate[3] = {};
            size_t bytes[3] = {};
            for (int turn = 0; turn < 3; ++turn) {
                const int side = (turn + r) % 3;
                const double seconds = side == 0 ? TimeMixer(voices, frames, data, true, &bytes[0])
                                                 : PlainSeconds(voices, frames, data, side == 2, &bytes[side]);
                rate[side] = frames / seconds;
            }
            row.sameSizes = row.sameSizes && bytes[0] == bytes[1] && bytes[0] == bytes[2];
            row.mixer.push_back(rate[0]);
            row.plain.push_back(rate[1]);
            row.plainSum.push_back(rate[2]);
            row.ratio.push_back(rate[0] / rate[1]);
            row.ratioSum.push_back(rate[0] / rate[2]);
            printf("%-7d %5d %16.0f %16.0f %8.2f %20.0f %8.2f\n", voices, r + 1, rate[0], rate[1], rate[0] / rate[1],
                   rate[2], rate[0] / rate[2]);
        }
        row.handIn = HandInNanoseconds(voices, frames);
        rows.push_back(row);
    }
    printf("%d mixed frames of 160 A-law bytes per row, %d rounds, the sides taking turns (the first turning too);\n"
           "ratio = Blendor / plain loop; the second plain loop sums with the mixer's own frame sum (eight\n"
           "saturating adds at a time where SSE2 is there)\n",
           frames, rounds);
    printf("median ratio of the rounds (lowest-highest round), and ns per voice frame (medians)\n");
    for (const Row& row : rows) {
        printf("%-3d voices:", row.voices);
        PrintSpread("Blendor/plain", row.ratio);
        PrintSpread("Blendor/plain with the mixer's sum", row.ratioSum);
        printf("  ns hand-in/Blendor/plain %.0f/%.0f/%.0f", row.handIn, 1e9 / Median(row.mixer) / row.voices,
               1e9 / Median(row.plain) / row.voices);
        printf("  mixed samples %s%s\n", row.sameSamples ? "the same" : "DIFFER",
               row.sameSizes ? "" : ", outputs of the timed rounds differ in size");
        if (!row.sameSizes)
            verdict.Wrong("%d voices: the sides' outputs of the timed rounds differ in size", row.voices);
    }
    for (const Row& row : rows)
        verdict.AtLeast((std::to_string(row.voices) + " voices, median ratio Blendor / plain loop").c_str(),
                        Median(row.ratio), kGoal);
    return verdict.Status();
}
