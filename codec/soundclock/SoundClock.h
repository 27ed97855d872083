// Keeps a recorded sound as long as the recording that holds it: silence
// for the time a wave-in device captured nothing (its late start, a gap) and,
// at the stop, for whatever is still missing up to the recording's clock.
// Shared by the suite's wave-in recorders, which feed it the bytes they
// write. Counts bytes of the capture format. Pure core: no Windows header.
#pragma once

#include <stdint.h>

class SoundClock
{
public:
    // The device cannot tell how much it has captured.
    static const uint64_t kUnknown = ~uint64_t(0);

    // slackMs: a shortfall no longer than this is the device's own latency,
    // not a gap.
    SoundClock(uint32_t bytesPerSecond, uint32_t blockAlign, uint32_t slackMs);

    // Before the bytes of a buffer the device handed back are written: the
    // silence that belongs in front of them. elapsedMs is the recording's
    // clock now; captured the bytes the device has captured since it started
    // (this buffer's included) or kUnknown, in which case the bytes handed
    // back so far and two more buffers (which may be waiting in the device)
    // stand for it. Counts the buffer and the silence.
    uint64_t SilenceBefore(uint64_t elapsedMs, uint64_t captured, uint32_t bufferBytes);
    // A buffer handed back when the recording has ended (the device's last,
    // drained at the stop): counted, no silence in front of it.
    void AddSound(uint64_t bytes) { m_sound += bytes; }
    // Bytes the device captured that the recording leaves out (a pause).
    void Dropped(uint64_t bytes) { m_dropped += bytes; }
    // At the stop, once every buffer is written: the silence that brings the
    // sound up to the clock. Counts it.
    uint64_t SilenceAtEnd(uint64_t elapsedMs);

    uint64_t SoundBytes() const { return m_sound; }
    uint64_t SilenceBytes() const { return m_silence; }
    uint64_t Bytes() const { return m_sound + m_silence; }
    uint64_t BytesOf(uint64_t milliseconds) const;
    uint64_t MillisecondsOf(uint64_t bytes) const;

private:
    uint64_t Aligned(uint64_t bytes) const;

    uint32_t m_bytesPerSecond;
    uint32_t m_blockAlign;
    uint32_t m_slackMs;
    uint64_t m_sound = 0;    // handed back by the device and written
    uint64_t m_silence = 0;  // written in place of what the device missed
    uint64_t m_dropped = 0;
};
