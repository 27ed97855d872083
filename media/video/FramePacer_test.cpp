#include "media/video/FramePacer.h"

#include <gtest/gtest.h>

namespace {

// Frames from a camera every period ms (plus a jitter pattern) for a
// number of seconds; how many the pacer lets through.
int Taken(int fps, double period, const int* jitter, int jitterCount, int seconds, uint32_t start = 1000)
{
    FramePacer pacer;
    int taken = 0;
    const int frames = static_cast<int>(seconds * 1000 / period);
    for (int i = 0; i < frames; ++i) {
        const uint32_t now = start + static_cast<uint32_t>(i * period) + static_cast<uint32_t>(jitter[i % jitterCount]);
        taken += pacer.Take(now, fps) ? 1 : 0;
    }
    return taken;
}

TEST(FramePacer, SendsAtTheWantedRateWhateverTheCameraDelivers)
{
    static const int none[] = {0};
    static const int jittery[] = {0, 9, 2, 14, 5, 0, 11, 3};
    struct Case
    {
        const char* what;
        int fps;
        double period;
        const int* jitter;
        int jitterCount;
        int low, high;  // frames taken in 20 s
    } cases[] = {
        // A camera at the wanted rate, its frames a few ms early or late:
        // every frame goes (the first only starts the clock).
        {"3 fps camera, jitter", 3, 1000.0 / 3, jittery, 8, 58, 59},
        {"15 fps camera, jitter", 15, 1000.0 / 15, jittery, 8, 296, 299},
        {"3 fps camera, steady", 3, 1000.0 / 3, none, 1, 58, 59},
        // A faster camera is thinned to the wanted rate.
        {"30 fps camera, 3 wanted", 3, 1000.0 / 30, jittery, 8, 58, 61},
        {"30 fps camera, 10 wanted", 10, 1000.0 / 30, none, 1, 196, 201},
        // A slower camera: each of its frames goes, no more.
        {"2 fps camera, 5 wanted", 5, 500, jittery, 8, 39, 39},
        {"rate unknown: one a second", 0, 1000.0 / 30, none, 1, 19, 20},
    };
    for (const Case& c : cases) {
        const int taken = Taken(c.fps, c.period, c.jitter, c.jitterCount, 20);
        EXPECT_GE(taken, c.low) << c.what;
        EXPECT_LE(taken, c.high) << c.what;
    }
}

TEST(FramePacer, ALateFrameDoesNotBringABurst)
{
    FramePacer pacer;
    EXPECT_FALSE(pacer.Take(0, 10));
    EXPECT_TRUE(pacer.Take(100, 10));
    // Two seconds of nothing, then a 30 fps camera: the next frame goes,
    // the ones right after it wait their interval.
    EXPECT_TRUE(pacer.Take(2100, 10));
    EXPECT_FALSE(pacer.Take(2133, 10));
    EXPECT_FALSE(pacer.Take(2166, 10));
    EXPECT_TRUE(pacer.Take(2200, 10));
}

TEST(FramePacer, TheTickMayWrap)
{
    static const int jittery[] = {0, 9, 2, 14, 5, 0, 11, 3};
    EXPECT_GE(Taken(3, 1000.0 / 3, jittery, 8, 20, 0xFFFFFFFFu - 5000), 58);
}

}  // namespace
