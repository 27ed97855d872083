// Work handed to the thread that created an object. An apartment object
// fires its events and touches its windows on that thread only; work that
// runs on another thread posts what must happen there. A hidden
// message-only window of the owner thread runs each piece from that
// thread's message loop.
#pragma once

#include <windows.h>

#include <deque>
#include <functional>

#include "classlib/Sync.h"
#include "classlib/window/Wnd.h"

class COwnerThreadQueue : private CWnd
{
public:
    COwnerThreadQueue() = default;
    ~COwnerThreadQueue() override { Destroy(); }

    // Makes the calling thread the owner. FALSE when the window cannot be made.
    BOOL Create();
    // On the owner thread: drops what is still queued; later posts fail.
    void Destroy();
    // From any thread: runs work later on the owner thread. FALSE when the
    // queue is not created (the work is dropped).
    BOOL Post(std::function<void()> work);

    DWORD OwnerThreadId() const { return m_ownerThread; }

protected:
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    CCriticalSection m_lock;                    // guards m_work and m_target
    std::deque<std::function<void()>> m_work;  // posted, not yet run
    HWND m_target = nullptr;                    // where posts go; null once destroyed
    DWORD m_ownerThread = 0;
};
