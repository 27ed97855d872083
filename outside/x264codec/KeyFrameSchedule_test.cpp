/*
 * Checks which frame numbers CKeyFrameSchedule picks as key frames. KeyFrames runs a schedule and
 * lists the frames for which Next returned true, and the tests compare that list with an expected
 * one.
 */
#include "outside/x264codec/KeyFrameSchedule.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// The default requestAt of -1 matches no frame, since i starts at 0. The schedule is taken by
// reference, so its count carries on after the call.
std::vector<int> KeyFrames(CKeyFrameSchedule& schedule, int frames, int requestAt = -1)
{
    std::vector<int> keys;
    for (int i = 0; i < frames; ++i) {
        if (schedule.Next(i == requestAt))
            keys.push_back(i);
    }
    return keys;
}

std::vector<int> EveryFrame(int frames)
{
    std::vector<int> keys;
    for (int i = 0; i < frames; ++i)
        keys.push_back(i);
    return keys;
}

TEST(KeyFrameSchedule, FirstFrameThenEveryIntervalth)
{
    const struct Case
    {
        int interval;
        int requestAt;
        std::vector<int> keys;
    } cases[] = {
        { 30, -1, { 0, 30, 60 } },
        { 10, -1, { 0, 10, 20, 30, 40, 50, 60 } },
        { 1, -1, EveryFrame(61) },
        { 30, 5, { 0, 5, 35 } },   // a requested key frame restarts the count
        { 0, -1, { 0, 30, 60 } },  // an interval below 1 keeps the default
    };
    for (const Case& c : cases) {
        CKeyFrameSchedule schedule;
        schedule.SetInterval(c.interval);
        EXPECT_EQ(c.keys, KeyFrames(schedule, 61, c.requestAt)) << "interval " << c.interval << ", request at " << c.requestAt;
    }
}

TEST(KeyFrameSchedule, RestartMakesTheNextFrameKey)
{
    CKeyFrameSchedule schedule(30);
    KeyFrames(schedule, 12);
    schedule.Restart();
    // After 12 frames the count stands at 11; without Restart the next key frame would come at
    // index 18.
    EXPECT_EQ((std::vector<int>{ 0, 30 }), KeyFrames(schedule, 31));
}
}
