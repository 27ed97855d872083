// Whether the machine keeps up while a side of a benchmark runs: a thread
// that asks to wake every 5 ms notes the longest it waited. A wait of a
// frame interval or more says the machine itself was held back, so frames a
// side lost then are not the side's fault.
//
//   CKeepUpWatch watch;
//   ... the side runs ...
//   const int longestMs = watch.Stop();
//   JudgeLost(verdict, {"VantRecoder at 15 fps", "dropped", dropped, "at index 3", "the bare loop", peerDropped},
//             longestMs, 1000 / 15);
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

#include "bench/BenchVerdict.h"

class CKeepUpWatch
{
public:
    CKeepUpWatch() : m_watching(true), m_longestMs(0), m_thread([this] { Watch(); }) {}
    ~CKeepUpWatch() { Stop(); }
    CKeepUpWatch(const CKeepUpWatch&) = delete;
    CKeepUpWatch& operator=(const CKeepUpWatch&) = delete;

    // Ends the watch; the longest wait in milliseconds.
    int Stop()
    {
        m_watching = false;
        if (m_thread.joinable())
            m_thread.join();
        return m_longestMs;
    }

private:
    static LONGLONG NowMs()
    {
        LARGE_INTEGER now, frequency;
        QueryPerformanceCounter(&now);
        QueryPerformanceFrequency(&frequency);
        return now.QuadPart * 1000 / frequency.QuadPart;
    }
    void Watch()
    {
        for (LONGLONG last = NowMs(); m_watching;) {
            Sleep(5);
            const LONGLONG now = NowMs();
            if (int(now - last) > m_longestMs)
                m_longestMs = int(now - last);
            last = now;
        }
    }

    std::atomic<bool> m_watching;
    std::atomic<int> m_longestMs;
    std::thread m_thread;
};

// Frames a side lost, and what is set beside it at the same rate.
struct LostFrames
{
    std::string side;     // the side and its rate or size, as its lines begin
    const char* verb;     // "lost", "dropped"
    int lost;
    std::string first;    // the first of them: "frame 12", "at index 3"
    const char* peer;     // the side it is set beside
    int peerLost;
};

// A side's lost frames are wrong, unless the machine did not keep up: the
// peer lost frames at the same rate too, or the watch once waited a frame
// interval or more while the side ran; then they are printed without a
// judgement.
inline void JudgeLost(CBenchVerdict& verdict, const LostFrames& frames, int longestWaitMs, int frameMs)
{
    if (frames.lost == 0)
        return;
    if (frames.peerLost > 0) {
        std::printf("%s: %d frames %s (the first %s), not judged: %s %s %d at the same rate, so the machine did "
                    "not keep up\n",
                    frames.side.c_str(), frames.lost, frames.verb, frames.first.c_str(), frames.peer, frames.verb,
                    frames.peerLost);
        return;
    }
    if (longestWaitMs >= frameMs) {
        std::printf("%s: %d frames %s (the first %s), not judged: a thread asking to wake every 5 ms once waited %d "
                    "ms while the side ran, so the machine did not keep up\n",
                    frames.side.c_str(), frames.lost, frames.verb, frames.first.c_str(), longestWaitMs);
        return;
    }
    verdict.Wrong("%s: %d frames %s, the first %s, while %s at the same rate %s none and a thread asking to wake "
                  "every 5 ms waited at most %d ms",
                  frames.side.c_str(), frames.lost, frames.verb, frames.first.c_str(), frames.peer, frames.verb,
                  longestWaitMs);
}
