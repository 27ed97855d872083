// Synchronisation of the class layer: a critical section with its scoped
// lock, a condition variable, and events. Every member is one Win32 call.
//
// The lock idiom of the suite's Windows code:
//
//   CCriticalSection m_lock;   // guards m_queue
//   ...
//   { CCriticalSectionLock lock(m_lock); m_queue.push_back(item); }
//
// The scoped lock leaves the section on every way out of the scope.
#pragma once

#include <windows.h>

#include "classlib/Handle.h"

class CCriticalSection
{
public:
    CCriticalSection() { ::InitializeCriticalSection(&m_section); }
    ~CCriticalSection() { ::DeleteCriticalSection(&m_section); }
    CCriticalSection(const CCriticalSection&) = delete;
    CCriticalSection& operator=(const CCriticalSection&) = delete;

    void Enter() { ::EnterCriticalSection(&m_section); }
    void Leave() { ::LeaveCriticalSection(&m_section); }
    // TryEnterCriticalSection: true when the section is now held.
    bool TryEnter() { return ::TryEnterCriticalSection(&m_section) != FALSE; }

private:
    friend class CConditionVariable;
    CRITICAL_SECTION m_section;
};

// Holds a critical section for a scope.
class CCriticalSectionLock
{
public:
    explicit CCriticalSectionLock(CCriticalSection& section) : m_section(section) { m_section.Enter(); }
    ~CCriticalSectionLock() { m_section.Leave(); }
    CCriticalSectionLock(const CCriticalSectionLock&) = delete;
    CCriticalSectionLock& operator=(const CCriticalSectionLock&) = delete;

private:
    CCriticalSection& m_section;
};

// A condition to wait for while holding a critical section.
class CConditionVariable
{
public:
    CConditionVariable() { ::InitializeConditionVariable(&m_variable); }
    CConditionVariable(const CConditionVariable&) = delete;
    CConditionVariable& operator=(const CConditionVariable&) = delete;

    // SleepConditionVariableCS: leaves the held section while it waits and
    // holds it again on return. False on time-out.
    bool Sleep(CCriticalSection& section, DWORD milliseconds = INFINITE)
    {
        return ::SleepConditionVariableCS(&m_variable, &section.m_section, milliseconds) != FALSE;
    }
    void Wake() { ::WakeConditionVariable(&m_variable); }
    void WakeAll() { ::WakeAllConditionVariable(&m_variable); }

private:
    CONDITION_VARIABLE m_variable;
};

// An event object; m_handle (CHandle) is the event.
class CEvent : public CHandle
{
public:
    // CreateEventW; closes the event held first. A name opens an existing event of that name.
    bool Create(bool manualReset, bool signalled, const wchar_t* name = nullptr)
    {
        Attach(::CreateEventW(nullptr, manualReset, signalled, name));
        return m_handle != nullptr;
    }
    // OpenEventW.
    bool Open(DWORD access, const wchar_t* name)
    {
        Attach(::OpenEventW(access, FALSE, name));
        return m_handle != nullptr;
    }
    bool Set() { return ::SetEvent(m_handle) != FALSE; }
    bool Reset() { return ::ResetEvent(m_handle) != FALSE; }
    // Wait (CHandle) returns WAIT_OBJECT_0 once the event is signalled.
    bool IsSignalled() const { return Wait(0) == WAIT_OBJECT_0; }
};

// Events created in their constructor; m_handle is null when that failed.
class CManualResetEvent : public CEvent
{
public:
    explicit CManualResetEvent(bool signalled = false) { Create(true, signalled); }
};

class CAutoResetEvent : public CEvent
{
public:
    explicit CAutoResetEvent(bool signalled = false) { Create(false, signalled); }
};
