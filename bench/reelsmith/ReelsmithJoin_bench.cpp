// Reelsmith joining a 20-minute recording (640x480 H.264 at 25 frames a
// second, as avc2avi converts the camera's stream, with 8 kHz 16-bit mono
// sound) beside the host's ffmpeg muxing the same two inputs into an AVI
// with -c copy, in the same run and the same number of runs. Start-up is
// left out on both sides: Reelsmith's merge is timed inside this process,
// ffmpeg's by its own -benchmark real time. The two outputs are compared
// once, frame by frame and the sound byte by byte: where they part is
// printed and the run ends with status 1. The ratio is printed beside its
// goal.
//
// Each run makes its inputs (OpenH264, as the test camera encodes) in a
// folder of its own, made afresh and removed at its end.
//
//   ReelsmithJoin_bench.exe [runs]     (default 3)
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench/BenchClock.h"
#include "bench/BenchStats.h"
#include "bench/BenchVerdict.h"
#include "testsupport/UnixShell.h"
#include "classlib/Handle.h"
#include "outside/x264codec/H264Encoder.h"
#include "reelsmith/AviMerge.h"
#include "testsupport/AviWalk.h"
#include "testsupport/TestFolders.h"

namespace {

const int kWidth = 640, kHeight = 480, kFps = 25;
const int kSeconds = 20 * 60;
const int kKeyFrameEvery = 2 * kFps;
const int kSampleRate = 8000;
// Reelsmith's seconds over ffmpeg's.
const double kGoal = 3.0;

std::wstring ProgramFolder()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring text(path);
    text = text.substr(0, text.find_last_of(L'\\'));    // bench
    return text.substr(0, text.find_last_of(L'\\'));    // the program folder
}

std::string Narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

std::string ReadAll(const std::wstring& path)
{
    std::string bytes;
    FILE* file = _wfopen(path.c_str(), L"rb");
    if (file == nullptr)
        return bytes;
    char buffer[1 << 16];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.append(buffer, n);
    fclose(file);
    return bytes;
}

// The camera's picture: bars that move a little every frame.
bool WriteRawH264(const std::wstring& path)
{
    CH264Encoder encoder;
    CH264EncoderSettings settings;
    settings.width = kWidth;
    settings.height = kHeight;
    settings.frameRate = float(kFps);
    settings.bitRate = CH264Encoder::DefaultBitRate(kWidth, kHeight, float(kFps));
    if (!encoder.Open(settings))
        return false;
    FILE* file = _wfopen(path.c_str(), L"wb");
    if (file == nullptr)
        return false;
    std::vector<uint8_t> y(size_t(kWidth * kHeight)), u(size_t(kWidth * kHeight / 4)), v(u.size());
    std::vector<uint8_t> unit;
    for (int frame = 0; frame < kSeconds * kFps; ++frame) {
        for (int row = 0; row < kHeight; ++row)
            for (int x = 0; x < kWidth; ++x)
                y[size_t(row * kWidth + x)] = uint8_t(((x + frame * 2) / 40 % 2) * 160 + row / 8);
        std::fill(u.begin(), u.end(), uint8_t(128 + frame % 50));
        std::fill(v.begin(), v.end(), uint8_t(100));
        CConstPlanes picture = {y.data(), u.data(), v.data(), kWidth, kWidth / 2};
        bool isIdr = false;
        if (!encoder.Encode(picture, frame % kKeyFrameEvery == 0, unit, isIdr)) {
            fclose(file);
            return false;
        }
        fwrite(unit.data(), 1, unit.size(), file);
    }
    return fclose(file) == 0;
}

bool WriteWav(const std::wstring& path)
{
    const uint32_t samples = uint32_t(kSeconds * kSampleRate);
    std::string bytes;
    auto put32 = [&bytes](uint32_t value) { bytes.append(reinterpret_cast<const char*>(&value), 4); };
    auto put16 = [&bytes](uint16_t value) { bytes.append(reinterpret_cast<const char*>(&value), 2); };
    bytes += "RIFF";
    put32(36 + samples * 2);
    bytes += "WAVEfmt ";
    put32(16), put16(1), put16(1), put32(kSampleRate), put32(kSampleRate * 2), put16(2), put16(16);
    bytes += "data";
    put32(samples * 2);
    for (uint32_t i = 0; i < samples; ++i)
        put16(uint16_t((i * 97) % 20000));
    FILE* file = _wfopen(path.c_str(), L"wb");
    if (file == nullptr)
        return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return fclose(file) == 0 && ok;
}

// The H.264 recording as Reelsmith's pre-command converts it.
bool Convert(const std::wstring& raw, const std::wstring& video)
{
    std::wstring line = L"\"" + ProgramFolder() + L"\\files\\avc2avi.exe\" -f 25.000000 -i \"" + raw + L"\" -o \"" +
                        video + L"\"";
    std::vector<wchar_t> buffer(line.begin(), line.end());
    buffer.push_back(L'\0');
    CProcess process;
    if (!process.Create(nullptr, buffer.data()))
        return false;
    process.Wait(INFINITE);
    DWORD code = 1;
    process.GetExitCode(&code);
    return code == 0;
}

// ffmpeg's own real time for the mux, or a negative value.
double RunFfmpeg(const std::wstring& video, const std::wstring& sound, const std::wstring& output,
                 const std::wstring& folder)
{
    std::wstring log = folder + L"\\ffmpeg.log";
    DeleteFileW(log.c_str());
    DeleteFileW(output.c_str());
    std::string command = "ffmpeg -hide_banner -nostdin -benchmark -y -i '" + testsupport::UnixPath(video) + "' -i '" +
                          testsupport::UnixPath(sound) + "' -map 0:v -map 1:a -c copy '" + testsupport::UnixPath(output) +
                          "' 2> '" + testsupport::UnixPath(log) + "'";
    if (testsupport::RunUnixCommand(command, folder + L"\\ffmpeg.result", 600000) != 0)
        return -1;
    std::string text = ReadAll(log);
    size_t at = text.rfind("rtime=");
    return at == std::string::npos ? -1 : atof(text.c_str() + at + 6);
}

uint64_t Fnv1a(const std::vector<uint8_t>& bytes)
{
    uint64_t hash = 14695981039346656037ull;
    for (uint8_t byte : bytes)
        hash = (hash ^ byte) * 1099511628211ull;
    return hash;
}

// What a joined file holds: each frame that is not empty (its size and a
// hash of its bytes), and the sound's bytes.
struct Content
{
    std::vector<std::pair<size_t, uint64_t>> frames;
    std::vector<uint8_t> sound;
    std::string error;   // empty when the file could be read
};

Content Walk(const std::wstring& path)
{
    Content content;
    AviFile avi;
    if (!WalkAvi(ReadAll(path), avi, content.error)) {
        if (content.error.empty())
            content.error = "unreadable";
        return content;
    }
    for (const AviStream& stream : avi.streams) {
        for (const std::vector<uint8_t>& chunk : stream.chunks) {
            if (stream.type == "vids" && !chunk.empty())
                content.frames.emplace_back(chunk.size(), Fnv1a(chunk));
            else if (stream.type == "auds")
                content.sound.insert(content.sound.end(), chunk.begin(), chunk.end());
        }
    }
    return content;
}

// Says where Reelsmith's file and ffmpeg's part, if they do.
void Compare(const Content& ours, const Content& theirs, CBenchVerdict& verdict)
{
    printf("outputs: Reelsmith %zu frames, %zu sound bytes; ffmpeg %zu frames, %zu sound bytes\n", ours.frames.size(),
           ours.sound.size(), theirs.frames.size(), theirs.sound.size());
    if (!ours.error.empty() || !theirs.error.empty()) {
        verdict.Wrong("an output cannot be read: Reelsmith's %s, ffmpeg's %s", ours.error.empty() ? "read" : ours.error.c_str(),
                      theirs.error.empty() ? "read" : theirs.error.c_str());
        return;
    }
    const size_t frames = std::min(ours.frames.size(), theirs.frames.size());
    for (size_t n = 0; n < frames; ++n) {
        if (ours.frames[n] != theirs.frames[n]) {
            verdict.Wrong("frame %zu (from 0) differs: Reelsmith's has %zu bytes, ffmpeg's %zu%s", n,
                          ours.frames[n].first, theirs.frames[n].first,
                          ours.frames[n].first == theirs.frames[n].first ? ", other bytes" : "");
            break;
        }
    }
    if (ours.frames.size() != theirs.frames.size())
        verdict.Wrong("Reelsmith's file has %zu frames, ffmpeg's %zu", ours.frames.size(), theirs.frames.size());
    size_t at = FirstDifference(ours.sound, theirs.sound);
    if (at != kNoDifference)
        verdict.Wrong("the sound parts at byte %zu (%.3f s in) of %zu and %zu", at, double(at) / (2.0 * kSampleRate),
                      ours.sound.size(), theirs.sound.size());
    if (!verdict.IsWrong())
        printf("the same frames and sound\n");
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    const int runs = argc > 1 ? std::max(1, _wtoi(argv[1])) : 3;
    testsupport::ScratchFolder scratch(L"reelsmith_bench");
    const std::wstring& folder = scratch.Path();
    const std::wstring raw = folder + L"\\recording.H264", video = folder + L"\\video.avi",
                       sound = folder + L"\\sound.wav";
    printf("making the 20-minute inputs in %s ...\n", Narrow(folder).c_str());
    fflush(stdout);
    if (!scratch.Created() || !WriteRawH264(raw) || !Convert(raw, video) || !WriteWav(sound)) {
        printf("the inputs could not be made\n");
        return 1;
    }
    DeleteFileW(raw.c_str());

    const std::wstring joined = folder + L"\\joined_reelsmith.avi", muxed = folder + L"\\joined_ffmpeg.avi";
    CBenchClock clock;
    std::vector<double> reelsmith, ffmpeg;
    for (int run = 0; run < runs; ++run) {
        DeleteFileW(joined.c_str());
        MergeFailure failure;
        LARGE_INTEGER start = clock.Now();
        bool merged = MergeAviStreams(Narrow(video), Narrow(sound), Narrow(joined), MergeProgress(), failure);
        LARGE_INTEGER end = clock.Now();
        if (!merged) {
            printf("Reelsmith's merge failed at step %d (%s)\n", failure.step, MergeFailureSuffix(failure).c_str());
            return 1;
        }
        reelsmith.push_back(clock.Seconds(start, end));
        double seconds = RunFfmpeg(video, sound, muxed, folder);
        if (seconds < 0) {
            printf("ffmpeg did not run (is it installed on the host?)\n");
            return 1;
        }
        ffmpeg.push_back(seconds);
    }

    printf("inputs: %u s of %dx%d H.264 at %d fps, %d Hz 16-bit mono\n", unsigned(kSeconds), kWidth, kHeight, kFps,
           kSampleRate);
    CBenchVerdict verdict;
    Compare(Walk(joined), Walk(muxed), verdict);
    const double a = Median(reelsmith), b = Median(ffmpeg);
    printf("%-36s %8.3f s (median of %d, %.3f-%.3f)\n", "Reelsmith (AVISaveV, in process)", a, runs,
           Lowest(reelsmith), Highest(reelsmith));
    printf("%-36s %8.3f s (median of %d, %.3f-%.3f)\n", "ffmpeg -c copy (its rtime)", b, runs,
           Lowest(ffmpeg), Highest(ffmpeg));
    verdict.AtMost("ratio of the medians, Reelsmith seconds / ffmpeg seconds:", b > 0 ? a / b : 0.0, kGoal, "x", 2);
    return verdict.Status();
}
