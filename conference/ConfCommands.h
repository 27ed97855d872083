// The conference window's commands: the tool buttons' clicks, the "Local"
// and drawing-tool pop-ups of the window's menu (resource 133) and their
// commands, the camera settings and the device check. It holds nothing but
// the window: one is made where a command comes in.
//
// UI thread.
#pragma once

#include <windows.h>

class CDlgConfceEx;
class CToolButtons;

class CConfCommands
{
public:
    explicit CConfCommands(CDlgConfceEx& window) : m_window(window) {}

    // A WM_COMMAND of a tool button or of a menu item; false for another.
    bool OnCommand(WPARAM wParam, LPARAM lParam);
    // A tool button's command (kFirstToolCommand + its index).
    void OnToolButton(UINT id);
    // A command of the window's menu; false for another.
    bool OnMenuCommand(UINT id);

    // The "Local" pop-up for the login state, and the drawing-tool pop-up
    // of the UI type with the current tool checked; the caller destroys them.
    HMENU BuildLocalMenu() const;
    HMENU BuildDrawToolMenu() const;
    // Selects the drawing tool, or none when it is already selected.
    static void SetDrawTool(int drawType);
    void OnCameraSetting();
    void OnDeviceCheck();

    // Puts away Wine's cursor clip of a full-screen window.
    static void ReleaseCursorClip();

private:
    bool LoginAllowedByCamera() const;
    void TrackMenu(HMENU popup);
    bool OnFrameToolButton(int index);
    CToolButtons& Tools() const;

    CDlgConfceEx& m_window;
};
