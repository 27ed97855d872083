// Test support: writing a tone as a WAV file and measuring a tone in the
// samples a test got back (Goertzel). Pure code, header only.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "outside/gipsvoice/WavFormat.h"

// Amplitude of the frequency's sine component in the samples (a full-scale
// sine of amplitude A gives about A).
inline double ToneAmplitude(const int16_t* samples, size_t count, double frequency, double sampleRate)
{
    if (count == 0)
        return 0;
    const double pi = 3.14159265358979323846;
    double coefficient = 2 * std::cos(2 * pi * frequency / sampleRate);
    double s1 = 0, s2 = 0;
    for (size_t i = 0; i < count; ++i) {
        double s0 = samples[i] + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    return 2 * std::sqrt(power > 0 ? power : 0) / static_cast<double>(count);
}

inline double Decibels(double ratio)
{
    return 20 * std::log10(ratio);
}

// count samples of a sine, 8 kHz 16-bit mono PCM.
inline std::vector<int16_t> MakeTone(double frequency, double amplitude, size_t count, double sampleRate = 8000)
{
    const double pi = 3.14159265358979323846;
    std::vector<int16_t> samples(count);
    for (size_t i = 0; i < count; ++i)
        samples[i] = static_cast<int16_t>(std::lround(amplitude * std::sin(2 * pi * frequency * i / sampleRate)));
    return samples;
}

inline bool WriteWavFile(const wchar_t* path, const std::vector<int16_t>& samples, uint32_t sampleRate = 8000)
{
    FILE* file = _wfopen(path, L"wb");
    if (file == nullptr)
        return false;
    std::vector<uint8_t> header = MakeWavHeader(sampleRate, 1, 16, static_cast<uint32_t>(samples.size() * 2));
    bool ok = fwrite(header.data(), 1, header.size(), file) == header.size() &&
              fwrite(samples.data(), 2, samples.size(), file) == samples.size();
    return fclose(file) == 0 && ok;
}

// The samples of a 16-bit mono PCM WAV file; false when it is not one.
inline bool ReadWavFile(const wchar_t* path, std::vector<int16_t>& samples, WavInfo& info)
{
    FILE* file = _wfopen(path, L"rb");
    if (file == nullptr)
        return false;
    std::vector<uint8_t> bytes = ReadToEnd(file);
    fclose(file);
    if (!ParseWav(bytes.data(), bytes.size(), info) || info.format != 1 || info.bitsPerSample != 16 ||
        info.channels != 1)
        return false;
    samples.assign(info.dataSize / 2, 0);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(bytes[info.dataOffset + 2 * i] | (bytes[info.dataOffset + 2 * i + 1] << 8));
    return true;
}
