// Elapsed time for the benchmark drivers, from the performance counter, and
// the CPU time the process has used.
#pragma once

#include <windows.h>

class CBenchClock
{
public:
    CBenchClock() { QueryPerformanceFrequency(&m_frequency); }

    LARGE_INTEGER Now() const
    {
        LARGE_INTEGER now;
        QueryPerformanceCounter(&now);
        return now;
    }

    double Seconds(const LARGE_INTEGER& from, const LARGE_INTEGER& to) const
    {
        return double(to.QuadPart - from.QuadPart) / double(m_frequency.QuadPart);
    }

private:
    LARGE_INTEGER m_frequency;
};

// Kernel and user time of all the process's threads so far, in seconds.
inline double ProcessCpuSeconds()
{
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    auto value = [](const FILETIME& time) {
        return double(ULONGLONG(time.dwHighDateTime) << 32 | time.dwLowDateTime) / 1e7;
    };
    return value(kernel) + value(user);
}
