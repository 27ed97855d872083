// The loudness of a block of recorded PCM in percent, as the wizard's level
// meter shows it. Plain C++, no Windows header.
#pragma once

// 16-bit samples: the mean of |s| over the whole samples (a trailing odd byte
// is left out), times 100 / 32767. 8-bit samples: the mean of |b - 127| over
// all bytes, times 100 / 127. Any other sample size, or no sample: 0.
double WaveLevel(const void* data, unsigned long bytes, int bitsPerSample);
