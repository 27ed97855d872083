/*
 * Averages the distance of the samples from their zero point and scales the mean to percent,
 * giving 0 for input it cannot measure.
 */
#include "devcheck/WaveLevel.h"

#include <stdint.h>
#include <string.h>

double WaveLevel(const void* data, unsigned long bytes, int bitsPerSample)
{
    const unsigned char* p = static_cast<const unsigned char*>(data);
    long double sum = 0;
    if (bitsPerSample == 16) {
        const unsigned long samples = bytes / 2;
        if (samples == 0)
            return 0;
        for (unsigned long i = 0; i < samples; ++i) {
            int16_t sample;
            memcpy(&sample, p + 2 * i, 2);
            // Negating as long double lets -32768 through without overflow; a block of only that
            // value gives slightly more than 100.
            sum += sample < 0 ? -static_cast<long double>(sample) : sample;
        }
        return static_cast<double>(sum / samples * 100 / 32767);
    }
    if (bitsPerSample == 8) {
        if (bytes == 0)
            return 0;
        for (unsigned long i = 0; i < bytes; ++i)
            sum += p[i] >= 127 ? p[i] - 127 : 127 - p[i];
        return static_cast<double>(sum / bytes * 100 / 127);
    }
    return 0;
}
