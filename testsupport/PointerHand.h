// What a user's hand does with the mouse, as real input on the display: the
// display's own pointer moves and its left button and wheel act (xdotool on
// the host), so a program gets what a mouse gives it: hit testing, capture,
// the low-level mouse hooks, the cursor a window sets, the pointer's place
// in every later event. (Input made inside the program with SendInput left
// the display's pointer where it was, which then came back in the next
// event the display sent.) Tests that use it hold the desktop
// (vistelle_desktop_tests), where no other test moves the pointer meanwhile.
//
// The hand works on a thread of its own while the calling thread runs its
// messages: a press can start a loop of the window's own (a move by the
// caption, a menu) that takes the calling thread until the button is up,
// and the low-level mouse hooks of the calling thread run only while it
// takes its messages.
#pragma once

#include <windows.h>

#include <stdio.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/MessagePump.h"
#include "testsupport/TestFolders.h"
#include "testsupport/UnixShell.h"

namespace testsupport {

// Seconds between two steps of the hand: what a step caused is done before
// the next one.
const char kPointerStepSeconds[] = "0.08";

struct PointerStep {
    enum Kind { Move, Press, Release, WheelAway, WheelToward } kind;
    POINT at;   // screen point of a move
};

// The hand's last word: the pointer goes one pixel aside. Input reaches the
// program in the order the display sent it, so once the calling thread's
// low-level hook has seen the pointer there, every step before it has
// reached the program too (a step's messages may come well after xdotool
// has ended when the machine is busy). Wine merges pointer moves that wait
// together into the last one, so the mark is where the pointer stays.
struct PointerMarker {
    POINT at;
    bool seen;
};
inline PointerMarker*& CurrentPointerMarker()
{
    static PointerMarker* marker = nullptr;
    return marker;
}
inline LRESULT CALLBACK PointerMarkerHook(int code, WPARAM wParam, LPARAM lParam)
{
    PointerMarker* marker = CurrentPointerMarker();
    if (code == HC_ACTION && wParam == WM_MOUSEMOVE && marker != nullptr) {
        const POINT at = reinterpret_cast<const MSLLHOOKSTRUCT*>(lParam)->pt;
        if (at.x == marker->at.x && at.y == marker->at.y)
            marker->seen = true;
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// Why the hand's last steps failed, for a test's message; empty when they
// did not.
inline std::string& PointerTrouble()
{
    static std::string trouble;
    return trouble;
}

// Where this Wine machine's screen lies on the display: the top left
// corner of its own desktop's window when it runs in one
// (VISTELLE_DISPLAY_ORIGIN, "x y"), else 0 0. Wine's screen points are
// relative to it; the display's pointer is moved in the display's.
inline POINT DisplayOrigin()
{
    POINT origin = {0, 0};
    char text[64] = {};
    const DWORD length = GetEnvironmentVariableA("VISTELLE_DISPLAY_ORIGIN", text, sizeof(text));
    if (length == 0 || length >= sizeof(text) || sscanf(text, "%ld %ld", &origin.x, &origin.y) != 2)
        return POINT{0, 0};
    return origin;
}

// Runs the steps, one after the other, while this thread runs its messages,
// and leaves the pointer one pixel beside the last point; returns once the
// last step's messages have run. False when the hand could not act (no
// display, no xdotool) or its input never reached the program.
inline bool RunPointerSteps(const std::vector<PointerStep>& steps)
{
    std::string command = "xdotool";
    POINT last = {};
    GetCursorPos(&last);
    const POINT origin = DisplayOrigin();
    auto move = [&command, origin](POINT at) {
        command += " mousemove " + std::to_string(at.x + origin.x) + " " + std::to_string(at.y + origin.y);
    };
    for (const PointerStep& step : steps) {
        switch (step.kind) {
        case PointerStep::Move:
            move(step.at);
            last = step.at;
            break;
        case PointerStep::Press:
            command += " mousedown 1";
            break;
        case PointerStep::Release:
            command += " mouseup 1";
            break;
        case PointerStep::WheelAway:
            command += " click 4";
            break;
        case PointerStep::WheelToward:
            command += " click 5";
            break;
        }
        command += std::string(" sleep ") + kPointerStepSeconds;
    }
    // One pixel left of the last point, or right where the pointer is there
    // already (a move to where it is would not be seen).
    POINT start = {};
    GetCursorPos(&start);
    PointerMarker marker = {POINT{last.x - 1, last.y}, false};
    if (marker.at.x < 0 || (marker.at.x == start.x && marker.at.y == start.y))
        marker.at.x = last.x + 1;
    move(marker.at);

    CurrentPointerMarker() = &marker;
    HHOOK hook = SetWindowsHookExW(WH_MOUSE_LL, &PointerMarkerHook, GetModuleHandleW(nullptr), 0);
    const std::wstring result = TempPath(L"pointerhand-" + std::to_wstring(GetCurrentProcessId()) + L".result");
    std::atomic<bool> done{false};
    std::atomic<int> code{-1};
    std::thread hand([&] {
        code = RunUnixCommand(command, result, 60000);
        done = true;
    });
    PumpUntil([&] { return done.load(); }, 70000);
    hand.join();
    const bool arrived = code == 0 && PumpUntil([&] { return marker.seen; }, 30000);
    if (hook != nullptr)
        UnhookWindowsHookEx(hook);
    CurrentPointerMarker() = nullptr;
    // What the input caused and posted runs too.
    PumpFor(100);
    PointerTrouble() = code != 0      ? "xdotool ended with " + std::to_string(code) + ": " + command
                       : hook == nullptr ? std::string("no low-level mouse hook")
                       : !arrived        ? "the pointer's last move never reached the program: " + command
                                         : std::string();
    return PointerTrouble().empty();
}

// The pointer to the screen point.
inline bool MovePointer(POINT at)
{
    return RunPointerSteps({{PointerStep::Move, at}});
}
inline bool MovePointer(int x, int y)
{
    return MovePointer(POINT{x, y});
}

// Turns the wheel at the screen point by notches (positive: away from the user).
inline bool TurnWheel(POINT at, int notches)
{
    std::vector<PointerStep> steps = {{PointerStep::Move, at}};
    for (int i = 0; i < (notches < 0 ? -notches : notches); ++i)
        steps.push_back({notches > 0 ? PointerStep::WheelAway : PointerStep::WheelToward, at});
    return RunPointerSteps(steps);
}

// Presses the left button at from, moves to to in steps and releases it there.
inline bool DragPointer(POINT from, POINT to, int steps = 8)
{
    std::vector<PointerStep> moves = {{PointerStep::Move, from}, {PointerStep::Press, from}};
    for (int i = 1; i <= steps; ++i)
        moves.push_back({PointerStep::Move,
                         POINT{from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps}});
    moves.push_back({PointerStep::Release, to});
    return RunPointerSteps(moves);
}

// The middle of a window on the screen.
inline POINT MiddleOf(HWND window)
{
    RECT r = {};
    GetWindowRect(window, &r);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// The same hand through the system's own input path (SendInput) rather than
// the display's: quick, for a click, a wheel or a key whose window is known
// to lie under the pointer. The caller runs its windows' messages between
// the steps.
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
