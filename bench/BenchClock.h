// Elapsed time for the benchmark drivers, from the performance counter.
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
