// One critical section of the system, held for the object's lifetime.
#pragma once

#include <windows.h>

class CCritSection
{
public:
    CCritSection() { InitializeCriticalSection(&m_cs); }
    ~CCritSection() { DeleteCriticalSection(&m_cs); }
    CCritSection(const CCritSection&) = delete;
    CCritSection& operator=(const CCritSection&) = delete;

    void Enter() { EnterCriticalSection(&m_cs); }
    void Leave() { LeaveCriticalSection(&m_cs); }

private:
    CRITICAL_SECTION m_cs;
};
