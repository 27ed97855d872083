/*
 * Averages the distance of the samples from their rest value and scales the mean to a percentage.
 */
#include "codec/sonexa/Level.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace sonexa {

double CaptureLevel(const void* data, size_t bytes, unsigned bitsPerSample)
{
    const uint8_t* in = static_cast<const uint8_t*>(data);
    // The byte count check also keeps the division below from dividing by zero.
    if (bitsPerSample == 8 && bytes > 0) {
        double sum = 0;
        for (size_t i = 0; i < bytes; ++i)
            sum += std::abs(static_cast<int>(in[i]) - 127);
        return sum / static_cast<double>(bytes) * 0.7874015748031495;
    }
    if (bitsPerSample == 16 && bytes >= 2) {
        // An odd last byte is ignored: 5 bytes count as 2 samples.
        size_t count = bytes / 2;
        double sum = 0;
        for (size_t i = 0; i < count; ++i) {
            int16_t sample;
            std::memcpy(&sample, in + 2 * i, sizeof sample);
            // Widened to int first, since 32768, the magnitude of -32768, does not fit in 16 bits.
            sum += std::abs(static_cast<int>(sample));
        }
        return sum / static_cast<double>(count) * 0.0030518509475997192;
    }
    return 0.0;
}

}  // namespace sonexa
