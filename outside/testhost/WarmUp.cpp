// Starts Wine's long-lived helper processes (services, device host, desktop
// explorer) before any test runs. Started from the test script with its
// standard streams closed, they then do not inherit a test's output pipe,
// which would keep ctest waiting for them until the wineserver ends.
//
//   WarmUp.exe          starts them and ends
//   WarmUp.exe <file>   then writes <file> and stays until it is ended
//
// Wine closes a desktop a second after its last user has gone. The next
// program that needs one starts the desktop process again, and hands it its
// own standard streams: a test's output pipe then stays open for as long as
// any later test keeps that desktop in use. The staying form is that last
// user for the whole run.
#include <windows.h>

#include <stdio.h>

int wmain(int argc, wchar_t** argv)
{
    // The first window of a session starts the desktop process.
    HWND window = CreateWindowExW(0, L"STATIC", L"warm-up", WS_OVERLAPPED, 0, 0, 10, 10,
                                  nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (window == nullptr)
        return 1;
    DestroyWindow(window);
    if (argc < 2)
        return 0;

    FILE* ready = _wfopen(argv[1], L"w");
    if (ready == nullptr)
        return 1;
    fclose(ready);
    // A thread that waits for messages stays this desktop's user without
    // holding up anyone who sends to every thread.
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0)
        DispatchMessageW(&message);
    return 0;
}
