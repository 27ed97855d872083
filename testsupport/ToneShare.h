// How much of a block of sound is one tone: the share of the block's energy
// at the frequency, 1 for a pure tone of it (a block of a whole number of its
// periods) and near 0 for other sound. Tests that listen at a sound device
// tell tones apart with it.
#pragma once

#include <math.h>
#include <stddef.h>
#include <stdint.h>

namespace testsupport {

inline double ToneShare(const int16_t* samples, size_t count, double frequency, double rate)
{
    const double pi = 3.14159265358979323846;
    double energy = 0, re = 0, im = 0;
    for (size_t n = 0; n < count; ++n) {
        energy += double(samples[n]) * samples[n];
        re += samples[n] * cos(2 * pi * frequency * double(n) / rate);
        im += samples[n] * sin(2 * pi * frequency * double(n) / rate);
    }
    return energy > 0 ? 2 * (re * re + im * im) / (double(count) * energy) : 0;
}

}  // namespace testsupport
