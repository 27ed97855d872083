// Tells a window when the keyboard focus moves into it (to it or to one of
// its controls): a message posted to it, once until it has taken it.
//
// A Wine desktop of a machine's own has no window manager: Wine stacks the
// X windows itself, and it lays a top-level window above every other on the
// display whenever the focus moves into it, a click into the chat's input
// box or on a button included. The Win32 z-order stays as it was and the
// window hears of no move, yet it then covers the drawing overlays, pop-ups
// of their own that the z-order still has above it. The message comes once
// the focus has moved: the window lays the overlays over itself again.
//
// UI thread only: a thread hook (WH_CBT) of the thread that watches.
#pragma once

#include <windows.h>

#include "classlib/window/Hook.h"

class CFocusWatch
{
public:
    CFocusWatch() = default;
    ~CFocusWatch() { Stop(); }
    CFocusWatch(const CFocusWatch&) = delete;
    CFocusWatch& operator=(const CFocusWatch&) = delete;

    // Watches the window: message goes to it after each move of the focus
    // into it. One window of the program at a time.
    bool Watch(HWND window, UINT message);
    void Stop();
    // The window took the message: the next move posts it again.
    void Taken() { m_posted = false; }

private:
    static LRESULT CALLBACK OnCbt(int code, WPARAM wParam, LPARAM lParam);
    void OnFocus(HWND gaining);

    CWindowsHook m_hook;
    HWND m_window = nullptr;
    UINT m_message = 0;
    bool m_posted = false;
};
