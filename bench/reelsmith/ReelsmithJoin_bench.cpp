// Reelsmith joining a 20-minute recording (640x480 H.264 at 25 frames a
// second, as avc2avi converts the camera's stream, with 8 kHz 16-bit mono
// sound) beside the host's ffmpeg muxing the same two inputs into an AVI
// with -c copy, in the same run and the same number of runs. Start-up is
// left out on both sides: Reelsmith's merge is timed inside this process,
// ffmpeg's by its own -benchmark real time. The two outputs are compared
// once (frames and sound bytes).
//
// The inputs are made once (OpenH264, as the test camera encodes) into
// <bench folder>\reelsmith_bench and kept for later runs.
//
//   ReelsmithJoin_bench.exe [runs]     (default 3)
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench/BenchClock.h"
#include "testsupport/UnixShell.h"
#include "classlib/Handle.h"
#include "outside/x264codec/H264Encoder.h"
#include "reelsmith/AviMerge.h"
#include "testsupport/AviWalk.h"

namespace {

const int kWidth = 640, kHeight = 480, kFps = 25;
const int kSeconds = 20 * 60;
const int kKeyFrameEvery = 2 * kFps;
const int kSampleRate = 8000;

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

bool Exists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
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

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

struct Content
{
    uint32_t frames = 0;
    uint64_t soundBytes = 0;
    bool ok = false;
};

Content Walk(const std::wstring& path)
{
    Content content;
    AviFile avi;
    std::string error;
    if (!WalkAvi(ReadAll(path), avi, error)) {
        printf("%s: %s\n", Narrow(path).c_str(), error.c_str());
        return content;
    }
    for (const AviStream& stream : avi.streams) {
        if (stream.type == "vids")
            content.frames = uint32_t(stream.NonEmptyChunks());
        else if (stream.type == "auds")
            content.soundBytes = stream.dataBytes;
    }
    content.ok = true;
    return content;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    const int runs = argc > 1 ? _wtoi(argv[1]) : 3;
    const std::wstring folder = ProgramFolder() + L"\\bench\\reelsmith_bench";
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring raw = folder + L"\\recording.H264", video = folder + L"\\video.avi",
                       sound = folder + L"\\sound.wav";
    if (!Exists(video) || !Exists(sound)) {
        printf("making the 20-minute inputs once in %s ...\n", Narrow(folder).c_str());
        fflush(stdout);
        if (!WriteRawH264(raw) || !Convert(raw, video) || !WriteWav(sound)) {
            printf("the inputs could not be made\n");
            return 1;
        }
        DeleteFileW(raw.c_str());
    }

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

    Content ours = Walk(joined), theirs = Walk(muxed);
    printf("inputs: %u s of %dx%d H.264 at %d fps, %d Hz 16-bit mono\n", unsigned(kSeconds), kWidth, kHeight, kFps,
           kSampleRate);
    printf("outputs: Reelsmith %u frames, %llu sound bytes; ffmpeg %u frames, %llu sound bytes: %s\n", ours.frames,
           (unsigned long long)ours.soundBytes, theirs.frames, (unsigned long long)theirs.soundBytes,
           ours.ok && theirs.ok && ours.frames == theirs.frames && ours.soundBytes == theirs.soundBytes ? "the same"
                                                                                                       : "DIFFERENT");
    const double a = Median(reelsmith), b = Median(ffmpeg);
    printf("%-36s %8.3f s (median of %d)\n", "Reelsmith (AVISaveV, in process)", a, runs);
    printf("%-36s %8.3f s (median of %d)\n", "ffmpeg -c copy (its rtime)", b, runs);
    printf("ratio Reelsmith / ffmpeg: %.2f\n", b > 0 ? a / b : 0.0);
    DeleteFileW(joined.c_str());
    DeleteFileW(muxed.c_str());
    return 0;
}
