// The pure parts of the voice mixer: a PCM frame that other frames are added
// into, and a voice's queue of coded frames with its trimming rule.
//
// Pure code: no Windows header.
#pragma once

#include <cstddef>
#include <cstdint>

namespace blendor {

constexpr size_t kFrameBytes = 1000;

// A frame of 16-bit PCM, at most kFrameBytes long.
class CMixer
{
public:
    virtual ~CMixer() = default;

    void Clear() { m_length = 0; }
    uint8_t* Data() { return reinterpret_cast<uint8_t*>(m_samples); }
    const uint8_t* Data() const { return reinterpret_cast<const uint8_t*>(m_samples); }
    int Length() const { return m_length; }
    void SetLength(int length) { m_length = length; }

    // Adds other sample by sample, limited to 16 bits; the length becomes
    // the shorter of the two.
    CMixer& operator+=(const CMixer& other);

private:
    // Held as samples, so that the sum is one loop the compiler vectorises.
    int16_t m_samples[kFrameBytes / 2] = {};
    int m_length = 0;
};

// Coded frames waiting for the mixer, oldest first, in a ring of fixed
// slots: a frame arrives every 20 ms from every voice, and neither a push
// nor a take allocates.
class FrameQueue
{
public:
    // More than this many waiting are cut back to kKeptAfterTrim.
    static constexpr size_t kTrimAbove = 15;
    static constexpr size_t kKeptAfterTrim = 5;

    // A push onto a full ring drops the oldest frame: the next take would cut
    // it (and more) away anyway, keeping the newest kKeptAfterTrim.
    void Push(const void* data, size_t length);
    // Trims a backlog, then moves the oldest frame into out (room for
    // kFrameBytes); its length, or 0 when none waits.
    int Take(uint8_t* out);
    // Trims a backlog, then the oldest frame where it lies, with its length
    // in length; null when none waits. It stays there until Pop or Push.
    const uint8_t* Front(size_t& length);
    // Drops the oldest frame, when one waits.
    void Pop()
    {
        if (m_count != 0)
            DropOldest();
    }
    size_t Size() const { return m_count; }
    void Clear() { m_head = m_count = 0; }

private:
    static constexpr size_t kSlots = kTrimAbove + 1;
    struct Slot
    {
        size_t length = 0;
        uint8_t bytes[kFrameBytes];
    };
    void DropOldest()
    {
        m_head = (m_head + 1) % kSlots;
        --m_count;
    }
    Slot m_slots[kSlots];
    size_t m_head = 0;   // the oldest frame's slot
    size_t m_count = 0;
};

}  // namespace blendor
