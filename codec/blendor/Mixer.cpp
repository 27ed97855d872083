/*
 * Adds PCM frames with limiting and keeps a voice's coded frames in a ring. Push fills the slot
 * behind the newest frame. Front cuts a backlog down before it shows the oldest frame, and Take
 * copies that frame out and pops it, so the cut to five happens on reading.
 */
#include "codec/blendor/Mixer.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace blendor {

CMixer& CMixer::operator+=(const CMixer& other)
{
    // Keeps both loops within the shorter frame: lengths 48 and 42 give 21 samples.
    m_length = std::min(m_length, other.m_length);
    const int samples = m_length / 2;
    int16_t* into = m_samples;
    const int16_t* from = other.m_samples;
    int i = 0;
#if defined(__SSE2__)
    // Eight saturating adds at a time: the compiler does not turn the
    // limited sum below into them by itself.
    for (; i + 8 <= samples; i += 8) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(into + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(into + i), _mm_adds_epi16(a, b));
    }
#endif
    for (; i < samples; ++i)
        into[i] = static_cast<int16_t>(std::clamp(into[i] + from[i], -32768, 32767));
    return *this;
}

void FrameQueue::Push(const void* data, size_t length)
{
    if (m_count == kSlots)
        DropOldest();
    // With the head at 14 and five waiting, the new frame lands in slot 19 % 16 = 3.
    Slot& slot = m_slots[(m_head + m_count) % kSlots];
    slot.length = std::min(length, kFrameBytes);
    std::memcpy(slot.bytes, data, slot.length);
    ++m_count;
}

const uint8_t* FrameQueue::Front(size_t& length)
{
    if (m_count > kTrimAbove) {
        while (m_count > kKeptAfterTrim)
            DropOldest();
    }
    length = 0;
    if (m_count == 0)
        return nullptr;
    const Slot& slot = m_slots[m_head];
    length = slot.length;
    return slot.bytes;
}

int FrameQueue::Take(uint8_t* out)
{
    size_t length = 0;
    const uint8_t* frame = Front(length);
    if (frame == nullptr)
        return 0;
    std::memcpy(out, frame, length);
    Pop();
    return static_cast<int>(length);
}

}  // namespace blendor
