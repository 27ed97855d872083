// The sound clock against the stories a wave-in device tells: on time, late
// at its start, with a gap, silent to the end, unable to tell its position,
// and paused by the recording.
#include "codec/soundclock/SoundClock.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// 8,000 bytes a second in blocks of 4 (2 channels, 16 bits, 1 kHz); a
// shortfall of up to 50 ms is latency.
SoundClock MakeClock()
{
    return SoundClock(8000, 4, 50);
}

struct Buffer
{
    uint64_t atMs;      // the recording's clock when it is handed back
    uint64_t captured;  // the device's position then
    uint32_t bytes;
    uint64_t silence;   // expected in front of it
};

struct Story
{
    const char* what;
    std::vector<Buffer> buffers;
    uint64_t stopMs;
    uint64_t silenceAtEnd;
};

TEST(SoundClock, SilenceGoesWhereTheDeviceHeardNothing)
{
    const uint64_t unknown = SoundClock::kUnknown;
    const Story stories[] = {
        {"on time, a little latency", {{1030, 8000, 8000, 0}, {2030, 16000, 8000, 0}}, 2040, 320},
        // Started 1.5 s late: what it hands back at 2.5 s is the last second.
        {"late start", {{2500, 8000, 8000, 12000}, {3500, 16000, 8000, 0}}, 3500, 0},
        // Its position says more is waiting: only the true shortfall is silence.
        {"late start, more captured than handed back", {{2600, 12000, 8000, 8800}, {2600, 12000, 4000, 0}}, 2600, 0},
        {"a gap of 2 s", {{1000, 8000, 8000, 0}, {4000, 16000, 8000, 16000}}, 4000, 0},
        {"nothing heard", {}, 1500, 12000},
        {"stopped inside the latency", {}, 40, 320},
        // Without a position two buffers may still wait in the device: the
        // silence in front leaves room for them, the end makes up the rest.
        {"position unknown, on time", {{1000, unknown, 4000, 0}, {1500, unknown, 4000, 0}}, 1500, 4000},
        {"position unknown, late start", {{2500, unknown, 4000, 8000}}, 2500, 8000},
    };
    for (const Story& story : stories) {
        SCOPED_TRACE(story.what);
        SoundClock clock = MakeClock();
        for (const Buffer& buffer : story.buffers)
            EXPECT_EQ(buffer.silence, clock.SilenceBefore(buffer.atMs, buffer.captured, buffer.bytes));
        EXPECT_EQ(story.silenceAtEnd, clock.SilenceAtEnd(story.stopMs));
        // However the device behaved, the sound is as long as the recording.
        EXPECT_EQ(clock.BytesOf(story.stopMs), clock.Bytes());
        EXPECT_EQ(0u, clock.Bytes() % 4);
    }
}

// What the recording leaves out while paused is no gap: its clock stopped
// too, and the device's position still counts it.
TEST(SoundClock, APauseIsNoGap)
{
    SoundClock clock = MakeClock();
    EXPECT_EQ(0u, clock.SilenceBefore(1000, 8000, 8000));
    clock.Dropped(16000);  // two seconds paused; the clock does not count them
    EXPECT_EQ(0u, clock.SilenceBefore(2000, 32000, 8000));
    EXPECT_EQ(0u, clock.SilenceAtEnd(2000));
    EXPECT_EQ(16000u, clock.Bytes());
}

// A device that hands back more than the clock allows is never cut: the
// sound only ever grows.
TEST(SoundClock, SoundAheadOfTheClockIsKept)
{
    SoundClock clock = MakeClock();
    EXPECT_EQ(0u, clock.SilenceBefore(500, 8000, 8000));
    EXPECT_EQ(0u, clock.SilenceAtEnd(600));
    EXPECT_EQ(8000u, clock.SoundBytes());
    EXPECT_EQ(0u, clock.SilenceBytes());
}

}  // namespace
