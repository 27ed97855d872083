// When the codec makes a key frame: the first frame after the compressor
// starts, then every interval-th frame, and whenever the caller asks for one
// (the count starts again there). Pure core.
#pragma once

class CKeyFrameSchedule
{
public:
    static const int DefaultInterval = 30;

    explicit CKeyFrameSchedule(int interval = DefaultInterval) { SetInterval(interval); }

    // An interval below 1 keeps the previous one.
    void SetInterval(int interval)
    {
        if (interval >= 1)
            m_interval = interval;
    }
    int Interval() const { return m_interval; }

    // The next frame is a key frame again (compression restarts).
    void Restart() { m_sinceKey = -1; }

    // Decides for the next frame; requested is the caller's key-frame request.
    bool Next(bool requested)
    {
        bool key = requested || m_sinceKey < 0 || m_sinceKey + 1 >= m_interval;
        m_sinceKey = key ? 0 : m_sinceKey + 1;
        return key;
    }

private:
    int m_interval = DefaultInterval;
    int m_sinceKey = -1;  // frames since the last key frame; -1 before the first
};
