// G.722 at 64 kbit/s (ITU-T G.722 mode 1): a quadrature mirror filter splits
// 16 kHz speech into two bands, coded by ADPCM with 6 bits (low band) and
// 2 bits (high band) into one byte for every two samples. Integer arithmetic
// throughout, as the standard gives it.
//
// Pure code: no Windows header.
#pragma once

#include <cstddef>
#include <cstdint>

namespace g722 {

// The ADPCM state of one sub-band.
struct Band
{
    int s = 0;        // predicted signal
    int sp = 0;       // pole part of the prediction
    int sz = 0;       // zero part of the prediction
    int r[3] = {};    // reconstructed signal, newest at [1]
    int a[3] = {};    // pole coefficients a1, a2
    int p[3] = {};    // partially reconstructed signal, newest at [1]
    int d[7] = {};    // quantised differences, newest at [1]
    int b[7] = {};    // zero coefficients b1..b6
    int nb = 0;       // logarithmic scale factor
    int det = 0;      // scale factor
};

class Encoder
{
public:
    Encoder() { Reset(); }
    void Reset();
    // Codes count samples (16-bit, 16 kHz) into count / 2 bytes; an odd
    // last sample is not coded. The number of bytes written.
    size_t Encode(const int16_t* pcm, size_t count, uint8_t* out);

private:
    int m_x[24];  // the filter's input history, oldest first
    Band m_low;
    Band m_high;
};

class Decoder
{
public:
    Decoder() { Reset(); }
    void Reset();
    // Decodes count bytes into 2 x count samples; the number of samples.
    size_t Decode(const uint8_t* codes, size_t count, int16_t* out);

private:
    int m_x[24];
    Band m_low;
    Band m_high;
};

}  // namespace g722
