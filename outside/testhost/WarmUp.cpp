// Starts Wine's long-lived helper processes (services, device host, desktop
// explorer) before any test runs. Started from the test script with its
// standard streams closed, they then do not inherit a test's output pipe,
// which would keep ctest waiting for them until the wineserver ends.
#include <windows.h>

int main()
{
    // The first window of a session starts the desktop process.
    HWND window = CreateWindowExW(0, L"STATIC", L"warm-up", WS_OVERLAPPED, 0, 0, 10, 10,
                                  nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (window != nullptr)
        DestroyWindow(window);
    return window != nullptr ? 0 : 1;
}
