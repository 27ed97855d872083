#include "codec/blendor/Mixer.h"

#include <algorithm>
#include <cstring>

namespace blendor {

CMixer& CMixer::operator+=(const CMixer& other)
{
    m_length = std::min(m_length, other.m_length);
    for (int i = 0; i + 1 < m_length; i += 2) {
        int16_t a;
        int16_t b;
        std::memcpy(&a, m_data + i, 2);
        std::memcpy(&b, other.m_data + i, 2);
        int16_t sum = static_cast<int16_t>(std::clamp(a + b, -32768, 32767));
        std::memcpy(m_data + i, &sum, 2);
    }
    return *this;
}

void FrameQueue::Push(const void* data, size_t length)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    m_frames.emplace_back(bytes, bytes + std::min(length, kFrameBytes));
}

int FrameQueue::Take(uint8_t* out)
{
    if (m_frames.size() > kTrimAbove)
        m_frames.erase(m_frames.begin(), m_frames.end() - kKeptAfterTrim);
    if (m_frames.empty())
        return 0;
    const std::vector<uint8_t>& frame = m_frames.front();
    std::memcpy(out, frame.data(), frame.size());
    int length = static_cast<int>(frame.size());
    m_frames.pop_front();
    return length;
}

}  // namespace blendor
