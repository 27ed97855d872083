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

// Holds a critical section for a scope, so that an early return or a break
// never leaves it held.
class CCritGuard
{
public:
    explicit CCritGuard(CCritSection& lock) : m_lock(lock) { m_lock.Enter(); }
    ~CCritGuard() { m_lock.Leave(); }
    CCritGuard(const CCritGuard&) = delete;
    CCritGuard& operator=(const CCritGuard&) = delete;

private:
    CCritSection& m_lock;
};
