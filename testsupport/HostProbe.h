// Plays a recording as an outside player does, with the host's ffprobe and
// ffmpeg: how long its pictures last by the container's timing, how many
// pictures decode (every one, or the errors say why not), and its sound
// decoded to 8 kHz mono, from which the length, the loudness and a tone are
// measured. A reader of its own, apart from the suite's codecs and AVIFile.
//
//   HostMedia media;
//   ASSERT_TRUE(ProbeOnHost(path, media)) << media.errors;
//   EXPECT_NEAR(wallSeconds, media.videoSeconds, wallSeconds / 10);
#pragma once

#include "testsupport/TestFolders.h"
#include "testsupport/UnixShell.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

struct HostMedia
{
    static constexpr int kSoundRate = 8000;

    bool hasVideo = false;
    double videoSeconds = 0;  // the video stream's duration by its timing
    size_t pictures = 0;      // pictures the decoder gave
    bool hasSound = false;
    std::vector<int16_t> sound;  // the first sound stream, 8 kHz mono
    std::string errors;          // what the tools reported, or why they could not run

    double SoundSeconds() const { return double(sound.size()) / kSoundRate; }

    // Root mean square of the samples [first, first + count).
    double Rms(size_t first, size_t count) const
    {
        if (first >= sound.size() || count == 0)
            return 0;
        if (first + count > sound.size())
            count = sound.size() - first;
        double sum = 0;
        for (size_t i = first; i < first + count; ++i)
            sum += double(sound[i]) * sound[i];
        return std::sqrt(sum / double(count));
    }
    // The loudest stretch of the given length (the whole sound when shorter).
    double LoudestRms(size_t count) const
    {
        double best = 0;
        for (size_t at = 0; at < sound.size(); at += count / 2 + 1)
            best = std::max(best, Rms(at, count));
        return best;
    }
    // Amplitude of the frequency's sine in [first, first + count) (Goertzel).
    double ToneAmplitude(double frequency, size_t first, size_t count) const
    {
        if (first >= sound.size() || count == 0)
            return 0;
        if (first + count > sound.size())
            count = sound.size() - first;
        const double pi = 3.14159265358979323846;
        double coefficient = 2 * std::cos(2 * pi * frequency / kSoundRate);
        double s1 = 0, s2 = 0;
        for (size_t i = first; i < first + count; ++i) {
            double s0 = sound[i] + coefficient * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
        return 2 * std::sqrt(power > 0 ? power : 0) / double(count);
    }
};

namespace host_probe {

inline std::string Quoted(const std::wstring& path)
{
    return "'" + testsupport::UnixPath(path) + "'";
}

// key=value lines as ffprobe writes them; the value of the first key found.
inline std::string Value(const std::string& lines, const std::string& key)
{
    size_t at = 0;
    while (at < lines.size()) {
        size_t end = lines.find('\n', at);
        if (end == std::string::npos)
            end = lines.size();
        std::string line = lines.substr(at, end - at);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.compare(0, key.size() + 1, key + "=") == 0)
            return line.substr(key.size() + 1);
        at = end + 1;
    }
    return std::string();
}

}  // namespace host_probe

// False when the tools could not run or reported an error reading or
// decoding the file. A file without a video or sound stream says so in
// hasVideo and hasSound.
inline bool ProbeOnHost(const std::wstring& path, HostMedia& out)
{
    using host_probe::Quoted;
    out = HostMedia();
    testsupport::ScratchFolder folder(L"hostprobe");
    const std::wstring info = folder.File(L"video.txt"), sound = folder.File(L"sound.raw"),
                       streams = folder.File(L"streams.txt"), errors = folder.File(L"errors.txt");
    const std::string file = Quoted(path);
    // The stream list first; then every picture decoded and counted, and the
    // sound decoded, each only when the file has such a stream.
    std::string command =
        "ffprobe -v error -show_entries stream=codec_type -of default=nw=1 " + file + " > " + Quoted(streams) +
        " 2> " + Quoted(errors) + " && if grep -q codec_type=video " + Quoted(streams) +
        "; then ffprobe -v error -select_streams v:0 -count_frames -show_entries stream=duration,nb_read_frames"
        " -of default=nw=1 " + file + " > " + Quoted(info) + " 2>> " + Quoted(errors) + "; fi && if grep -q" +
        " codec_type=audio " + Quoted(streams) + "; then ffmpeg -hide_banner -nostdin -v error -y -i " + file +
        " -map 0:a:0 -ac 1 -ar 8000 -f s16le -acodec pcm_s16le " + Quoted(sound) + " 2>> " + Quoted(errors) +
        "; fi";
    int exitCode = testsupport::RunUnixCommand(command, folder.File(L"result.txt"), 120000);
    out.errors = testsupport::ReadBytes(errors);
    const std::string kinds = testsupport::ReadBytes(streams);
    out.hasVideo = kinds.find("codec_type=video") != std::string::npos;
    out.hasSound = kinds.find("codec_type=audio") != std::string::npos;
    const std::string video = testsupport::ReadBytes(info);
    out.videoSeconds = std::atof(host_probe::Value(video, "duration").c_str());
    out.pictures = size_t(std::atoll(host_probe::Value(video, "nb_read_frames").c_str()));
    const std::string samples = testsupport::ReadBytes(sound);
    out.sound.resize(samples.size() / 2);
    if (!out.sound.empty())
        memcpy(out.sound.data(), samples.data(), out.sound.size() * 2);
    if (exitCode != 0) {
        out.errors = "the host's tools ended with " + std::to_string(exitCode) + ": " + out.errors;
        return false;
    }
    return out.errors.empty();
}
