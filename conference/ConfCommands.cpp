/*
 * Turns the conference window's menu choices and tool buttons into calls on the window and its
 * parts. OnCommand sorts by id: the tool range goes to OnToolButton, which hands what it does not
 * know to OnFrameToolButton, and the rest goes to OnMenuCommand. Some buttons open a popup menu,
 * whose choice comes back to the window as a new command message. The login state and the shared
 * drawing state decide how those menus look. Several commands run a modal dialog, so messages are
 * handled before they return.
 */
#include "conference/ConfCommands.h"

#include <windows.h>

#include "conference/ConfToolButtons.h"
#include "conference/DlgConfceEx.h"
#include "conference/DlgSetCamera.h"
#include "conference/DlgSetConfig.h"
#include "conference/DlgUserList.h"
#include "conference/ServerProtocol.h"
#include "foundation/AppGlobals.h"
#include "foundation/ConfigStore.h"
#include "foundation/DeviceCheck.h"
#include "foundation/DrawingState.h"
#include "foundation/LoadResString.h"
#include "foundation/LoggerBinding.h"
#include "media/bindings/MngrVideoLib.h"
#include "resources/resource.h"
#include "view/DlgSetPen.h"
#include "view/DlgVideoFrame.h"

using namespace conflayout;

namespace {

// The drawing tool each menu command selects.
struct DrawCommand
{
    UINT command;
    int drawType;
};
// Used both to select a tool and to tick it in the menu, so a new tool needs one row here.
// ID_DRAW_NONE has no row: it is handled in OnMenuCommand and gets no tick.
const DrawCommand kDrawCommands[] = {
    {ID_DRAW_PEN, DRAW_PEN},           {ID_DRAW_RECT, DRAW_RECT},
    {ID_DRAW_RECT_FILL, DRAW_RECT_FILL}, {ID_DRAW_ELLIPSE, DRAW_ELLIPSE},
    {ID_DRAW_ELLIPSE_FILL, DRAW_ELLIPSE_FILL}, {ID_DRAW_TRIANGLE1, DRAW_TRIANGLE1},
    {ID_DRAW_TRIANGLE2, DRAW_TRIANGLE2}, {ID_DRAW_TRIANGLE3, DRAW_TRIANGLE3},
    {ID_DRAW_TRIANGLE4, DRAW_TRIANGLE4}, {ID_DRAW_LINE, DRAW_LINE},
    {ID_DRAW_ARROW, DRAW_ARROW},
};

int DrawTypeOfCommand(UINT command)
{
    for (const DrawCommand& entry : kDrawCommands)
        if (entry.command == command)
            return entry.drawType;
    // Callers take a value of 0 or more as a tool, so no drawType in the table may be negative.
    return -1;
}

// The login item's text by the login state.
UINT LoginItemText(LoginState loginState)
{
    // Every state other than LoggedOut and LoggedIn gets the text for leaving the conference.
    return loginState == LoginState::LoggedOut  ? IDS_MENU_LOGIN
           : loginState == LoginState::LoggedIn ? IDS_MENU_LOGOUT
                                                : IDS_MENU_EXIT_CONFERENCE;
}

}  // namespace

CToolButtons& CConfCommands::Tools() const
{
    return m_window.ToolButtons();
}

bool CConfCommands::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    // Tested before the notification code, so an id in this range counts as a tool button whatever
    // the rest of the message says.
    if (id >= kFirstToolCommand && id <= kLastToolCommand) {
        OnToolButton(id);
        return true;
    }
    // A menu choice has a zero high word and no window handle. Accelerators carry 1 in the high
    // word and controls pass their handle, so neither gets through here.
    return HIWORD(wParam) == 0 && lParam == 0 && OnMenuCommand(id);
}

// ------------------------------------------------------------ menus

HMENU CConfCommands::BuildLocalMenu() const
{
    // Returns a popup that the caller owns, or null when the menu cannot be loaded; TrackMenu
    // takes either.
    HMENU menu = ::LoadMenuW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_CONFCE_MENU));
    if (menu == nullptr)
        return nullptr;
    // The popup is fetched and then detached from the bar. DestroyMenu destroys submenus too, so
    // without the removal the popup would be gone before it is shown.
    HMENU popup = ::GetSubMenu(menu, 0);
    ::RemoveMenu(menu, 0, MF_BYPOSITION);
    ::DestroyMenu(menu);

    ::ModifyMenuW(popup, ID_LOCAL_LOGIN, MF_BYCOMMAND | MF_STRING, ID_LOCAL_LOGIN,
                  LoadResString(LoginItemText(g_nLoginState)));
    // One of the two items is always grey: the device check once logged in, the user list while
    // logged out.
    if (g_nLoginState != LoginState::LoggedOut)
        ::EnableMenuItem(popup, ID_LOCAL_DEVICE_CHECK, MF_BYCOMMAND | MF_GRAYED);
    else
        ::EnableMenuItem(popup, ID_LOCAL_USER_LIST, MF_BYCOMMAND | MF_GRAYED);
    // Only the Custom UI ties the login item to the camera, and only while logged out, so that
    // leaving stays possible without a suitable camera.
    if (g_nLoginState == LoginState::LoggedOut && g_nUiType == UiType::Custom)
        ::EnableMenuItem(popup, ID_LOCAL_LOGIN, MF_BYCOMMAND | (LoginAllowedByCamera() ? MF_ENABLED : MF_GRAYED));
    return popup;
}

bool CConfCommands::LoginAllowedByCamera() const
{
    wchar_t name[256] = {};
    g_mngrVideoLib.GetName(g_pAppConfig->GetCameraConfig()->device, name);
    return MenuLoginAllowed(name, CConfCamera::IsZedCamera(), g_bCustomFlag != 0,
                            g_pAppConfig->GetProductConfig()->login_login_method);
}

void CConfCommands::ReleaseCursorClip()
{
    // Wine clips the cursor to a window that covers the whole screen while
    // it is in front, with an input window over the screen that grabs the
    // pointer. Under a window manager that clip is not given up when another
    // window comes in front, and a menu's grab leaves the input window over
    // the screen without its grab: every click goes there, none to a window
    // or to a title bar (docs/platform.md). A clip of the program's own,
    // given up at once, puts it away; Wine clips anew while a full-screen
    // window is in front. The clip leaves out a screen edge the pointer is
    // not at, so that the pointer does not move.
    POINT pointer = {};
    ::GetCursorPos(&pointer);
    // The right edge of a clip is exclusive. On a screen 1920 wide a pointer at x = 500 gets the
    // clip 0 to 1919 and one at x = 1919 gets 1 to 1920; in both cases it is already inside and is
    // not moved.
    RECT screen = {0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
    if (pointer.x < screen.right - 1)
        --screen.right;
    else
        ++screen.left;
    ::ClipCursor(&screen);
    ::ClipCursor(nullptr);
}

HMENU CConfCommands::BuildDrawToolMenu() const
{
    HMENU menu = ::LoadMenuW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_CONFCE_MENU));
    if (menu == nullptr)
        return nullptr;
    // The drawing menu sits one place further along in the menu bar for the Custom UI.
    const int position = g_nUiType == UiType::Custom ? 2 : 1;
    HMENU popup = ::GetSubMenu(menu, position);
    ::RemoveMenu(menu, position, MF_BYPOSITION);
    ::DestroyMenu(menu);

    // Every item is set or cleared, so at most the current tool has a tick, and none has one with
    // DRAW_NONE.
    for (const DrawCommand& entry : kDrawCommands)
        ::CheckMenuItem(popup, entry.command,
                        MF_BYCOMMAND | (entry.drawType == g_drawingState.drawType ? MF_CHECKED : MF_UNCHECKED));
    return popup;
}

// Shows the popup at the pointer and destroys it afterwards, so the caller must not use the handle
// again. The choice is posted to the window as a command and does not need the menu any more.
void CConfCommands::TrackMenu(HMENU popup)
{
    if (popup == nullptr)
        return;
    POINT cursor = {};
    ::GetCursorPos(&cursor);
    ::TrackPopupMenu(popup, TPM_LEFTALIGN | TPM_RIGHTBUTTON, cursor.x, cursor.y, 0, m_window.m_hWnd, nullptr);
    ::DestroyMenu(popup);
    // Called after the menu has closed, since it is the menu's grab that leaves the clicks
    // blocked.
    ReleaseCursorClip();
}

void CConfCommands::SetDrawTool(int drawType)
{
    // Choosing the tool already in use switches drawing off: with DRAW_PEN active, the pen command
    // gives DRAW_NONE.
    g_drawingState.drawType = g_drawingState.drawType == drawType ? DRAW_NONE : drawType;
}

bool CConfCommands::OnMenuCommand(UINT id)
{
    // Drawing commands are looked up in the table first; the switch below handles the remaining
    // ids, and false tells the caller that the command was not taken.
    const int drawType = DrawTypeOfCommand(id);
    if (drawType >= 0) {
        SetDrawTool(drawType);
        return true;
    }
    switch (id) {
    case ID_LOCAL_CAMERA_SETTING:
        OnCameraSetting();
        return true;
    case ID_LOCAL_CONFIG: {
        CDlgSetConfig dialog(&m_window, &m_window);
        dialog.DoModal();
        return true;
    }
    case ID_LOCAL_EXIT:
        m_window.LeaveProgram();
        return true;
    case ID_DRAW_PEN_SETUP: {
        CDlgSetPen dialog(&m_window);
        dialog.DoModal();
        return true;
    }
    case ID_LOCAL_LOGIN:
        m_window.m_loginView.OnLoginButton();
        return true;
    case ID_LOCAL_DEVICE_CHECK:
        OnDeviceCheck();
        return true;
    case ID_LOCAL_USER_LIST:
        m_window.m_userListPlace.ShowUserListAgain();
        return true;
    case ID_DRAW_NONE:
        g_drawingState.drawType = DRAW_NONE;
        return true;
    default:
        return false;
    }
}

// ------------------------------------------------------------ tool buttons

void CConfCommands::OnToolButton(UINT id)
{
    // The button's index is its distance from the first tool id, so the command ids have to run in
    // the same order as the kTool values.
    const int index = static_cast<int>(id) - kFirstToolCommand;
    switch (index) {
    case kToolLogin:
        // In a meeting the peer is told before the login button's action runs, while its id can
        // still be asked for.
        if (g_nLoginState == LoginState::InConference)
            m_window.m_meeting.SendReply(m_window.m_meeting.GetPeerId(), dfCTRL_REPLY_LEFT);
        m_window.m_loginView.OnLoginButton();
        break;
    case kToolUserList:
        m_window.m_userListPlace.SetShown(!m_window.m_userListPlace.IsShown());
        // The state is read again after the change, so the picture follows what the list really
        // does.
        Tools().SetButtonImage(kToolUserList,
                               m_window.m_userListPlace.IsShown() ? IDS_BUTTON_SHOWLIST1 : IDS_BUTTON_SHOWLIST0);
        m_window.ArrangeLayout(1, 1);
        break;
    case kToolMenu:
        Tools().ToggleToolBar();
        m_window.ArrangeLayout(1, 1);
        break;
    case kToolMinimize:
        // While the camera is being recorded the window is neither minimized, maximized nor
        // restored; the click is ignored.
        if (!m_window.m_recording.IsCameraRecording())
            m_window.ShowWindow(SW_MINIMIZE);
        break;
    case kToolMaximize:
        if (!m_window.m_recording.IsCameraRecording()) {
            if (::IsZoomed(m_window.m_hWnd)) {
                m_window.ShowWindow(SW_RESTORE);
            } else {
                m_window.ShowWindow(SW_MAXIMIZE);
                m_window.CentreOnDesktop();
            }
        }
        break;
    case kToolQuit:
        m_window.LeaveProgram();
        break;
    // An index that neither switch knows is only logged.
    default:
        if (!OnFrameToolButton(index))
            LogWriteln(0, L"CDlgConfceEx::OnToolButton : %u", id);
        break;
    }
}

// Either frame can be missing. A known button still counts as handled then, so it does not end up
// in the log as unknown.
bool CConfCommands::OnFrameToolButton(int index)
{
    CDlgVideoFrame* own = m_window.GetVideoFrame(0);
    CDlgVideoFrame* remote = m_window.GetVideoFrame(1);
    switch (index) {
    case kToolFile:
        TrackMenu(BuildLocalMenu());
        return true;
    case kToolRotate:
        if (own != nullptr)
            own->RotateView();
        return true;
    case kToolPause:
        if (own != nullptr)
            own->SetPaused(-1);
        // Comes after the frame has changed its state, and also runs when there is no own frame.
        Tools().UpdatePauseImage();
        return true;
    case kToolCapture:
        if (own != nullptr)
            own->TakeSnapshot();
        return true;
    case kToolSaveCapture:
        if (remote != nullptr)
            remote->TakeSnapshot();
        return true;
    case kToolPen:
        TrackMenu(BuildDrawToolMenu());
        return true;
    case kToolErase:
        // Clears the drawings on both pictures, the own and the remote one.
        for (CDlgVideoFrame* frame : {own, remote})
            if (frame != nullptr)
                frame->ClearDrawing(true);
        return true;
    case kToolCameraRecord:
        m_window.m_recording.OnCameraRecordButton();
        return true;
    case kToolWindowRecord:
        m_window.m_recording.OnWindowRecordButton();
        return true;
    case kToolAutofocus:
        // Zeros stand for the configured size and rate. RestartCamera starts nothing during a
        // meeting or a camera recording, so the button has no such effect then.
        m_window.m_camera.RestartCamera(0, 0);
        return true;
    case kToolDeviceCheck:
        OnDeviceCheck();
        return true;
    default:
        return false;
    }
}

// ------------------------------------------------------------ dialogs

void CConfCommands::OnCameraSetting()
{
    CDlgSetCamera dialog(&m_window, nullptr, &m_window);
    // Any other way out of the dialog leaves the camera, zoom and layout alone.
    if (dialog.DoModal() != IDOK)
        return;
    m_window.m_camera.RestartCamera(0, 0);
    // Asked again after the dialog, because the configured camera may now be of another kind. The
    // limits have to be set before the zoom range is reset and the smallest zoom is sent to the
    // frame.
    if (CConfCamera::IsZedCamera()) {
        g_nZoomMin = 100;
        g_nZoomStep = 100;
        g_nZoomMax = 600;
    } else {
        g_nZoomMin = 120;
        g_nZoomStep = 50;
        g_nZoomMax = 500;
    }
    Tools().ResetZoomRange();
    CDlgVideoFrame* own = m_window.GetVideoFrame(0);
    // Posted, not sent, so the frame handles it from the message queue after the steps below. A
    // frame without a window is passed over.
    if (own != nullptr && own->m_hWnd != nullptr)
        own->PostMessage(WM_SET_ZOOM, static_cast<WPARAM>(g_nZoomMin), 0);
    Tools().UpdateToolButtons();
    m_window.ArrangeLayout(1, 1);
    m_window.CentreOnDesktop();
    ::SetFocus(m_window.m_hWnd);
}

// Gives up the own camera and user for the length of the check and hides the window, then puts
// everything back.
void CConfCommands::OnDeviceCheck()
{
    CDlgVideoFrame* own = m_window.GetVideoFrame(0);
    if (own != nullptr) {
        own->StopCamera();
        own->RemoveRemoteUser();
    }
    m_window.ShowWindow(SW_HIDE);
    // The wizard is another component's dialog, run modally without an
    // owner: a close that comes meanwhile cancels it, and the window stays
    // until this has returned (CBrivantDlg::OnClose).
    const HWND window = m_window.m_hWnd;
    {
        // The inner block ends the loop object's life as soon as the check returns, before the
        // window is tested and used again.
        CDlgConfceEx::COtherComponentsLoop loop(m_window);
        RunDeviceCheck(0);
    }
    // Messages ran during the check, so the window may be gone. The handle was copied beforehand,
    // which lets this test work without touching the window object.
    if (!::IsWindow(window))
        return;
    if (own != nullptr) {
        // Starts the frame's camera directly at the configured values, without the meeting and
        // recording test of RestartCamera.
        own->StartLocalCamera(0, 0);
        own->AddRemoteUser(g_strConfUserId, TRUE);
    }
    Tools().UpdateToolButtons();
    m_window.ArrangeLayout(1, 1);
    // Shown only after the buttons and the layout are up to date, so the old arrangement does not
    // appear first.
    m_window.ShowWindow(SW_SHOW);
    m_window.CentreOnDesktop();
}
