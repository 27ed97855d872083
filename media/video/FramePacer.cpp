/*
 * Decides frame by frame, from the tick and the wanted rate, whether a camera frame is sent.
 */
#include "media/video/FramePacer.h"

bool FramePacer::Take(uint32_t now, int fps)
{
    const uint32_t interval = fps > 0 ? 1000u / static_cast<uint32_t>(fps) : 1000u;
    if (!m_started) {
        m_started = true;
        m_due = now + interval;
        return false;
    }
    // Signed differences: the tick wraps after 49.7 days.
    if (static_cast<int32_t>(now - (m_due - interval / 4)) < 0)
        return false;
    // At 10 fps, due 200: 180 moves it to 300.
    if (static_cast<int32_t>(now - m_due) >= static_cast<int32_t>(interval))
        m_due = now + interval;
    else
        m_due += interval;
    return true;
}
