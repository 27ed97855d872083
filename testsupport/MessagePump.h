// Runs the calling thread's messages while a test waits: for a time, or until
// a condition holds.
#pragma once

#include <windows.h>

namespace testsupport {

// Handles the thread's messages until done() or limitMs have passed; done() is
// asked after every round of messages. Returns whether done() held.
template <class Done>
bool PumpUntil(Done done, DWORD limitMs)
{
    const DWORD start = GetTickCount();
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (done())
            return true;
        if (GetTickCount() - start >= limitMs)
            return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

// Handles the thread's messages for milliseconds.
inline void PumpFor(DWORD milliseconds)
{
    PumpUntil([] { return false; }, milliseconds);
}

}  // namespace testsupport
