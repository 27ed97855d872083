/*
 * Works out how many bytes of silence keep a recording level with its clock, by comparing the
 * bytes due for the elapsed time with the sound and silence already counted.
 */
#include "codec/soundclock/SoundClock.h"

SoundClock::SoundClock(uint32_t bytesPerSecond, uint32_t blockAlign, uint32_t slackMs)
    : m_bytesPerSecond(bytesPerSecond), m_blockAlign(blockAlign > 0 ? blockAlign : 1), m_slackMs(slackMs)
{
}

uint64_t SoundClock::BytesOf(uint64_t milliseconds) const
{
    return Aligned(milliseconds * m_bytesPerSecond / 1000);
}

uint64_t SoundClock::MillisecondsOf(uint64_t bytes) const
{
    return m_bytesPerSecond == 0 ? 0 : bytes * 1000 / m_bytesPerSecond;
}

uint64_t SoundClock::Aligned(uint64_t bytes) const
{
    return bytes - bytes % m_blockAlign;
}

uint64_t SoundClock::SilenceBefore(uint64_t elapsedMs, uint64_t captured, uint32_t bufferBytes)
{
    m_sound += bufferBytes;
    uint64_t heard = m_sound + m_dropped;
    // Without the device's position, up to two more buffers may be waiting
    // in it: they are never taken for missing time.
    uint64_t waiting = 0;
    if (captured == kUnknown)
        waiting = 2 * uint64_t(bufferBytes);
    else if (captured > heard)
        heard = captured;
    // Bytes captured but not yet handed back count as covered. At 16000 bytes per second with 100
    // ms slack, a first 3200-byte buffer at 1000 ms, with captured at 3200, leaves 16000 - 3200 =
    // 12800 missing; with captured unknown, 6400.
    uint64_t covered = heard - m_dropped + m_silence + waiting;
    uint64_t due = BytesOf(elapsedMs);
    if (due <= covered + BytesOf(m_slackMs))
        return 0;
    uint64_t missing = Aligned(due - covered);
    m_silence += missing;
    return missing;
}

uint64_t SoundClock::SilenceAtEnd(uint64_t elapsedMs)
{
    uint64_t due = BytesOf(elapsedMs);
    uint64_t covered = m_sound + m_silence;
    if (due <= covered)
        return 0;
    uint64_t missing = Aligned(due - covered);
    m_silence += missing;
    return missing;
}
