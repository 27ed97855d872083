#include "codec/sonexa/G729Packing.h"

#include <stddef.h>

namespace sonexa {

void PackG729Frame(const G729Parameters& parameters, uint8_t* frame)
{
    // A 16-bit accumulator: at most 7 bits wait before a 13-bit field joins
    // them, so a step may emit two bytes.
    uint32_t accumulator = 0;
    int pending = 0;
    int out = 0;
    for (int i = 0; i < kG729Parameters; ++i) {
        int width = kG729Widths[static_cast<size_t>(i)];
        accumulator = (accumulator << width) | (parameters[static_cast<size_t>(i)] & ((1u << width) - 1));
        pending += width;
        while (pending >= 8) {
            pending -= 8;
            frame[out++] = static_cast<uint8_t>(accumulator >> pending);
        }
        accumulator &= (1u << pending) - 1;
    }
}

G729Parameters UnpackG729Frame(const uint8_t* frame)
{
    // From the last byte back to the first: the parameter is the lowest bits
    // of what is at hand; bits above it are left over for the one before.
    G729Parameters parameters = {};
    uint32_t leftOver = 0;
    int leftBits = 0;
    int in = kG729FrameBytes - 1;
    for (int i = kG729Parameters - 1; i >= 0; --i) {
        int width = kG729Widths[static_cast<size_t>(i)];
        while (leftBits < width) {
            leftOver |= static_cast<uint32_t>(frame[in--]) << leftBits;
            leftBits += 8;
        }
        parameters[static_cast<size_t>(i)] = static_cast<uint16_t>(leftOver & ((1u << width) - 1));
        leftOver >>= width;
        leftBits -= width;
    }
    return parameters;
}

}  // namespace sonexa
