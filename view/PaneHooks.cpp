/*
 * Sets low-level hooks for one pane at a time and turns their events into calls on the active
 * pane's frame. The static procedures pass HC_ACTION events to the one CPaneHooks, whose OnKey and
 * OnMouse ask the rules for an action and carry it out. The button state comes from Press and
 * Release, not from the hook, so a move pans only between those two calls.
 */
#include "view/PaneHooks.h"

#include "view/DlgVideo.h"
#include "view/DlgVideoFrame.h"

static_assert(pane_input::kEscapeKey == VK_ESCAPE && pane_input::kKeyUpFlag == LLKHF_UP &&
                  pane_input::kMouseMove == WM_MOUSEMOVE && pane_input::kMouseWheel == WM_MOUSEWHEEL,
              "the rules' event values are the system's");

CPaneHooks& CPaneHooks::Get()
{
    static CPaneHooks hooks;
    return hooks;
}

void CPaneHooks::Install(CDlgVideo* pane)
{
    if (m_hookedBy != nullptr && m_hookedBy != pane)
        return;
    // A hook the system refused before is asked for again.
    if (!m_keyboard.IsSet())
        m_keyboard.Set(WH_KEYBOARD_LL, &CPaneHooks::KeyboardProc, GetModuleHandleW(nullptr), 0);
    if (!m_mouse.IsSet())
        m_mouse.Set(WH_MOUSE_LL, &CPaneHooks::MouseProc, GetModuleHandleW(nullptr), 0);
    // One hook is enough to own the set. With neither set the owner stays null, and another pane
    // may try.
    if (m_keyboard.IsSet() || m_mouse.IsSet())
        m_hookedBy = pane;
}

void CPaneHooks::Remove(CDlgVideo* pane)
{
    if (pane != m_hookedBy)
        return;
    m_keyboard.Unhook();
    m_mouse.Unhook();
    m_hookedBy = nullptr;
}

void CPaneHooks::Forget(CDlgVideo* pane)
{
    Remove(pane);
    if (m_active == pane)
        m_active = nullptr;
}

void CPaneHooks::Press(CDlgVideo* pane, int x, int y)
{
    // Set before the null check: without a pane the moves still pan, in the pane that was active
    // already.
    m_buttonHeld = true;
    if (pane == nullptr)
        return;
    m_active = pane;
    if (CDlgVideoFrame* frame = pane->GetFrame())
        frame->Pan(0, x, y);
}

void CPaneHooks::Release(CDlgVideo* pane, int x, int y)
{
    m_buttonHeld = false;
    if (pane != nullptr && pane->GetFrame() != nullptr)
        pane->GetFrame()->Pan(2, x, y);
}

LRESULT CALLBACK CPaneHooks::KeyboardProc(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HC_ACTION)
        Get().OnKey(*reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam));
    // Passed on whatever was done with it, so that the hooks set earlier get the event too.
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT CALLBACK CPaneHooks::MouseProc(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HC_ACTION)
        Get().OnMouse(wParam, *reinterpret_cast<const MSLLHOOKSTRUCT*>(lParam));
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

void CPaneHooks::OnKey(const KBDLLHOOKSTRUCT& key)
{
    // Without an active pane there is no frame, and the test below stops before it uses m_active.
    CDlgVideoFrame* frame = m_active != nullptr ? m_active->GetFrame() : nullptr;
    if (frame != nullptr &&
        KeyHookAction(key.vkCode, key.flags, m_active->IsFullScreen() != FALSE) == PaneHookAction::LeaveFullScreen)
        frame->ToggleFullScreen();
}

void CPaneHooks::OnMouse(WPARAM message, const MSLLHOOKSTRUCT& mouse)
{
    CDlgVideoFrame* frame = m_active != nullptr ? m_active->GetFrame() : nullptr;
    if (frame == nullptr)
        return;
    switch (MouseHookAction(static_cast<uint32_t>(message), m_buttonHeld)) {
    case PaneHookAction::Pan:
        frame->Pan(1, mouse.pt.x, mouse.pt.y);
        break;
    case PaneHookAction::FocusFrame:
        ::SetFocus(frame->m_hWnd);
        break;
    default:
        break;
    }
}
