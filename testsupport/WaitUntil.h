// Waiting for a state another thread or a device brings about: the condition
// is looked at every 10 ms until it holds or the time is up.
#pragma once

#include <windows.h>

#include <functional>

namespace testsupport {

// Whether condition held within timeoutMs (it is looked at once more at the end).
inline bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs)
{
    for (DWORD waited = 0; waited < timeoutMs; waited += 10) {
        if (condition())
            return true;
        Sleep(10);
    }
    return condition();
}

}  // namespace testsupport
