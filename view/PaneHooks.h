// The own camera's keyboard and mouse hooks and the panning they drive.
//
// While the own camera shows, its pane hooks the keyboard and the mouse
// system-wide (low-level hooks): Esc leaves full screen, and a drag with the
// left button held in pointer mode moves a zoomed picture, also where the
// pointer leaves the drawing window. The hooks act on the active pane: the
// one on which the user last pressed or moved the mouse in pointer mode,
// whichever pane installed them. What a key or a drag does is decided by
// the pure rules of PaneInput.h.
//
// A hook procedure gets no context, so the program has one CPaneHooks,
// reached through Get(); it is the only static the hooks keep. Everything
// here runs on the UI thread: the system calls a low-level hook on the
// thread that set it.
#pragma once

#include <windows.h>

#include "classlib/window/Hook.h"
#include "view/PaneInput.h"

class CDlgVideo;

class CPaneHooks
{
public:
    // The program's one set of hooks.
    static CPaneHooks& Get();

    // Hooks the keyboard and the mouse for this pane; nothing while another
    // pane's hooks are set, since one set serves every pane. Remove takes
    // them out only for the pane that set them.
    void Install(CDlgVideo* pane);
    void Remove(CDlgVideo* pane);
    bool IsHookedBy(const CDlgVideo* pane) const { return m_hookedBy == pane && m_keyboard.IsSet() && m_mouse.IsSet(); }
    // A pane that goes: its hooks are taken out and it is no longer active.
    void Forget(CDlgVideo* pane);

    void SetActivePane(CDlgVideo* pane) { m_active = pane; }
    CDlgVideo* GetActivePane() const { return m_active; }

    // The left button pressed and released in pointer mode over a pane: the
    // pane becomes active and its frame's drag starts and ends.
    void Press(CDlgVideo* pane, int x, int y);
    void Release(CDlgVideo* pane, int x, int y);
    // The drag of a zoomed picture, which the frames follow.
    PanDrag& Drag() { return m_drag; }

    // The hook procedures (public for the tests, which hand them events).
    static LRESULT CALLBACK KeyboardProc(int code, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK MouseProc(int code, WPARAM wParam, LPARAM lParam);

private:
    CPaneHooks() = default;
    void OnKey(const KBDLLHOOKSTRUCT& key);
    void OnMouse(WPARAM message, const MSLLHOOKSTRUCT& mouse);

    CWindowsHook m_keyboard;
    CWindowsHook m_mouse;
    CDlgVideo* m_hookedBy = nullptr;
    CDlgVideo* m_active = nullptr;
    bool m_buttonHeld = false;  // the left button is held in pointer mode
    PanDrag m_drag;
};
