// Loudness of a captured buffer, 0 (silence) to about 100 (full scale).
//
// Pure code: no Windows header.
#pragma once

#include <cstddef>

namespace sonexa {

// 8-bit samples: the mean of |x - 127| scaled by 100 / 127; 16-bit: the mean
// of |s| scaled by 100 / 32767; 0 for any other sample size or no samples.
double CaptureLevel(const void* data, size_t bytes, unsigned bitsPerSample);

}  // namespace sonexa
