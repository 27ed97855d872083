/*
 * Holds the hook rules, which keep no state, and the drag, which remembers the last point between
 * calls.
 */
#include "view/PaneInput.h"

PaneHookAction KeyHookAction(uint32_t key, uint32_t flags, bool fullScreen)
{
    return key == pane_input::kEscapeKey && flags == pane_input::kKeyUpFlag && fullScreen
               ? PaneHookAction::LeaveFullScreen
               : PaneHookAction::None;
}

PaneHookAction MouseHookAction(uint32_t message, bool buttonHeld)
{
    if (message == pane_input::kMouseMove && buttonHeld)
        return PaneHookAction::Pan;
    if (message == pane_input::kMouseWheel)
        return PaneHookAction::FocusFrame;
    return PaneHookAction::None;
}

bool PanDrag::Follow(int32_t x, int32_t y, int32_t* dx, int32_t* dy)
{
    // After Start, (100, 80) only sets the base and returns false; (110, 75) then gives 10, -5. On
    // false, dx and dy stay unwritten.
    if (m_starting) {
        m_starting = false;
        m_lastX = x;
        m_lastY = y;
        return false;
    }
    if (x == m_lastX && y == m_lastY)
        return false;
    *dx = x - m_lastX;
    *dy = y - m_lastY;
    m_lastX = x;
    m_lastY = y;
    return true;
}
