#include "outside/g722/G722Codec.h"

#include <algorithm>
#include <iterator>

namespace g722 {

namespace {

// Filter coefficients h0..h11 of the mirror filter; h(23 - i) = h(i).
constexpr int kQmf[12] = {3, -11, -11, 53, 12, -156, 32, 362, -210, -805, 951, 3876};

int Qmf(int i)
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

int Saturate(int value)
{
    return std::clamp(value, -32768, 32767);
}

// The sign bit of a 16-bit value: 1 for negative, 0 else.
int SignBit(int value)
{
    return value < 0 ? 1 : 0;
}

// Scale factor from its logarithm; shiftBase is 8 (low band) or 10 (high).
int ScaleFactor(int nb, int shiftBase)
{
    int mantissa = kScale[(nb >> 6) & 31];
    int shift = shiftBase - (nb >> 11);
    int value = shift < 0 ? mantissa << -shift : mantissa >> shift;
    return value << 2;
}

void AdaptLowScale(Band& band, int code4)
{
    int nb = ((band.nb * 127) >> 7) + kLowMultiplier[kLowLevel[code4]];
    band.nb = std::clamp(nb, 0, kLowNbLimit);
    band.det = ScaleFactor(band.nb, 8);
}

void AdaptHighScale(Band& band, int code)
{
    int nb = ((band.nb * 127) >> 7) + kHighMultiplier[kHighLevel[code]];
    band.nb = std::clamp(nb, 0, kHighNbLimit);
    band.det = ScaleFactor(band.nb, 10);
}

// The adaptive predictor of a band after a quantised difference d: updates
// the pole and zero coefficients and predicts the next sample.
void Predict(Band& band, int d)
{
    int r = Saturate(band.s + d);
    int p = Saturate(band.sz + d);

    // Second pole coefficient.
    int sg0 = SignBit(p);
    int sg1 = SignBit(band.p[1]);
    int sg2 = SignBit(band.p[2]);
    int wd1 = Saturate(band.a[1] * 4);
    int wd2 = sg0 == sg1 ? -wd1 : wd1;
    wd2 = std::min(wd2, 32767);
    int a2 = (sg0 == sg2 ? 128 : -128) + (wd2 >> 7) + ((band.a[2] * 32512) >> 15);
    a2 = std::clamp(a2, -12288, 12288);

    // First pole coefficient, limited by the second.
    int a1 = Saturate((sg0 == sg1 ? 192 : -192) + ((band.a[1] * 32640) >> 15));
    int limit = Saturate(15360 - a2);
    a1 = std::clamp(a1, -limit, limit);

    // Zero coefficients.
    int step = d == 0 ? 0 : 128;
    int sgd = SignBit(d);
    int b[7] = {};
    for (int i = 1; i < 7; ++i) {
        int wd = SignBit(band.d[i]) == sgd ? step : -step;
        b[i] = Saturate(wd + ((band.b[i] * 32640) >> 15));
    }

    // Delay line.
    for (int i = 6; i > 1; --i)
        band.d[i] = band.d[i - 1];
    band.d[1] = d;
    for (int i = 1; i < 7; ++i)
        band.b[i] = b[i];
    band.r[2] = band.r[1];
    band.r[1] = r;
    band.p[2] = band.p[1];
    band.p[1] = p;
    band.a[1] = a1;
    band.a[2] = a2;

    // Pole and zero predictions.
    int pole1 = (band.a[1] * Saturate(band.r[1] + band.r[1])) >> 15;
    int pole2 = (band.a[2] * Saturate(band.r[2] + band.r[2])) >> 15;
    band.sp = Saturate(pole1 + pole2);
    int sz = 0;
    for (int i = 6; i > 0; --i)
        sz += (band.b[i] * Saturate(band.d[i] + band.d[i])) >> 15;
    band.sz = Saturate(sz);
    band.s = Saturate(band.sp + band.sz);
}

void ResetBands(Band& low, Band& high, int (&x)[24])
{
    low = Band();
    high = Band();
    low.det = 32;
    high.det = 8;
    std::fill(std::begin(x), std::end(x), 0);
}

// Moves the filter history on by two and appends two values.
void Shift(int (&x)[24], int older, int newer)
{
    std::copy(x + 2, x + 24, x);
    x[22] = older;
    x[23] = newer;
}

}  // namespace

void Encoder::Reset()
{
    ResetBands(m_low, m_high, m_x);
}

size_t Encoder::Encode(const int16_t* pcm, size_t count, uint8_t* out)
{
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
        int el = Saturate(xLow - m_low.s);
        int magnitude = el >= 0 ? el : -(el + 1);
        int interval = 1;
        while (interval < 30 && magnitude >= ((kQ6[interval] * m_low.det) >> 12))
            ++interval;
        int low = el < 0 ? kNegativeCodes[interval] : kPositiveCodes[interval];
        int dLow = (m_low.det * kQm4[low >> 2]) >> 15;
        AdaptLowScale(m_low, low >> 2);
        Predict(m_low, dLow);

        // High band: 2-bit quantiser.
        int eh = Saturate(xHigh - m_high.s);
        magnitude = eh >= 0 ? eh : -(eh + 1);
        int level = magnitude >= ((564 * m_high.det) >> 12) ? 2 : 1;
        int high = eh < 0 ? kHighNegative[level] : kHighPositive[level];
        int dHigh = (m_high.det * kQm2[high]) >> 15;
        AdaptHighScale(m_high, high);
        Predict(m_high, dHigh);

        out[bytes++] = static_cast<uint8_t>((high << 6) | low);
    }
    return bytes;
}

void Decoder::Reset()
{
    ResetBands(m_low, m_high, m_x);
}

size_t Decoder::Decode(const uint8_t* codes, size_t count, int16_t* out)
{
    size_t samples = 0;
    for (size_t j = 0; j < count; ++j) {
        int low = codes[j] & 0x3F;
        int high = codes[j] >> 6;

        // Low band: the output from the 6-bit code, the predictor from 4 bits.
        int dl = (m_low.det * kQm6[low]) >> 15;
        int rLow = std::clamp(m_low.s + dl, -16384, 16383);
        int dLow = (m_low.det * kQm4[low >> 2]) >> 15;
        AdaptLowScale(m_low, low >> 2);
        Predict(m_low, dLow);

        int dHigh = (m_high.det * kQm2[high]) >> 15;
        int rHigh = std::clamp(m_high.s + dHigh, -16384, 16383);
        AdaptHighScale(m_high, high);
        Predict(m_high, dHigh);

        // Receive filter: sum and difference of the bands, two samples out.
        Shift(m_x, rLow + rHigh, rLow - rHigh);
        int first = 0;
        int second = 0;
        for (int age = 0; age < 12; ++age) {
            first += m_x[23 - 2 * age] * Qmf(2 * age);
            second += m_x[22 - 2 * age] * Qmf(2 * age + 1);
        }
        out[samples++] = static_cast<int16_t>(Saturate(first >> 11));
        out[samples++] = static_cast<int16_t>(Saturate(second >> 11));
    }
    return samples;
}

}  // namespace g722
