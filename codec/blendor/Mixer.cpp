#include "codec/blendor/Mixer.h"

#include <algorithm>
#include <cstring>

namespace blendor {

CMixer& CMixer::operator+=(const CMixer& other)
{
    m_length = std::min(m_length, other.m_length);
    const int samples = m_length / 2;
    int16_t* into = m_samples;
    const int16_t* from = other.m_samples;
    for (int i = 0; i < samples; ++i)
        into[i] = static_cast<int16_t>(std::clamp(into[i] + from[i], -32768, 32767));
    return *this;
}

void FrameQueue::Push(const void* data, size_t length)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    if (m_spare.empty()) {
        m_frames.emplace_back(bytes, bytes + std::min(length, kFrameBytes));
        return;
    }
    m_frames.push_back(std::move(m_spare.back()));
    m_spare.pop_back();
    m_frames.back().assign(bytes, bytes + std::min(length, kFrameBytes));
}

void FrameQueue::Recycle(std::vector<uint8_t>& frame)
{
    // As many spares as a voice can have frames waiting, no more.
    if (m_spare.size() <= kTrimAbove)
        m_spare.push_back(std::move(frame));
}

void FrameQueue::Clear()
{
    while (!m_frames.empty()) {
        Recycle(m_frames.front());
        m_frames.pop_front();
    }
}

int FrameQueue::Take(uint8_t* out)
{
    if (m_frames.size() > kTrimAbove) {
        while (m_frames.size() > kKeptAfterTrim) {
            Recycle(m_frames.front());
            m_frames.pop_front();
        }
    }
    if (m_frames.empty())
        return 0;
    std::vector<uint8_t>& frame = m_frames.front();
    std::memcpy(out, frame.data(), frame.size());
    int length = static_cast<int>(frame.size());
    Recycle(frame);
    m_frames.pop_front();
    return length;
}

}  // namespace blendor
