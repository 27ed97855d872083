// A reproducible speech-like test signal: voiced stretches (a pulse train
// whose pitch glides, shaped by two formant resonators), unvoiced noise and
// pauses. Shared by the codec tests and the benchmark.
//
// Pure code: no Windows header.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace sonexa {

inline std::vector<int16_t> SpeechSignal(size_t samples, int sampleRate)
{
    std::vector<int16_t> out(samples);
    const double pi = 3.14159265358979323846;
    uint32_t noise = 12345;
    double phase = 0;
    // Two resonators (second-order sections) for the formants.
    double y1[2] = {}, y2[2] = {};
    const double formant[2] = {700.0, 1800.0};
    const double bandwidth[2] = {130.0, 200.0};
    for (size_t n = 0; n < samples; ++n) {
        double t = static_cast<double>(n) / sampleRate;
        // 600 ms syllables: 350 ms voiced, 100 ms unvoiced, 150 ms pause.
        double inSyllable = std::fmod(t, 0.6);
        double excitation = 0;
        noise = noise * 1664525u + 1013904223u;
        double white = (static_cast<double>(noise >> 8) / 8388608.0) - 1.0;
        if (inSyllable < 0.35) {
            double pitch = 110.0 + 60.0 * std::sin(2 * pi * 0.7 * t);
            phase += pitch / sampleRate;
            if (phase >= 1.0) {
                phase -= 1.0;
                excitation = 1.0;
            }
            excitation += 0.02 * white;
        } else if (inSyllable < 0.45) {
            excitation = 0.15 * white;
        }
        double value = 0;
        for (int f = 0; f < 2; ++f) {
            double r = std::exp(-pi * bandwidth[f] / sampleRate);
            double c = 2 * r * std::cos(2 * pi * formant[f] / sampleRate);
            double y = excitation + c * y1[f] - r * r * y2[f];
            y2[f] = y1[f];
            y1[f] = y;
            value += y;
        }
        double sample = 1500.0 * value;
        out[n] = static_cast<int16_t>(std::fmax(-32768.0, std::fmin(32767.0, sample)));
    }
    return out;
}

}  // namespace sonexa
