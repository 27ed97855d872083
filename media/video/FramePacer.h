// Lets through the camera frames to send at the wanted rate. A camera that
// delivers at that very rate has jitter: a frame a few milliseconds early
// held back to the next one would halve the rate sent. Each frame is due one
// interval after the last one taken; one that comes up to a quarter of an
// interval early is taken, and the schedule moves by whole intervals, so the
// average stays the wanted rate. A frame later than a whole interval starts
// the schedule again from itself (no burst to catch up).
#pragma once

#include <stdint.h>

class FramePacer
{
public:
    // now is a millisecond tick that may wrap; fps <= 0 means one a second.
    // The first frame only starts the clock.
    bool Take(uint32_t now, int fps);

private:
    bool m_started = false;
    uint32_t m_due = 0;
};
