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
    int sz = 0;       // zero part of the prediction
    int r2 = 0;       // twice the last reconstructed signal, saturated
    int a1 = 0;       // pole coefficients
    int a2 = 0;
    int p1 = 0;       // partially reconstructed signal, newest first
    int p2 = 0;
    int d2[6] = {};   // twice the quantised differences, saturated, newest first
    int b[6] = {};    // zero coefficients b1..b6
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
    // The receive filter's memory: the sums and differences of the bands.
    static constexpr int kHistory = 11;

    Decoder() { Reset(); }
    void Reset();
    // Decodes count bytes into 2 x count samples; the number of samples.
    size_t Decode(const uint8_t* codes, size_t count, int16_t* out);

private:
    int16_t m_sum[kHistory];   // rLow + rHigh of the last bytes, oldest first
    int16_t m_diff[kHistory];  // rLow - rHigh
    Band m_low;
    Band m_high;
};

}  // namespace g722
