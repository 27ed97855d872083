// What the RuvoCamDevice tests share. Included by the tests only.
#pragma once

#include <windows.h>

#include <string>

#include "testsupport/LogCapture.h"

namespace camdevice_test {

using testsupport::LoggedWhile;

// This process's detection window: tests of other programs running at the
// same time have windows of the same class and title.
inline HWND DetectionWindow()
{
    HWND window = nullptr;
    while ((window = FindWindowExW(nullptr, window, L"device_monitor_wnd", L"CDeviceDetect")) != nullptr) {
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        if (process == GetCurrentProcessId())
            return window;
    }
    return nullptr;
}

}  // namespace camdevice_test
