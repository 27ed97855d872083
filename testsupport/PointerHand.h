// What a user's mouse and keyboard do on the display: the pointer moved to a
// point of the screen, buttons pressed and released there, the wheel turned,
// keys struck. The events go through the system's input path (SendInput), so
// the window under the pointer, the capture and the focus decide who gets
// them, as for a person's hand; nothing is posted to a chosen window. The
// caller runs its windows' messages between the steps.
#pragma once

#include <windows.h>

namespace testsupport {

// The pointer to the screen point, with a move event there.
inline void PointTo(int x, int y)
{
    SetCursorPos(x, y);
    INPUT input = {};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = MOUSEEVENTF_MOVE;
    SendInput(1, &input, sizeof(input));
}

inline void SendMouse(DWORD flags, DWORD data = 0)
{
    INPUT input = {};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    input.mi.mouseData = data;
    SendInput(1, &input, sizeof(input));
}

inline void PressLeft()
{
    SendMouse(MOUSEEVENTF_LEFTDOWN);
}

inline void ReleaseLeft()
{
    SendMouse(MOUSEEVENTF_LEFTUP);
}

inline void ClickAt(int x, int y)
{
    PointTo(x, y);
    PressLeft();
    ReleaseLeft();
}

// The point at the middle of the window, on the screen.
inline POINT MiddleOf(HWND window)
{
    RECT rect = {};
    GetWindowRect(window, &rect);
    return POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

inline void ClickOn(HWND window)
{
    const POINT at = MiddleOf(window);
    ClickAt(at.x, at.y);
}

// Wheel notches over the point: positive away from the user (forward).
inline void TurnWheel(int x, int y, int notches)
{
    PointTo(x, y);
    SendMouse(MOUSEEVENTF_WHEEL, static_cast<DWORD>(notches * WHEEL_DELTA));
}

// A key struck: pressed and released.
inline void StrikeKey(WORD key)
{
    INPUT inputs[2] = {};
    inputs[0].type = inputs[1].type = INPUT_KEYBOARD;
    inputs[0].ki.wVk = inputs[1].ki.wVk = key;
    inputs[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, inputs, sizeof(INPUT));
}

}  // namespace testsupport
