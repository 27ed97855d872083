// Coding speed of Sonexa's five codecs under Wine beside the native peers in
// the same run: spandsp's G.711 and G.722, and bcg729, speex and speexdsp
// built for this machine from the same sources that Sonexa links. Both sides
// code the same speech-like signal in the same buffers (160 samples; G.729
// in its 80-sample frames) and decode block by block; figures are real-time
// factors (seconds of sound coded per second) and the ratio Wine / native.
//
// Both sides run the same passes (each encodes the whole sound, then decodes
// it; the fastest encode and decode count) in rounds that take turns, the
// first of a round turning too, so that a change of the machine's load lands
// on both: every round prints its ratios, each codec the median ratio and
// its spread (the lowest and highest round), beside the goal. Both sides
// decode each block into its place in the whole sound, and every round the
// last pass's decoded samples of the two sides are compared sample by
// sample. A codec whose samples differ from the native library's (the first
// such sample is named), that decodes less sound than it was given, or a
// native side that gives no figure, ends the run with status 1. The run's
// files are in a folder it makes afresh and removes at its end.
//
//   Sonexa_bench.exe [seconds of sound, default 60] [rounds, default 5] [passes per round, default 3]
#include "testsupport/UnixShell.h"
#include "codec/sonexa/CodecSlot.h"
#include "codec/sonexa/SpeechSignal.h"
#include "testsupport/TestFolders.h"

#include "bench/BenchClock.h"
#include "bench/BenchStats.h"
#include "bench/BenchVerdict.h"

#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Codec
{
    const char* name;
    int type;
    const char* native;  // the oracle's codec name
    int sampleRate;
    unsigned long blockBytes;  // coded bytes a 320-byte buffer gives
};

const Codec kCodecs[] = {
    {"G.711 A-law", sonexa::kCodecG711ALaw, "alaw", 8000, 160},
    {"G.711 mu-law", sonexa::kCodecG711ULaw, "ulaw", 8000, 160},
    {"G.722", sonexa::kCodecG722, "g722", 16000, 80},
    {"G.729 Annex A", sonexa::kCodecG729A, "g729", 8000, 20},
    {"speex", sonexa::kCodecSpeex, "speex", 8000, 0},
};

// Sonexa's real-time factor over the native library's, encoding and decoding.
const double kGoal = 0.7;

struct Figures
{
    double encode = 0;
    double decode = 0;
};

// samples gets the last pass's decoded sound.
Figures RunSonexa(const Codec& codec, const std::vector<int16_t>& pcm, int passes, std::vector<int16_t>& samples,
                  CBenchVerdict& verdict)
{
    CBenchClock clock;
    sonexa::CodecSlot slot;
    slot.SetCodec(codec.type);
    const unsigned long buffer = 320;
    size_t buffers = pcm.size() * 2 / buffer;
    std::vector<std::vector<char>> coded(buffers, std::vector<char>(buffer));
    std::vector<unsigned long> lengths(buffers);
    const char* in = reinterpret_cast<const char*>(pcm.data());
    // Room past the last block, as each block's own buffer had.
    samples.assign(buffers * buffer / 2 + 16, 0);
    char* out = reinterpret_cast<char*>(samples.data());
    const size_t room = samples.size() * 2;
    double encodeSeconds = 1e30, decodeSeconds = 1e30;
    size_t decoded = 0;
    for (int pass = 0; pass < passes; ++pass) {
        LARGE_INTEGER t0 = clock.Now();
        for (size_t b = 0; b < buffers; ++b)
            lengths[b] = static_cast<unsigned long>(slot.Encode(in + b * buffer, buffer, coded[b].data()));
        LARGE_INTEGER t1 = clock.Now();
        decoded = 0;
        for (size_t b = 0; b < buffers; ++b)
            decoded += static_cast<size_t>(
                slot.Decode(coded[b].data(), lengths[b], out + b * buffer, room - b * buffer));
        LARGE_INTEGER t2 = clock.Now();
        encodeSeconds = std::min(encodeSeconds, clock.Seconds(t0, t1));
        decodeSeconds = std::min(decodeSeconds, clock.Seconds(t1, t2));
    }
    samples.resize(buffers * buffer / 2);
    double seconds = static_cast<double>(buffers * buffer / 2) / codec.sampleRate;
    if (decoded != buffers * buffer)
        verdict.Wrong("%s: %s of %s bytes decoded", codec.name, std::to_string(decoded).c_str(),
                      std::to_string(buffers * buffer).c_str());
    return {seconds / encodeSeconds, seconds / decodeSeconds};
}

// samples gets the last pass's decoded sound of the native side.
Figures RunNative(const Codec& codec, const std::wstring& pcmPath, const std::wstring& work, int passes,
                  std::vector<int16_t>& samples)
{
    std::string oracle = testsupport::UnixPath(testsupport::ProgramFolder() + L"\\tests\\sonexa_oracle");
    std::wstring output = work + L"\\native.txt";
    std::wstring decodedPath = work + L"\\native.pcm";
    DeleteFileW(decodedPath.c_str());
    std::string command = "'" + oracle + "' bench " + codec.native + " '" + testsupport::UnixPath(pcmPath) + "' " +
                          std::to_string(passes) + " '" + testsupport::UnixPath(decodedPath) + "' > '" +
                          testsupport::UnixPath(output) + "'";
    Figures figures;
    samples.clear();
    if (testsupport::RunUnixCommand(command, work + L"\\native.result", 300000) != 0)
        return figures;
    std::ifstream file(output.c_str());
    std::string word;
    file >> word >> figures.encode >> word >> figures.decode;
    const std::string bytes = testsupport::ReadBytes(decodedPath);
    samples.resize(bytes.size() / 2);
    if (!samples.empty())
        memcpy(samples.data(), bytes.data(), samples.size() * 2);
    DeleteFileW(decodedPath.c_str());
    return figures;
}

// The two sides' decoded sound, sample by sample: the first sample where
// they part (with its block and time), or where one ends; false then.
bool SameSamples(const Codec& codec, int round, const std::vector<int16_t>& wine, const std::vector<int16_t>& native,
                 CBenchVerdict& verdict)
{
    const size_t at = FirstDifference(wine, native);
    if (at == kNoDifference)
        return true;
    const size_t sample = at / 2;
    const size_t blockSamples = codec.type == sonexa::kCodecG729A ? 80 : 160;
    if (sample >= wine.size() || sample >= native.size()) {
        verdict.Wrong("%s, round %d: the decoded sound is %zu samples under Wine, %zu native", codec.name, round,
                      wine.size(), native.size());
    } else {
        verdict.Wrong("%s, round %d: decoded sample %zu (block %zu, %.3f s) is %d under Wine, %d native", codec.name,
                      round, sample, sample / blockSamples, double(sample) / codec.sampleRate, wine[sample],
                      native[sample]);
    }
    return false;
}

struct Row
{
    const char* name;
    std::vector<double> encode, decode;   // ratio Wine / native of each round
    bool failed = false;                  // the native side gave no figure
    bool differed = false;                // the decoded samples differed in a round
};

}  // namespace

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? atof(argv[1]) : 60.0;
    const int rounds = argc > 2 ? atoi(argv[2]) : 5;
    const int passes = argc > 3 ? atoi(argv[3]) : 3;
    if (seconds <= 0 || rounds <= 0 || passes <= 0) {
        fprintf(stderr, "usage: Sonexa_bench.exe [seconds of sound] [rounds] [passes per round]\n");
        return 2;
    }
    testsupport::ScratchFolder scratch(L"sonexa_bench");
    const std::wstring& work = scratch.Path();
    CBenchVerdict verdict;

    printf("%-14s %5s %12s %12s %8s %12s %12s %8s\n", "codec", "round", "encode Wine", "native", "ratio",
           "decode Wine", "native", "ratio");
    std::vector<Row> rows;
    for (const Codec& codec : kCodecs) {
        std::vector<int16_t> pcm =
            sonexa::SpeechSignal(static_cast<size_t>(seconds * codec.sampleRate), codec.sampleRate);
        std::wstring pcmPath = work + L"\\speech.pcm";
        {
            std::ofstream file(pcmPath.c_str(), std::ios::binary);
            file.write(reinterpret_cast<const char*>(pcm.data()), static_cast<std::streamsize>(pcm.size() * 2));
        }
        Row row;
        row.name = codec.name;
        for (int r = 0; r < rounds; ++r) {
            Figures wine, native;
            std::vector<int16_t> wineSamples, nativeSamples;
            for (int turn = 0; turn < 2; ++turn) {
                if ((turn + r) % 2 == 0)
                    wine = RunSonexa(codec, pcm, passes, wineSamples, verdict);
                else
                    native = RunNative(codec, pcmPath, work, passes, nativeSamples);
            }
            if (native.encode <= 0 || native.decode <= 0) {
                row.failed = true;
                verdict.Wrong("%s, round %d: the native side gave no figure (is sonexa_oracle built?)", codec.name, r + 1);
                break;
            }
            // One line a codec: every round decodes the same sound.
            if (!row.differed && !SameSamples(codec, r + 1, wineSamples, nativeSamples, verdict))
                row.differed = true;
            row.encode.push_back(wine.encode / native.encode);
            row.decode.push_back(wine.decode / native.decode);
            printf("%-14s %5d %12.0f %12.0f %8.2f %12.0f %12.0f %8.2f\n", codec.name, r + 1, wine.encode, native.encode,
                   row.encode.back(), wine.decode, native.decode, row.decode.back());
        }
        rows.push_back(row);
        DeleteFileW(pcmPath.c_str());
    }
    printf("real-time factors over %.0f s of speech-like sound, best of %d passes a side and round, %d rounds\n"
           "taking turns (the first turning too); ratio = Wine / native (above 1: Sonexa faster)\n",
           seconds, passes, rounds);
    printf("%-14s %24s %24s\n", "codec", "encode ratio: median", "decode ratio: median");
    for (const Row& row : rows) {
        if (row.failed || row.encode.empty()) {
            printf("%-14s %24s %24s\n", row.name, "-", "-");
            continue;
        }
        printf("%-14s %7.2f (%.2f-%.2f) %12.2f (%.2f-%.2f)\n", row.name, Median(row.encode), Lowest(row.encode),
               Highest(row.encode), Median(row.decode), Lowest(row.decode), Highest(row.decode));
    }
    printf("(lowest-highest round in brackets)\n");
    for (const Row& row : rows) {
        if (row.failed || row.encode.empty())
            continue;
        verdict.AtLeast((std::string(row.name) + " encode, median ratio Wine / native").c_str(), Median(row.encode), kGoal);
        verdict.AtLeast((std::string(row.name) + " decode, median ratio Wine / native").c_str(), Median(row.decode), kGoal);
    }
    return verdict.Status();
}
