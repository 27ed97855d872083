// Whether the machine keeps up while a side of a benchmark runs: a thread
// that asks to wake every 5 ms notes the longest it waited. A wait of a
// frame interval or more says the machine itself was held back, so frames a
// side lost then are not the side's fault.
//
//   CKeepUpWatch watch;
//   ... the side runs ...
//   const int longestMs = watch.Stop();
#pragma once

#include <windows.h>

#include <atomic>
#include <thread>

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
