// What the user's keys and pointer do to a video pane, without windows: the
// own camera's keyboard and mouse hooks, and the drag of a zoomed picture.
// Pure C++; the hook glue is CPaneHooks (PaneHooks.h).
#pragma once

#include <cstdint>

// The values of the system's hook events that the rules look at (the glue
// checks them against the system's headers).
namespace pane_input {
const uint32_t kEscapeKey = 0x1B;    // VK_ESCAPE
const uint32_t kKeyUpFlag = 0x80;    // LLKHF_UP
const uint32_t kMouseMove = 0x0200;  // WM_MOUSEMOVE
const uint32_t kMouseWheel = 0x020A; // WM_MOUSEWHEEL
}  // namespace pane_input

enum class PaneHookAction
{
    None,
    LeaveFullScreen,  // the active pane's frame leaves full screen
    Pan,              // the active pane's frame follows the pointer
    FocusFrame,       // the active pane's frame takes the focus (for the wheel)
};

// A key the keyboard hook sees: Esc released, and only that (an injected or
// extended key has other flags), leaves a pane that is full screen.
PaneHookAction KeyHookAction(uint32_t key, uint32_t flags, bool fullScreen);

// A mouse event the mouse hook sees: a move drags while the left button is
// held in pointer mode; the wheel goes to the active frame.
PaneHookAction MouseHookAction(uint32_t message, bool buttonHeld);

// The drag of a zoomed picture. Start arms it; the first point after that
// only marks where the drag begins, each later point moves the picture by
// its distance from the point before. One drag at a time.
class PanDrag
{
public:
    void Start() { m_starting = true; }
    // A point of the drag, in screen coordinates: true, with the movement,
    // when the picture moves.
    bool Follow(int32_t x, int32_t y, int32_t* dx, int32_t* dy);

private:
    bool m_starting = false;
    int32_t m_lastX = 0;
    int32_t m_lastY = 0;
};
