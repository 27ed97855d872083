// The conference window's tool buttons, its tool bar and the tool bar's zoom
// slider: it creates and owns them, shows, enables and images the buttons for
// the window's state (conflayout::ToolButtonStatesFor), places them, and
// follows the slider. The window's commands (CConfCommands) act on the
// clicks.
//
// UI thread.
#pragma once

#include <windows.h>

#include "classlib/window/WindowOwner.h"
#include "conference/ToolButtonStates.h"

class CBtnSkin;
class CDlgConfceEx;
class CDlgMenuBar;

class CToolButtons
{
public:
    explicit CToolButtons(CDlgConfceEx& window);
    ~CToolButtons();
    CToolButtons(const CToolButtons&) = delete;
    CToolButtons& operator=(const CToolButtons&) = delete;

    // The tool bar with its slider, shown; false when it could not be made.
    bool CreateToolBar();
    // The buttons the UI type has; false when an image is missing.
    bool CreateButtons(bool conferenceAvailable);
    // Whatever lies over the tool bar covers it: it goes under every child.
    void PutToolBarUnder();
    // The window's WM_DESTROY: the buttons go first, the tool bar after the
    // frames and lists.
    void DestroyButtons();
    void DestroyToolBar();

    void SetButtonImage(int index, UINT stringId);
    void ShowButton(int index, bool shown);
    void EnableButton(int index, bool enabled);
    // Shown and enabled as the state has them.
    void UpdateToolButtons();
    // The images that follow the state.
    void UpdateLoginImage();
    void UpdateCaptureImages();
    void UpdatePauseImage();
    void UpdateCameraRecordImage();
    void UpdateWindowRecordImage();
    // UI type 2's menu button: the tool bar shown or hidden.
    void ToggleToolBar();

    // The caption buttons, the login and list buttons and what else follows
    // the right edge; the tool bar's buttons for the login state.
    void PlaceCaptionButtons();
    void PlaceToolButtons();
    // The window's width changed.
    void SizeToolBar(int width);

    void SetZoomPos(int position);
    // The slider's range from g_nZoomMin to g_nZoomMax, at g_nZoomMin.
    void ResetZoomRange();
    // The slider's WM_NOTIFY, which the tool bar passes on; false for
    // another control's.
    bool OnSliderNotify(LPARAM lParam);

    CBtnSkin* GetButton(int index) const;
    CDlgMenuBar* GetToolBar() const { return m_toolBar.Get(); }
    int GetZoomPosValue() const { return m_zoomPos; }
    bool IsToolBarShown() const { return m_toolBarShown; }
    int ToolBarTop() const { return m_toolBarTop; }

private:
    // The window's state, without the camera's part.
    conflayout::ToolButtonInput Input() const;
    // The button's image for the state, where it follows the state.
    void UpdateImage(int index);
    void SetZoomSlider(HWND slider);
    void OnZoomSliderMoved();

    CDlgConfceEx& m_window;
    WindowOwner<CBtnSkin> m_button[conflayout::kToolButtonCount];
    WindowOwner<CDlgMenuBar> m_toolBar;
    HWND m_zoomSlider = nullptr;
    int m_zoomPos = 0;
    bool m_toolBarShown = true;
    int m_toolBarTop;
    int m_toolBarHeight;
};
