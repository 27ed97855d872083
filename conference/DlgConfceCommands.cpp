// The conference window's commands: the tool buttons' actions that are not
// the layout's, the menu of resource 133 and its commands, the camera and
// device dialogs, and the media callbacks for whiteboard records and the
// remote video's size and rotation. The recordings are CConfRecording's.
#include "conference/DlgConfceEx.h"

#include <windows.h>
#include <commctrl.h>

#include "classlib/window/MessageBox.h"
#include "conference/DlgSetCamera.h"
#include "conference/DlgSetConfig.h"
#include "foundation/AppGlobals.h"
#include "foundation/ConfigStore.h"
#include "foundation/DeviceCheck.h"
#include "foundation/DrawingState.h"
#include "foundation/LoadResString.h"
#include "foundation/LoggerBinding.h"
#include "foundation/OptionTables.h"
#include "media/bindings/MngrAudioLib.h"
#include "media/bindings/MngrVideoLib.h"
#include "media/bindings/ModuleStarter.h"
#include "media/proxy/RelayPacket.h"
#include "media/proxy/RuvoProxy.h"
#include "media/video/RuvoVideo.h"
#include "resources/resource.h"
#include "view/DlgSetPen.h"
#include "view/DlgVideo.h"
#include "view/DlgVideoFrame.h"
#include "view/DrawPacket.h"

namespace {

// The drawing tool each menu command selects.
struct DrawCommand
{
    UINT command;
    int drawType;
};
// Read in both directions: DrawTypeOfCommand turns a menu choice into a tool, and
// BuildDrawToolMenu ticks the entry of the current tool. A new tool needs its row here for both to
// work. ID_DRAW_NONE has no row, as OnMenuCommand handles it separately.
const DrawCommand kDrawCommands[] = {
    {ID_DRAW_PEN, DRAW_PEN},           {ID_DRAW_RECT, DRAW_RECT},
    {ID_DRAW_RECT_FILL, DRAW_RECT_FILL}, {ID_DRAW_ELLIPSE, DRAW_ELLIPSE},
    {ID_DRAW_ELLIPSE_FILL, DRAW_ELLIPSE_FILL}, {ID_DRAW_TRIANGLE1, DRAW_TRIANGLE1},
    {ID_DRAW_TRIANGLE2, DRAW_TRIANGLE2}, {ID_DRAW_TRIANGLE3, DRAW_TRIANGLE3},
    {ID_DRAW_TRIANGLE4, DRAW_TRIANGLE4}, {ID_DRAW_LINE, DRAW_LINE},
    {ID_DRAW_ARROW, DRAW_ARROW},
};

// Returns -1 for a command that selects no tool. OnMenuCommand takes any value from 0 up as a
// tool, so the draw types in the table must not be negative.
int DrawTypeOfCommand(UINT command)
{
    for (const DrawCommand& entry : kDrawCommands)
        if (entry.command == command)
            return entry.drawType;
    return -1;
}

// The login item's text by the login state.
UINT LoginItemText(LoginState loginState)
{
    // Any state other than logged out or logged in gets the text for leaving the conference.
    return loginState == LoginState::LoggedOut  ? IDS_MENU_LOGIN
           : loginState == LoginState::LoggedIn ? IDS_MENU_LOGOUT
                                                : IDS_MENU_EXIT_CONFERENCE;
}

}  // namespace

// ------------------------------------------------------------ menus

HMENU CDlgConfceEx::BuildLocalMenu() const
{
    HMENU menu = ::LoadMenuW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_CONFCE_MENU));
    if (menu == nullptr)
        return nullptr;
    // The popup is taken out of its parent before the parent is destroyed, because DestroyMenu
    // also destroys the submenus still attached. The caller then owns the popup; TrackMenu
    // destroys it after use.
    HMENU popup = ::GetSubMenu(menu, 0);
    ::RemoveMenu(menu, 0, MF_BYPOSITION);
    ::DestroyMenu(menu);

    ::ModifyMenuW(popup, ID_LOCAL_LOGIN, MF_BYCOMMAND | MF_STRING, ID_LOCAL_LOGIN,
                  LoadResString(LoginItemText(g_nLoginState)));
    // Exactly one of the two items is greyed: the device check while a login is in effect, the
    // user list while logged out.
    if (g_nLoginState != LoginState::LoggedOut)
        ::EnableMenuItem(popup, ID_LOCAL_DEVICE_CHECK, MF_BYCOMMAND | MF_GRAYED);
    else
        ::EnableMenuItem(popup, ID_LOCAL_USER_LIST, MF_BYCOMMAND | MF_GRAYED);
    // The camera decides only about logging in, and only in the custom interface. Once logged in,
    // the same item logs out or leaves the conference and stays available whatever the camera.
    if (g_nLoginState == LoginState::LoggedOut && g_nUiType == UiType::Custom)
        ::EnableMenuItem(popup, ID_LOCAL_LOGIN, MF_BYCOMMAND | (LoginAllowedByCamera() ? MF_ENABLED : MF_GRAYED));
    return popup;
}

// Decides by the configured camera's device name, compared whole and without regard to case. Two
// models are refused outright and a third is accepted unless g_bCustomFlag is set. A camera that
// IsZedCamera recognises needs login_login_method to be 1, and any other camera is refused. The
// order matters, since a name matched earlier never reaches the later tests.
bool CDlgConfceEx::LoginAllowedByCamera() const
{
    wchar_t name[256] = {};
    g_mngrVideoLib.GetName(g_pAppConfig->GetCameraConfig()->device, name);
    if (lstrcmpiW(name, L"Vistelle VT-150") == 0 || lstrcmpiW(name, L"Vistelle VT-300") == 0)
        return false;
    if (lstrcmpiW(name, L"Vistelle VT-700") == 0)
        return !g_bCustomFlag;
    if (CConfCamera::IsZedCamera())
        return g_pAppConfig->GetProductConfig()->login_login_method == 1;
    return false;
}

void CDlgConfceEx::ReleaseCursorClip()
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
    RECT screen = {0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
    // The right edge of a clip rectangle is exclusive. On a screen 1920 wide, a pointer at x 500
    // gets a clip of 0 to 1919, which leaves out the last column; a pointer at x 1919 gets 1 to
    // 1920, which leaves out the first. Either way the clip is smaller than the screen and still
    // contains the pointer.
    if (pointer.x < screen.right - 1)
        --screen.right;
    else
        ++screen.left;
    ::ClipCursor(&screen);
    ::ClipCursor(nullptr);
}

HMENU CDlgConfceEx::BuildDrawToolMenu() const
{
    HMENU menu = ::LoadMenuW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_CONFCE_MENU));
    if (menu == nullptr)
        return nullptr;
    // The position of the drawing menu within the resource depends on the interface type, so
    // reordering the popups there means changing this line, and the 0 in BuildLocalMenu with it.
    const int position = g_nUiType == UiType::Custom ? 2 : 1;
    HMENU popup = ::GetSubMenu(menu, position);
    ::RemoveMenu(menu, position, MF_BYPOSITION);
    ::DestroyMenu(menu);

    // Every entry is set or cleared, so the ticks do not depend on what the resource holds. When
    // the current type is not in the table, no entry is ticked.
    for (const DrawCommand& entry : kDrawCommands)
        ::CheckMenuItem(popup, entry.command,
                        MF_BYCOMMAND | (entry.drawType == g_drawingState.drawType ? MF_CHECKED : MF_UNCHECKED));
    return popup;
}

// Takes ownership of the popup, and accepts null from a builder that could not load the resource.
// TrackPopupMenu returns only when the menu has closed, and the choice arrives at this window as a
// WM_COMMAND that carries just the id, so the menu can be destroyed straight away.
void CDlgConfceEx::TrackMenu(HMENU popup)
{
    if (popup == nullptr)
        return;
    POINT cursor = {};
    ::GetCursorPos(&cursor);
    ::TrackPopupMenu(popup, TPM_LEFTALIGN | TPM_RIGHTBUTTON, cursor.x, cursor.y, 0, m_hWnd, nullptr);
    ::DestroyMenu(popup);
    ReleaseCursorClip();
}

// Works as a toggle: choosing the tool that is already active switches drawing off. With DRAW_LINE
// active, DRAW_LINE gives DRAW_NONE and DRAW_RECT gives DRAW_RECT.
void CDlgConfceEx::SetDrawTool(int drawType)
{
    g_drawingState.drawType = g_drawingState.drawType == drawType ? DRAW_NONE : drawType;
}

// Returns whether the command was one of this window's. The drawing tools are looked up in the
// table first, so the switch lists only the remaining commands.
bool CDlgConfceEx::OnMenuCommand(UINT id)
{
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
        CDlgSetConfig dialog(this, this);
        dialog.DoModal();
        return true;
    }
    case ID_LOCAL_EXIT:
        LeaveProgram();
        return true;
    case ID_DRAW_PEN_SETUP: {
        CDlgSetPen dialog(this);
        dialog.DoModal();
        return true;
    }
    case ID_LOCAL_LOGIN:
        OnLoginButton();
        return true;
    case ID_LOCAL_DEVICE_CHECK:
        OnDeviceCheck();
        return true;
    case ID_LOCAL_USER_LIST:
        ShowUserListAgain();
        return true;
    case ID_DRAW_NONE:
        // Sets the state directly instead of toggling, so choosing it twice still leaves drawing
        // off.
        g_drawingState.drawType = DRAW_NONE;
        return true;
    default:
        return false;
    }
}

// ------------------------------------------------------------ tool buttons

bool CDlgConfceEx::OnFrameToolButton(int index)
{
    CDlgVideoFrame* own = m_videoFrame[0];
    switch (index) {
    case 0:
        TrackMenu(BuildLocalMenu());
        return true;
    case 1:
        if (own != nullptr)
            own->RotateView();
        return true;
    case 2:
        if (own != nullptr)
            own->SetPaused(-1);
        UpdatePauseImage();
        return true;
    case 3:
        if (own != nullptr)
            own->TakeSnapshot();
        return true;
    case 4:
        if (m_videoFrame[1] != nullptr)
            m_videoFrame[1]->TakeSnapshot();
        return true;
    case 5:
        TrackMenu(BuildDrawToolMenu());
        return true;
    case 6:
        for (CDlgVideoFrame* frame : m_videoFrame)
            if (frame != nullptr)
                frame->ClearDrawing(true);
        return true;
    case 7:
        m_recording.OnCameraRecordButton();
        return true;
    case 8:
        m_recording.OnWindowRecordButton();
        return true;
    case 9:
        m_camera.RestartCamera(0, 0);
        return true;
    case 12:
        OnDeviceCheck();
        return true;
    default:
        return false;
    }
}

// ------------------------------------------------------------ dialogs

void CDlgConfceEx::OnCameraSetting()
{
    CDlgSetCamera dialog(this, nullptr, this);
    if (dialog.DoModal() != IDOK)
        return;
    // The restart comes before the zoom limits are chosen, and those depend on which kind of
    // camera is configured after the dialog was accepted. Cancelling leaves camera, zoom and
    // layout untouched.
    m_camera.RestartCamera(0, 0);
    if (CConfCamera::IsZedCamera()) {
        g_nZoomMin = 100;
        g_nZoomStep = 100;
        g_nZoomMax = 600;
    } else {
        g_nZoomMin = 120;
        g_nZoomStep = 50;
        g_nZoomMax = 500;
    }
    // The slider's range ends 10 above the largest zoom: 100 to 610 in the first case, 120 to 510
    // in the second. Setting the range does not repaint; the position set after it does. Zoom
    // starts again at the minimum, and the frame is told by a posted message so that it follows.
    if (m_zoomSlider != nullptr) {
        ::SendMessageW(m_zoomSlider, TBM_SETRANGE, FALSE, MAKELPARAM(g_nZoomMin, g_nZoomMax + 10));
        ::SendMessageW(m_zoomSlider, TBM_SETPOS, TRUE, g_nZoomMin);
    }
    if (m_videoFrame[0] != nullptr && m_videoFrame[0]->m_hWnd != nullptr)
        m_videoFrame[0]->PostMessage(WM_SET_ZOOM, static_cast<WPARAM>(g_nZoomMin), 0);
    UpdateToolButtons();
    ArrangeLayout(1, 1);
    CentreOnDesktop();
    ::SetFocus(m_hWnd);
}

void CDlgConfceEx::OnDeviceCheck()
{
    CDlgVideoFrame* own = m_videoFrame[0];
    // The frame gives up its camera and user before the check runs and gets both back afterwards,
    // in the same order. The window stays hidden until the layout has been redone, so the
    // rearranging is not seen.
    if (own != nullptr) {
        own->StopCamera();
        own->RemoveRemoteUser();
    }
    ShowWindow(SW_HIDE);
    RunDeviceCheck(0);
    if (own != nullptr) {
        own->StartLocalCamera(0, 0);
        own->AddRemoteUser(g_strConfUserId, TRUE);
    }
    UpdateToolButtons();
    ArrangeLayout(1, 1);
    ShowWindow(SW_SHOW);
    CentreOnDesktop();
}

// ------------------------------------------------------------ media callbacks

void CDlgConfceEx::RegisterRelayAndVideoCallbacks()
{
    // The callbacks are static and receive no object, so they find the window through g_pConfceDlg
    // or g_hConfceWnd.
    GetModuleStarter().ProxySetCallback(dfUPROXY_CH_DRAW, reinterpret_cast<void*>(&CDlgConfceEx::OnDrawPacket));
    GetModuleStarter().ProxySetCallback(dfUPROXY_CB_STREAM_BROKEN,
                                        reinterpret_cast<void*>(&CDlgConfceEx::OnRelayStreamBroken));
    g_mngrVideoLib.SetCallbackRemoteResolution(reinterpret_cast<void*>(&CDlgConfceEx::OnRemoteResolution));
}

// The window may be torn down after this, as no callback can still be using it. Because of that
// wait, a callback must not itself wait for the thread that calls this, or neither would go on.
void CDlgConfceEx::UnregisterRelayAndVideoCallbacks()
{
    // Each returns once a callback that runs has returned.
    GetModuleStarter().ProxySetCallback(dfUPROXY_CH_DRAW, nullptr);
    GetModuleStarter().ProxySetCallback(dfUPROXY_CB_STREAM_BROKEN, nullptr);
    g_mngrVideoLib.SetCallbackRemoteResolution(nullptr);
}

int __stdcall CDlgConfceEx::OnRelayStreamBroken(const char*, const void*, unsigned short)
{
    // The relay's receive thread: the window ends the meeting on its own.
    if (HWND window = g_hConfceWnd)
        ::PostMessageW(window, WM_RELAY_STREAM_BROKEN, 0, 0);
    return 1;
}

int __stdcall CDlgConfceEx::OnDrawPacket(const char* senderId, const void* packet, unsigned short length)
{
    wchar_t sender[50] = {};
    // At most 49 units are written, so the last of the 50 stays zero and the id is always
    // terminated.
    if (senderId != nullptr)
        ::MultiByteToWideChar(CP_ACP, 0, senderId, -1, sender, 49);
    LogWriteln(0, L"그리기 데이터가 수신 => ID : %s, 사이즈 : %d", sender, static_cast<int>(length));
    CDlgConfceEx* window = g_pConfceDlg;
    // The length is checked against the record header before the header's bytes are read below.
    if (window == nullptr || packet == nullptr || length < DRAW_RECORD_HEADER)
        return 1;
    // Only the participant shown in frame 1 draws here: a record of anyone
    // else in the relay room is dropped.
    CDlgVideoFrame* peerFrame = window->GetVideoFrame(1);
    CDlgVideo* peerPane = peerFrame != nullptr ? peerFrame->GetPane() : nullptr;
    if (peerPane == nullptr || !peerPane->IsShowingParticipant(sender)) {
        LogWriteln(0, L"CDlgConfceEx::OnDrawPacket : record of %s dropped, not the participant of frame 1", sender);
        return 1;
    }
    const unsigned char* bytes = static_cast<const unsigned char*>(packet);
    // The pane number is a 16-bit value with the low byte first: bytes 01 00 give 1.
    const int senderPane = bytes[2] | (bytes[3] << 8);
    // The two sides see the frames mirrored. What the sender drew on pane 0, their own picture,
    // belongs on frame 1 here; any other pane number means this user's picture, frame 0.
    CDlgVideoFrame* target = window->GetVideoFrame(senderPane != 0 ? 0 : 1);
    if (target != nullptr && target->GetPane() != nullptr)
        target->GetPane()->OnDrawData(packet, length);
    return 1;
}

// Hands the values over by posting, so layout and rotation are changed by the window's own thread
// and the video library is not held up. Size and rotation travel as two messages because one has
// room for just two values.
void __stdcall CDlgConfceEx::OnRemoteResolution(int width, int height, int rotation)
{
    CDlgConfceEx* window = g_pConfceDlg;
    HWND target = window != nullptr ? window->m_hWnd : nullptr;
    if (target == nullptr)
        return;
    ::PostMessageW(target, WM_REMOTE_RESOLUTION, static_cast<WPARAM>(width), static_cast<LPARAM>(height));
    ::PostMessageW(target, WM_REMOTE_ROTATION, static_cast<WPARAM>(rotation), 0);
}

LRESULT CDlgConfceEx::OnRemoteResolutionMessage(int width, int height)
{
    // A repeated report of the same size does nothing; only a real change, say from 640 by 480 to
    // 480 by 640, is stored and rearranges the window.
    if (width != m_remoteSize.cx || height != m_remoteSize.cy) {
        m_remoteSize = CSize(width, height);
        ArrangeLayout(0, 1);
    }
    return 1;
}

LRESULT CDlgConfceEx::OnRemoteRotationMessage(int rotation)
{
    // The frame or its pane may be missing by the time the posted message arrives; the rotation is
    // then dropped.
    if (m_videoFrame[1] != nullptr && m_videoFrame[1]->GetPane() != nullptr)
        m_videoFrame[1]->GetPane()->SetRotation(rotation);
    return 1;
}
