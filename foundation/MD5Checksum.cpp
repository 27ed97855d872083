/*
 * Computes an MD5 digest piece by piece. Update counts the incoming bits, gathers bytes in
 * m_buffer until 64 are there and hands every full block to Transform, which folds it into
 * m_state. Final sends the padding and the bit count through the same Update, writes m_state as
 * hex text into the shared g_result and resets the object. The fill level of m_buffer is not
 * stored but derived from m_count, so the two must change together.
 */
#include "foundation/MD5Checksum.h"

#include <cstring>

namespace {

// The text of the last digest; every computation clears and rewrites it.
char g_result[512];

// n must lie between 1 and 31, as a shift by 32 is undefined; the table's shifts run from 4 to 23.
inline uint32_t RotateLeft(uint32_t x, int n)
{
    return (x << n) | (x >> (32 - n));
}

// The four auxiliary functions of the rounds.
inline uint32_t F(uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (~x & z); }
// Here z does the choosing: its 1 bits take x, its 0 bits take y.
inline uint32_t G(uint32_t x, uint32_t y, uint32_t z) { return (x & z) | (y & ~z); }
inline uint32_t H(uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; }
inline uint32_t I(uint32_t x, uint32_t y, uint32_t z) { return y ^ (x | ~z); }

// MD5 reads and writes its words little-endian whatever the machine's order.
inline uint32_t LoadLE(const unsigned char* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

inline void StoreLE(uint32_t v, unsigned char* p)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

// Per step: the message word, the shift and the constant T[i] = floor(2^32 * |sin(i + 1)|).
struct Step
{
    unsigned char word;
    unsigned char shift;
    uint32_t constant;
};

// The order of the rows is part of the algorithm. After round 1 the word index advances by 5, 3
// and 7 modulo 16, so every round uses each word once.
const Step kSteps[64] = {
    // Round 1
    {0, 7, 0xd76aa478}, {1, 12, 0xe8c7b756}, {2, 17, 0x242070db}, {3, 22, 0xc1bdceee},
    {4, 7, 0xf57c0faf}, {5, 12, 0x4787c62a}, {6, 17, 0xa8304613}, {7, 22, 0xfd469501},
    {8, 7, 0x698098d8}, {9, 12, 0x8b44f7af}, {10, 17, 0xffff5bb1}, {11, 22, 0x895cd7be},
    {12, 7, 0x6b901122}, {13, 12, 0xfd987193}, {14, 17, 0xa679438e}, {15, 22, 0x49b40821},
    // Round 2
    {1, 5, 0xf61e2562}, {6, 9, 0xc040b340}, {11, 14, 0x265e5a51}, {0, 20, 0xe9b6c7aa},
    {5, 5, 0xd62f105d}, {10, 9, 0x02441453}, {15, 14, 0xd8a1e681}, {4, 20, 0xe7d3fbc8},
    {9, 5, 0x21e1cde6}, {14, 9, 0xc33707d6}, {3, 14, 0xf4d50d87}, {8, 20, 0x455a14ed},
    {13, 5, 0xa9e3e905}, {2, 9, 0xfcefa3f8}, {7, 14, 0x676f02d9}, {12, 20, 0x8d2a4c8a},
    // Round 3
    {5, 4, 0xfffa3942}, {8, 11, 0x8771f681}, {11, 16, 0x6d9d6122}, {14, 23, 0xfde5380c},
    {1, 4, 0xa4beea44}, {4, 11, 0x4bdecfa9}, {7, 16, 0xf6bb4b60}, {10, 23, 0xbebfbc70},
    {13, 4, 0x289b7ec6}, {0, 11, 0xeaa127fa}, {3, 16, 0xd4ef3085}, {6, 23, 0x04881d05},
    {9, 4, 0xd9d4d039}, {12, 11, 0xe6db99e5}, {15, 16, 0x1fa27cf8}, {2, 23, 0xc4ac5665},
    // Round 4
    {0, 6, 0xf4292244}, {7, 10, 0x432aff97}, {14, 15, 0xab9423a7}, {5, 21, 0xfc93a039},
    {12, 6, 0x655b59c3}, {3, 10, 0x8f0ccc92}, {10, 15, 0xffeff47d}, {1, 21, 0x85845dd1},
    {8, 6, 0x6fa87e4f}, {15, 10, 0xfe2ce6e0}, {6, 15, 0xa3014314}, {13, 21, 0x4e0811a1},
    {4, 6, 0xf7537e82}, {11, 10, 0xbd3af235}, {2, 15, 0x2ad7d2bb}, {9, 21, 0xeb86d391},
};

} // namespace

CMD5Checksum::CMD5Checksum()
{
    Reset();
}

void CMD5Checksum::Reset()
{
    std::memset(m_buffer, 0, sizeof m_buffer);
    m_count[0] = m_count[1] = 0;
    m_state[0] = 0x67452301;
    m_state[1] = 0xefcdab89;
    m_state[2] = 0x98badcfe;
    m_state[3] = 0x10325476;
}

void CMD5Checksum::Transform(const unsigned char block[64])
{
    uint32_t x[16];
    for (int i = 0; i < 16; ++i)
        x[i] = LoadLE(block + 4 * i);

    uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3];
    for (int i = 0; i < 64; ++i) {
        uint32_t f;
        switch (i / 16) {
        case 0: f = F(b, c, d); break;
        case 1: f = G(b, c, d); break;
        case 2: f = H(b, c, d); break;
        default: f = I(b, c, d); break;
        }
        const Step& s = kSteps[i];
        // The sums wrap modulo 2^32, which the algorithm relies on; a signed or wider type would
        // change the digest.
        uint32_t t = b + RotateLeft(a + f + x[s.word] + s.constant, s.shift);
        // The four values move on one place and the new one becomes b. The order matters: each
        // variable is read before it is overwritten.
        a = d;
        d = c;
        c = b;
        b = t;
    }
    // Adding to the old state, instead of replacing it, chains this block to those before it.
    m_state[0] += a;
    m_state[1] += b;
    m_state[2] += c;
    m_state[3] += d;
}

void CMD5Checksum::Update(const unsigned char* data, unsigned length)
{
    // A null pointer with length 0 stops here and never reaches memcpy.
    if (length == 0)
        return;
    // Bytes waiting in m_buffer, taken before the count changes: after 65 bytes the count is 520
    // bits, and 65 & 63 gives 1.
    unsigned filled = (m_count[0] >> 3) & 0x3f;

    // The bit count is 64 bits wide; a 32-bit length times 8 can carry into the high word.
    uint32_t bitsLow = static_cast<uint32_t>(length) << 3;
    m_count[0] += bitsLow;
    if (m_count[0] < bitsLow)
        ++m_count[1];
    // Adds the three bits lost by the shift above: 0x20000000 bytes leave bitsLow at 0 and add 1
    // here.
    m_count[1] += static_cast<uint32_t>(length) >> 29;

    unsigned room = 64 - filled;
    unsigned used = 0;
    // With 60 bytes waiting and 70 new ones, 4 complete the buffer, 64 are transformed straight
    // from data and 2 are kept for the next call.
    if (length >= room) {
        std::memcpy(m_buffer + filled, data, room);
        Transform(m_buffer);
        for (used = room; length - used >= 64; used += 64)
            Transform(data + used);
        filled = 0;
    }
    std::memcpy(m_buffer + filled, data + used, length - used);
}

const char* CMD5Checksum::Final()
{
    unsigned char bits[8];
    // The count is saved before padding, because Update adds the padding to m_count as well.
    StoreLE(m_count[0], bits);
    StoreLE(m_count[1], bits + 4);

    // Pad with a 1 bit and zeros to 56 bytes mod 64, then append the bit count.
    static const unsigned char kPadding[64] = {0x80};
    unsigned filled = (m_count[0] >> 3) & 0x3f;
    // At least one byte is added, for the 1 bit, and at most 64: 55 waiting bytes get 1, 56 get
    // 64.
    unsigned padLength = filled < 56 ? 56 - filled : 120 - filled;
    Update(kPadding, padLength);
    // These 8 bytes complete the block, so Transform has taken in everything before m_state is
    // read.
    Update(bits, 8);

    unsigned char digest[16];
    for (int i = 0; i < 4; ++i)
        StoreLE(m_state[i], digest + 4 * i);

    static const char kHex[] = "0123456789abcdef";
    std::memset(g_result, 0, sizeof g_result);
    for (int i = 0; i < 16; ++i) {
        // The high half comes first, so 0x0a becomes "0a". The cleared buffer supplies the ending
        // null.
        g_result[2 * i] = kHex[digest[i] >> 4];
        g_result[2 * i + 1] = kHex[digest[i] & 0x0f];
    }

    Reset();
    return g_result;
}

const char* CMD5Checksum::GetMD5OfBuffer(const unsigned char* data, unsigned length)
{
    CMD5Checksum checksum;
    checksum.Update(data, length);
    return checksum.Final();
}
