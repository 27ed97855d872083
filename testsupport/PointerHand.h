// What a user's hand does with the mouse, as real input on the display: the
// pointer moves, the left button goes down and up, the wheel turns. The input
// takes the system's way (hit testing, capture, the low-level mouse hooks,
// the cursor a window sets), unlike messages posted to a window. Tests that
// use it hold the desktop (vistelle_desktop_tests), where no other test moves
// the pointer meanwhile.
//
// The hand works on a thread of its own while the calling thread runs its
// messages: a press can start a loop of the window's own (a move by the
// caption, a menu) that takes the calling thread until the button is up,
// and the low-level mouse hooks of the calling thread run only while it
// takes its messages.
#pragma once

#include <windows.h>

#include <atomic>
#include <thread>
#include <vector>

#include "testsupport/MessagePump.h"

namespace testsupport {

// Milliseconds between two steps of the hand: what a step caused is done
// before the next one.
const DWORD kPointerStepMs = 60;

// One step: mouse input at a screen point.
struct PointerStep {
    DWORD flags;   // MOUSEEVENTF_... besides ABSOLUTE
    POINT at;
    DWORD data;    // the wheel's turn
};

inline void SendPointerStep(const PointerStep& step)
{
    const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    INPUT input = {};
    input.type = INPUT_MOUSE;
    input.mi.dx = static_cast<LONG>((step.at.x * 65535LL + width / 2) / (width - 1));
    input.mi.dy = static_cast<LONG>((step.at.y * 65535LL + height / 2) / (height - 1));
    input.mi.mouseData = step.data;
    input.mi.dwFlags = step.flags | MOUSEEVENTF_ABSOLUTE;
    SendInput(1, &input, sizeof(input));
}

// Runs the steps on the hand's thread, one every kPointerStepMs, while this
// thread runs its messages; returns once the last step's messages have run.
inline void RunPointerSteps(const std::vector<PointerStep>& steps)
{
    std::atomic<bool> done{false};
    std::thread hand([&] {
        for (const PointerStep& step : steps) {
            SendPointerStep(step);
            Sleep(kPointerStepMs);
        }
        done = true;
    });
    PumpUntil([&] { return done.load(); }, 60000);
    hand.join();
    PumpFor(kPointerStepMs);
}

// The pointer to the screen point.
inline void MovePointer(POINT at)
{
    RunPointerSteps({{MOUSEEVENTF_MOVE, at, 0}});
}
inline void MovePointer(int x, int y)
{
    MovePointer(POINT{x, y});
}

// Turns the wheel at the screen point by notches (positive: away from the user).
inline void TurnWheel(POINT at, int notches)
{
    RunPointerSteps({{MOUSEEVENTF_MOVE, at, 0},
                     {MOUSEEVENTF_MOVE | MOUSEEVENTF_WHEEL, at, static_cast<DWORD>(notches * WHEEL_DELTA)}});
}

// Presses the left button at from, moves to to in steps and releases it there.
inline void DragPointer(POINT from, POINT to, int steps = 8)
{
    std::vector<PointerStep> moves = {{MOUSEEVENTF_MOVE, from, 0}, {MOUSEEVENTF_MOVE | MOUSEEVENTF_LEFTDOWN, from, 0}};
    for (int i = 1; i <= steps; ++i)
        moves.push_back({MOUSEEVENTF_MOVE,
                         POINT{from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps}, 0});
    moves.push_back({MOUSEEVENTF_MOVE | MOUSEEVENTF_LEFTUP, to, 0});
    RunPointerSteps(moves);
}

// The middle of a window on the screen.
inline POINT MiddleOf(HWND window)
{
    RECT r = {};
    GetWindowRect(window, &r);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

}  // namespace testsupport
