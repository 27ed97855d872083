#include "outside/g722/G722Codec.h"

#include <algorithm>
#include <iterator>

namespace g722 {

namespace {

// Filter coefficients h0..h11 of the mirror filter; h(23 - i) = h(i).
constexpr int kQmf[12] = {3, -11, -11, 53, 12, -156, 32, 362, -210, -805, 951, 3876};

constexpr int Qmf(int i)
{
    return kQmf[i < 12 ? i : 23 - i];
}

// Low band: decision levels of the 6-bit quantiser, its codes for negative
// and positive differences by interval, and the inverse quantisers.
constexpr int kQ6[31] = {0,    35,   72,   110,  150,  190,  233,  276,  323,  370,  422,
                         473,  530,  587,  650,  714,  786,  858,  940,  1023, 1121, 1219,
                         1339, 1458, 1612, 1765, 1980, 2195, 2557, 2919, 0};
constexpr int kNegativeCodes[31] = {0,  63, 62, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19,
                                    18, 17, 16, 15, 14, 13, 12, 11, 10, 9,  8,  7,  6,  5,  4};
constexpr int kPositiveCodes[31] = {0,  61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47,
                                    46, 45, 44, 43, 42, 41, 40, 39, 38, 37, 36, 35, 34, 33, 32};
constexpr int kQm4[16] = {0,     -20456, -12896, -8968, -6288, -4240, -2584, -1200,
                          20456, 12896,  8968,   6288,  4240,  2584,  1200,  0};
constexpr int kQm6[64] = {
    -136,   -136,   -136,   -136,   -24808, -21904, -19008, -16704, -14984, -13512, -12280,
    -11192, -10232, -9360,  -8576,  -7856,  -7192,  -6576,  -6000,  -5456,  -4944,  -4464,
    -4008,  -3576,  -3168,  -2776,  -2400,  -2032,  -1688,  -1360,  -1040,  -728,   24808,
    21904,  19008,  16704,  14984,  13512,  12280,  11192,  10232,  9360,   8576,   7856,
    7192,   6576,   6000,   5456,   4944,   4464,   4008,   3576,   3168,   2776,   2400,
    2032,   1688,   1360,   1040,   728,    432,    136,    -432,   -136};
// Scale factor adaptation of the low band.
constexpr int kLowMultiplier[8] = {-60, -30, 58, 172, 334, 538, 1198, 3042};
constexpr int kLowLevel[16] = {0, 7, 6, 5, 4, 3, 2, 1, 7, 6, 5, 4, 3, 2, 1, 0};
// Antilogarithm table of the scale factors.
constexpr int kScale[32] = {2048, 2093, 2139, 2186, 2233, 2282, 2332, 2383, 2435, 2489, 2543,
                            2599, 2656, 2714, 2774, 2834, 2896, 2960, 3025, 3091, 3158, 3228,
                            3298, 3371, 3444, 3520, 3597, 3676, 3756, 3838, 3922, 4008};
// High band: codes by interval, inverse quantiser and adaptation.
constexpr int kHighNegative[3] = {0, 1, 0};
constexpr int kHighPositive[3] = {0, 3, 2};
constexpr int kQm2[4] = {-7408, -1616, 7408, 1616};
constexpr int kHighMultiplier[3] = {0, -214, 798};
constexpr int kHighLevel[4] = {2, 1, 2, 1};

constexpr int kLowNbLimit = 18432;
constexpr int kHighNbLimit = 22528;

int Clamp(int value, int low, int high)
{
    return value < low ? low : value > high ? high : value;
}

int Saturate(int value)
{
    return Clamp(value, -32768, 32767);
}

// The scale factor depends on nb >> 6 alone: its antilogarithm, shifted by
// shiftBase (8 for the low band, 10 for the high band) less nb >> 11.
template <int ShiftBase, int Entries>
struct ScaleTable
{
    int16_t det[Entries];
    constexpr ScaleTable() : det()
    {
        for (int i = 0; i < Entries; ++i) {
            int mantissa = kScale[i & 31];
            int shift = ShiftBase - (i >> 5);
            int value = shift < 0 ? mantissa << -shift : mantissa >> shift;
            det[i] = static_cast<int16_t>(value << 2);
        }
    }
};

constexpr ScaleTable<8, (kLowNbLimit >> 6) + 1> kLowScale;
constexpr ScaleTable<10, (kHighNbLimit >> 6) + 1> kHighScale;

// The scale factor adaptation's step by code: 4-bit low band, 2-bit high band.
constexpr int kLowStep[16] = {
    kLowMultiplier[kLowLevel[0]],  kLowMultiplier[kLowLevel[1]],  kLowMultiplier[kLowLevel[2]],
    kLowMultiplier[kLowLevel[3]],  kLowMultiplier[kLowLevel[4]],  kLowMultiplier[kLowLevel[5]],
    kLowMultiplier[kLowLevel[6]],  kLowMultiplier[kLowLevel[7]],  kLowMultiplier[kLowLevel[8]],
    kLowMultiplier[kLowLevel[9]],  kLowMultiplier[kLowLevel[10]], kLowMultiplier[kLowLevel[11]],
    kLowMultiplier[kLowLevel[12]], kLowMultiplier[kLowLevel[13]], kLowMultiplier[kLowLevel[14]],
    kLowMultiplier[kLowLevel[15]]};
constexpr int kHighStep[4] = {kHighMultiplier[kHighLevel[0]], kHighMultiplier[kHighLevel[1]],
                              kHighMultiplier[kHighLevel[2]], kHighMultiplier[kHighLevel[3]]};

inline void AdaptLowScale(Band& band, int code4)
{
    band.nb = Clamp(((band.nb * 127) >> 7) + kLowStep[code4], 0, kLowNbLimit);
    band.det = kLowScale.det[band.nb >> 6];
}

inline void AdaptHighScale(Band& band, int code)
{
    band.nb = Clamp(((band.nb * 127) >> 7) + kHighStep[code], 0, kHighNbLimit);
    band.det = kHighScale.det[band.nb >> 6];
}

// The adaptive predictor of a band after a quantised difference d: updates
// the pole and zero coefficients and predicts the next sample. Two values
// have the same sign when their exclusive or is not negative (0 counts as
// positive). Where a sum cannot leave 16 bits (the coefficients' updates,
// given their limits) it is not saturated.
inline void Predict(Band& band, int d)
{
    int r = Saturate(band.s + d);
    int p = band.sz + d;  // only its sign is used, which saturation keeps
    bool sameAsP1 = (p ^ band.p1) >= 0;
    bool sameAsP2 = (p ^ band.p2) >= 0;

    // Second pole coefficient.
    int wd1 = Saturate(band.a1 * 4);
    int wd2 = std::min(sameAsP1 ? -wd1 : wd1, 32767);
    int a2 = (sameAsP2 ? 128 : -128) + (wd2 >> 7) + ((band.a2 * 32512) >> 15);
    a2 = Clamp(a2, -12288, 12288);

    // First pole coefficient, limited by the second.
    int a1 = (sameAsP1 ? 192 : -192) + ((band.a1 * 32640) >> 15);
    int limit = 15360 - a2;
    a1 = Clamp(a1, -limit, limit);

    // Zero coefficients, then the delay line of differences.
    int step = d == 0 ? 0 : 128;
#pragma GCC unroll 6
    for (int i = 0; i < 6; ++i) {
        int wd = (band.d2[i] ^ d) < 0 ? -step : step;
        band.b[i] = wd + ((band.b[i] * 32640) >> 15);
    }
#pragma GCC unroll 6
    for (int i = 5; i > 0; --i)
        band.d2[i] = band.d2[i - 1];
    band.d2[0] = Saturate(d + d);

    // Pole and zero predictions.
    int r2 = Saturate(r + r);
    int sp = Saturate(((a1 * r2) >> 15) + ((a2 * band.r2) >> 15));
    int sz = 0;
#pragma GCC unroll 6
    for (int i = 0; i < 6; ++i)
        sz += (band.b[i] * band.d2[i]) >> 15;
    band.r2 = r2;
    band.p2 = band.p1;
    band.p1 = p;
    band.a1 = a1;
    band.a2 = a2;
    band.sz = Saturate(sz);
    band.s = Saturate(sp + band.sz);
}

void ResetBands(Band& low, Band& high)
{
    low = Band();
    high = Band();
    low.det = 32;
    high.det = 8;
}

// Moves the filter history on by two and appends two values.
void Shift(int (&x)[24], int older, int newer)
{
    std::copy(x + 2, x + 24, x);
    x[22] = older;
    x[23] = newer;
}

// The receive filter's taps in the order of the history, oldest first: the
// band differences meet the even coefficients, the sums the odd ones.
constexpr int kTaps = Decoder::kHistory + 1;

struct ReceiveTaps
{
    int16_t diff[kTaps];
    int16_t sum[kTaps];
    constexpr ReceiveTaps() : diff(), sum()
    {
        for (int t = 0; t < kTaps; ++t) {
            int age = kTaps - 1 - t;
            diff[t] = static_cast<int16_t>(Qmf(2 * age));
            sum[t] = static_cast<int16_t>(Qmf(2 * age + 1));
        }
    }
};

constexpr ReceiveTaps kReceiveTaps;

// Bytes decoded before the receive filter runs over them: the filter is
// vectorised across the bytes of a chunk.
constexpr size_t kChunk = 256;

// The two output samples of each of count bytes, from the bands' sums and
// differences (each with kHistory older values in front).
void ReceiveFilter(const int16_t* sum, const int16_t* diff, size_t count, int16_t* out)
{
    int first[kChunk];
    int second[kChunk];
    for (size_t j = 0; j < count; ++j) {
        first[j] = 0;
        second[j] = 0;
    }
    for (int t = 0; t < kTaps; ++t) {
        int diffTap = kReceiveTaps.diff[t];
        int sumTap = kReceiveTaps.sum[t];
        for (size_t j = 0; j < count; ++j) {
            first[j] += diff[j + t] * diffTap;
            second[j] += sum[j + t] * sumTap;
        }
    }
    for (size_t j = 0; j < count; ++j) {
        out[2 * j] = static_cast<int16_t>(Saturate(first[j] >> 11));
        out[2 * j + 1] = static_cast<int16_t>(Saturate(second[j] >> 11));
    }
}

}  // namespace

void Encoder::Reset()
{
    ResetBands(m_low, m_high);
    std::fill(std::begin(m_x), std::end(m_x), 0);
}

size_t Encoder::Encode(const int16_t* pcm, size_t count, uint8_t* out)
{
    // The bands work on local copies, which the compiler keeps in registers.
    Band lowBand = m_low;
    Band highBand = m_high;
    size_t bytes = 0;
    for (size_t j = 0; j + 1 < count; j += 2) {
        Shift(m_x, pcm[j], pcm[j + 1]);
        // Even taps meet the samples of even age, odd taps those of odd age.
        int even = 0;
        int odd = 0;
        for (int age = 0; age < 24; age += 2) {
            even += m_x[23 - age] * Qmf(age);
            odd += m_x[22 - age] * Qmf(age + 1);
        }
        int xLow = (even + odd) >> 14;
        int xHigh = (even - odd) >> 14;

        // Low band: 6-bit quantiser; the predictor follows the 4-bit code.
        int el = Saturate(xLow - lowBand.s);
        int magnitude = el >= 0 ? el : -(el + 1);
        int interval = 1;
        while (interval < 30 && magnitude >= ((kQ6[interval] * lowBand.det) >> 12))
            ++interval;
        int low = el < 0 ? kNegativeCodes[interval] : kPositiveCodes[interval];
        int dLow = (lowBand.det * kQm4[low >> 2]) >> 15;
        AdaptLowScale(lowBand, low >> 2);
        Predict(lowBand, dLow);

        // High band: 2-bit quantiser.
        int eh = Saturate(xHigh - highBand.s);
        magnitude = eh >= 0 ? eh : -(eh + 1);
        int level = magnitude >= ((564 * highBand.det) >> 12) ? 2 : 1;
        int high = eh < 0 ? kHighNegative[level] : kHighPositive[level];
        int dHigh = (highBand.det * kQm2[high]) >> 15;
        AdaptHighScale(highBand, high);
        Predict(highBand, dHigh);

        out[bytes++] = static_cast<uint8_t>((high << 6) | low);
    }
    m_low = lowBand;
    m_high = highBand;
    return bytes;
}

void Decoder::Reset()
{
    ResetBands(m_low, m_high);
    std::fill(std::begin(m_sum), std::end(m_sum), 0);
    std::fill(std::begin(m_diff), std::end(m_diff), 0);
}

size_t Decoder::Decode(const uint8_t* codes, size_t count, int16_t* out)
{
    // The bands work on local copies, which the compiler keeps in registers.
    Band lowBand = m_low;
    Band highBand = m_high;
    // Sums and differences of the bands, behind the filter's history; they
    // fit 16 bits, as each band's signal is clamped to 15.
    int16_t sum[kHistory + kChunk];
    int16_t diff[kHistory + kChunk];
    std::copy(std::begin(m_sum), std::end(m_sum), sum);
    std::copy(std::begin(m_diff), std::end(m_diff), diff);
    for (size_t done = 0; done < count;) {
        size_t n = std::min(count - done, kChunk);
        const uint8_t* chunk = codes + done;
        for (size_t j = 0; j < n; ++j) {
            int low = chunk[j] & 0x3F;
            int high = chunk[j] >> 6;

            // Low band: the output from the 6-bit code, the predictor from 4 bits.
            int rLow = Clamp(lowBand.s + ((lowBand.det * kQm6[low]) >> 15), -16384, 16383);
            int dLow = (lowBand.det * kQm4[low >> 2]) >> 15;
            AdaptLowScale(lowBand, low >> 2);
            Predict(lowBand, dLow);

            int dHigh = (highBand.det * kQm2[high]) >> 15;
            int rHigh = Clamp(highBand.s + dHigh, -16384, 16383);
            AdaptHighScale(highBand, high);
            Predict(highBand, dHigh);

            sum[kHistory + j] = static_cast<int16_t>(rLow + rHigh);
            diff[kHistory + j] = static_cast<int16_t>(rLow - rHigh);
        }
        ReceiveFilter(sum, diff, n, out + 2 * done);
        std::copy(sum + n, sum + n + kHistory, sum);
        std::copy(diff + n, diff + n + kHistory, diff);
        done += n;
    }
    std::copy(sum, sum + kHistory, m_sum);
    std::copy(diff, diff + kHistory, m_diff);
    m_low = lowBand;
    m_high = highBand;
    return 2 * count;
}

}  // namespace g722
