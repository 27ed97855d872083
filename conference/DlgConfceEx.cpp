/*
 * Builds the conference window, routes its messages and lays out its children by UI type and login
 * state. A message reaches OnMessage, which offers it to the meeting first, then to its own
 * switch, and passes what is left to the skin. For the layout, LayoutState takes a snapshot of the
 * window, the conflayout functions turn it into sizes and rectangles, and ArrangeLayout applies
 * them. CHost and CMediaSite are thin adapters through which the camera view, the camera and the
 * recordings call back. At the end LeaveServer must come before the media libraries stop, and
 * those before the frames are freed.
 */
#include "conference/DlgConfceEx.h"

#include <windows.h>
#include <commctrl.h>
#include <mmsystem.h>
#include <wininet.h>

#include "classlib/window/MessageBox.h"
#include "conference/DlgChat.h"
#include "conference/ConfCommands.h"
#include "conference/DlgMenuBar.h"
#include "conference/DlgUserList.h"
#include "conference/MngrConfUserList.h"
#include "conference/MngrConfce.h"
#include "conference/MngrCtrlPacket.h"
#include "conference/MngrLoggedInUserList.h"
#include "conference/MngrServer.h"
#include "conference/ServerProtocol.h"
#include "foundation/AppGlobals.h"
#include "foundation/AppUtils.h"
#include "foundation/ConfigStore.h"
#include "foundation/DlgWait.h"
#include "foundation/LoadResString.h"
#include "foundation/LoggerBinding.h"
#include "foundation/OptionTables.h"
#include "foundation/PathUtils.h"
#include "interfaces/ruvoserver.h"
#include "media/bindings/MngrAudioLib.h"
#include "media/bindings/MngrVideoLib.h"
#include "media/bindings/ModuleStarter.h"
#include "media/proxy/RuvoProxy.h"
#include "media/video/RuvoVideo.h"
#include "resources/resource.h"
#include "view/ConferenceHost.h"
#include "view/DlgVideo.h"
#include "view/DlgVideoFrame.h"
#include "view/RecordUtils.h"

using namespace conflayout;

// Null means there is no window: both frame callbacks below then drop the picture.
CDlgConfceEx* g_pConfceDlg = nullptr;

namespace {


// The video library's frames, on its threads.
void __stdcall OnLocalVideoFrame(const wchar_t*, BITMAPINFOHEADER* header, BYTE* bits)
{
    // The global is read once, so the null test and the uses after it see the same value.
    CDlgConfceEx* window = g_pConfceDlg;
    if (window == nullptr)
        return;
    // Index 0 is the own camera's frame. It is null when OnCreate could not create it, and the
    // picture is then dropped.
    CDlgVideoFrame* frame = window->GetVideoFrame(0);
    if (frame != nullptr && frame->GetPane() != nullptr)
        frame->GetPane()->DrawFrame(header, bits);
}

void __stdcall OnRemoteVideoFrame(const wchar_t* userId, BITMAPINFOHEADER* header, BYTE* bits)
{
    CDlgConfceEx* window = g_pConfceDlg;
    if (window == nullptr)
        return;
    // The pane that shows the sender draws it; which user a pane shows is
    // read under the pane lock, which the UI thread holds while it changes.
    for (int i = 0; i < 2; ++i) {
        CDlgVideoFrame* frame = window->GetVideoFrame(i);
        // True means this pane shows the sender and has drawn the picture, which ends the search.
        // A sender that neither pane shows falls out of the loop and its picture is dropped.
        if (frame != nullptr && frame->GetPane() != nullptr && frame->GetPane()->DrawFrameOf(userId, header, bits))
            return;
    }
}

}  // namespace

// What the camera view asks of this window.
class CDlgConfceEx::CHost : public CConferenceHost
{
public:
    // Keeps a bare pointer to the window, which owns this object: OnCreate makes it, OnDestroy
    // unregisters it and the window's destructor deletes it.
    explicit CHost(CDlgConfceEx* window) : m_window(window) {}
    CWnd* GetWindow() override { return m_window; }
    BOOL IsCameraRecording() override { return m_window->m_recording.IsCameraRecording() ? TRUE : FALSE; }
    BOOL IsWindowRecording() override { return m_window->m_recording.IsWindowRecording() ? TRUE : FALSE; }
    void SetZoomPos(int position) override { m_window->m_toolButtons.SetZoomPos(position); }
    void HideWindows() override { m_window->m_userListPlace.HideWindows(); }
    void RestoreWindows() override { m_window->m_userListPlace.RestoreWindows(); }
    void ArrangeLayout(int resizeToCamera, int resizeToRemote) override
    {
        m_window->ArrangeLayout(resizeToCamera, resizeToRemote);
    }
    void SetUserListTopmost(BOOL on) override { m_window->m_userListPlace.SetUserListTopmost(on); }
    BOOL IsInRoom() override { return g_mngrConfce.IsInRoom() ? TRUE : FALSE; }
    BOOL FindParticipant(const wchar_t* userId, CRoomParticipant* participant) override
    {
        return g_mngrConfUserList.FindParticipant(userId, participant);
    }
    CStringW GetDisplayName() override { return g_strConfUserName; }
    CStringW GetPublicIp() override { return g_strPublicIp; }

private:
    CDlgConfceEx* m_window;
};

// What the own camera and the recordings ask of this window.
class CDlgConfceEx::CMediaSite : public CRecordingSite
{
public:
    // Runs inside the window's own constructor, before m_camera and m_recording exist, so it may
    // only store the reference and must not call through it.
    explicit CMediaSite(CDlgConfceEx& window) : m_window(window) {}
    CDlgVideoFrame* VideoFrame(int index) override { return m_window.GetVideoFrame(index); }
    void ArrangeLayout(int resizeToCamera, int resizeToRemote) override
    {
        m_window.ArrangeLayout(resizeToCamera, resizeToRemote);
    }
    void CentreOnDesktop() override { m_window.CentreOnDesktop(); }
    // The leading :: picks the free function; without it the name would find this method, which
    // would call itself without end.
    void PumpMessages(int times, unsigned long pauseMs) override { ::PumpMessages(times, pauseMs); }
    bool MeetingStillStarting(const wchar_t* step) override { return m_window.m_meeting.MeetingStillStarting(step); }
    CWnd& Window() override { return m_window; }
    void SetStatusText(const wchar_t* text) override { m_window.SetStatusText(text); }
    void UpdateToolButtons() override { m_window.m_toolButtons.UpdateToolButtons(); }
    void EnableButton(int index, bool enabled) override { m_window.m_toolButtons.EnableButton(index, enabled); }
    void UpdateCameraRecordImage() override { m_window.m_toolButtons.UpdateCameraRecordImage(); }
    void UpdateWindowRecordImage() override { m_window.m_toolButtons.UpdateWindowRecordImage(); }
    void SetZoomPos(int position) override { m_window.m_toolButtons.SetZoomPos(position); }

private:
    CDlgConfceEx& m_window;
};

// Members are built in the order the class declares them, whatever the order here. m_mediaSite
// must stay declared before m_camera, and m_camera before m_recording, because each is handed to
// the next; destruction then runs the other way round, so neither loses what it refers to. The
// remote size of 1280 by 720 holds until another is set, and ArrangeLayout returns to it after a
// meeting.
CDlgConfceEx::CDlgConfceEx(CWnd* parent)
    : CDlgSkin(IDD_DLGCONFCEEX, parent),
      m_layoutMode(1),
      m_statusRect(470, 11, 540, 31),
      m_savedClientRect(0, 0, 0, 0),
      m_activeDialog(nullptr),
      m_remoteSize(1280, 720),
      m_conferenceAvailable(1),
      m_meeting(*this),
      m_userListPlace(*this, *this),
      m_loginView(*this, m_userListPlace),
      m_toolButtons(*this),
      m_mediaSite(new CMediaSite(*this)),
      m_camera(*m_mediaSite),
      m_recording(*m_mediaSite, m_camera),
      m_host(nullptr),
      m_codeRuns(0),
      m_otherLoops(0),
      m_closeWhenDone(nullptr),
      m_leftServer(false)
{
}

CDlgConfceEx::~CDlgConfceEx()
{
    // Deleted here and not in OnDestroy, which only unregisters it. It is still null when OnCreate
    // failed before making it, which delete accepts.
    delete m_host;
}

BOOL CDlgConfceEx::CreateWindowFor(CWnd* mainDialog)
{
    return Create(IDD_DLGCONFCEEX, mainDialog);
}

CStringW CDlgConfceEx::ImagePath(UINT stringId) const
{
    // Joined as they are, with no separator added: the pieces must bring their own backslashes.
    return GetModuleFolderText() + g_strSkinFolder + LoadResString(stringId);
}

// ------------------------------------------------------------ creation

int CDlgConfceEx::OnCreate()
{
    // Steps of 100 from 100 to 600 give six zoom positions. For other cameras the globals stay as
    // they are.
    if (CConfCamera::IsZedCamera()) {
        g_nZoomMin = 100;
        g_nZoomStep = 100;
        g_nZoomMax = 600;
    }
    // Must be settled before CreateButtons, which is told whether the conference is available;
    // LayoutState passes the same flag on to the layout.
    if (g_pAppConfig->GetProductConfig()->login_login_method == 0)
        m_conferenceAvailable = 0;

    SkinPieces pieces;
    // A UI type without skin pieces ends the creation here, before anything has been built.
    if (!MainSkinPieces(static_cast<int>(g_nUiType), pieces))
        return -1;

    if (!m_toolButtons.CreateToolBar())
        return -1;
    SetResizable(TRUE);
    for (int i = 0; i < 8; ++i)
        m_bitmapMap.SetRect(i, pieces.piece[i].left, pieces.piece[i].top, pieces.piece[i].right,
                            pieces.piece[i].bottom);
    SetBackgroundImage(ImagePath(IDS_SKIN_MAIN), SkinFrame,
                       g_nUiType == UiType::Custom ? RGB(53, 53, 63) : RGB(0, 0, 0));

    if (!m_toolButtons.CreateButtons(m_conferenceAvailable != 0)) {
        ShowMessageBox(m_hWnd, LoadResString(IDS_SKIN_LOAD_FAILED), g_strAppTitle, MB_OK | MB_ICONERROR);
        // Without its buttons the window is of no use, so the whole program is told to close. The
        // message is posted, so the main window handles it from the message loop and not in the
        // middle of this WM_CREATE.
        if (HWND mainWindow = g_hMainDlgWnd)
            ::PostMessageW(mainWindow, WM_CLOSE, 0, 0);
        return -1;
    }

    // Registered before the frames are made, so the host is in place when the first of them is
    // created.
    m_host = new CHost(this);
    SetConferenceHost(m_host);
    for (int i = 0; i < 2; ++i) {
        m_videoFrame[i].Reset(new CDlgVideoFrame(i, this));
        // A frame that cannot be created is dropped and the window opens without it, which is why
        // users of m_videoFrame test for null. A created frame starts hidden and appears when
        // ArrangeLayout places it.
        if (!m_videoFrame[i]->CreateFrame()) {
            m_videoFrame[i].Reset();
            continue;
        }
        m_videoFrame[i]->ShowWindow(SW_HIDE);
    }
    // Whatever lies over the tool bar covers it (in UI type 1 the frames and
    // the user list with its buttons do): it paints only where no other
    // child lies, under all of them.
    m_toolButtons.PutToolBarUnder();
    // A failure is only logged: the window still opens, but no WM_FOCUS_CAME_IN then raises the
    // drawings when the focus moves in.
    if (!m_focusWatch.Watch(m_hWnd, WM_FOCUS_CAME_IN))
        LogWriteln(0, L"CDlgConfceEx::OnCreate : SetWindowsHookExW failed (error %lu)", ::GetLastError());
    return 0;
}

BOOL CDlgConfceEx::OnInitDialog()
{
    CDlgSkin::OnInitDialog();
    // The window has an owner, and an owned window gets no taskbar button unless it carries this
    // style.
    ModifyStyleEx(0, WS_EX_APPWINDOW);
    CStringW title = LoadResString(IDS_MAIN_CAPTION);
    SetWindowText(title);

    // The media callbacks and the modules.
    g_mngrVideoLib.SetCallbakFunc(reinterpret_cast<void*>(&OnLocalVideoFrame), 1);
    // The second argument picks the stream: 1 the own camera, 0 the remote one. OnDestroy clears
    // the same two.
    g_mngrVideoLib.SetCallbakFunc(reinterpret_cast<void*>(&OnRemoteVideoFrame), 0);
    CMeeting::RegisterRelayAndVideoCallbacks();
    g_mngrVideoLib.SetDataSend(0);
    g_mngrAudioLib.SetSelfInfo(g_strConfUserId);
    g_mngrAudioLib.SetDataSend(0);
    if (!g_mngrVideoLib.Start())
        LogWriteln(0, L"CDlgConfceEx : the remote video could not be started");

    // Only a starting size: ArrangeLayout(1, 1) below replaces it outside a meeting with one
    // computed from the camera size.
    MoveWindow(0, 0, 800, 600);
    // The stored camera size is overwritten at each start, so an earlier value does not survive.
    // It must be set before ArrangeLayout, whose window size is worked out from it.
    CCameraConfig* camera = g_pAppConfig->GetCameraConfig();
    if (CConfCamera::IsQelCamera() || CConfCamera::IsZedCamera()) {
        camera->width = 1920;
        camera->height = 1080;
    } else {
        camera->width = 320;
        camera->height = 240;
    }
    g_pAppConfig->SaveUserSettings();

    m_toolButtons.UpdateToolButtons();
    m_toolButtons.UpdateCaptureImages();
    ArrangeLayout(1, 1);
    // Done while the window is not yet maximized, since CentreOnDesktop leaves a maximized one
    // alone; this is the place the window returns to when it is restored.
    CentreOnDesktop();

    // The own media start once the window is up (they cost a good part of a
    // second); with the login at start, after it, while its box waits.
    if (g_nUiType == UiType::SecondSkin) {
        m_userListPlace.ShowUserListWindow();
        SetTimer(kTimerLoginAtStart, 100);
    } else {
        if (g_nUiType == UiType::Custom) {
            m_userListPlace.ShowUserListWindow();
            if (!m_userListPlace.IsShown())
                m_userListPlace.SetShown(false);
        }
        PostMessage(WM_START_OWN_MEDIA);
    }
    m_toolButtons.EnableButton(kToolUserList, false);
    // Maximizing sends WM_SIZE, so OnSize lays the children out once more for the larger client
    // area.
    ShowWindow(SW_SHOWMAXIMIZED);
    return TRUE;
}

// The order counts. The server is left first, while the parts it needs still stand. Then the
// callbacks are taken away and the libraries stopped, because OnLocalVideoFrame and
// OnRemoteVideoFrame draw into the panes; only after that are the frames, the user list and the
// chat destroyed.
void CDlgConfceEx::OnDestroy()
{
    m_focusWatch.Stop();
    CDlgWait wait(nullptr, g_strAppTitle, LoadResString(IDS_PROGRAM_EXITING), nullptr, 0, 0);
    LeaveServer();
    g_mngrVideoLib.SetCallbakFunc(nullptr, 1);
    g_mngrVideoLib.SetCallbakFunc(nullptr, 0);
    CMeeting::UnregisterRelayAndVideoCallbacks();
    g_mngrAudioLib.Stop();
    g_mngrVideoLib.Stop();

    SetConferenceHost(nullptr);
    m_toolButtons.DestroyButtons();
    for (WindowOwner<CDlgVideoFrame>& frame : m_videoFrame)
        frame.Reset();
    m_userListPlace.DestroyUserList();
    m_loginView.DestroyChat();
    m_toolButtons.DestroyToolBar();
    wait.Close();
    LogWriteln(0, L"CDlgConfceEx : destroyed, disconnected from the server");
}

void CDlgConfceEx::LeaveServer()
{
    if (m_leftServer)
        return;
    // Set before the steps below, so a second call returns at once, even one that comes while they
    // are still running. OnDestroy can therefore call this again after the session's end has done
    // so.
    m_leftServer = true;
    m_recording.StopAtExit();
    // The peer is told while the connection still stands; after the logout and the disconnection
    // the reply could not go out.
    if (g_nLoginState == LoginState::InConference)
        m_meeting.SendReply(m_meeting.GetPeerId(), dfCTRL_REPLY_LEFT);
    if (g_nLoginState != LoginState::LoggedOut)
        m_loginView.Logout();
    // No server event may follow the window.
    RuvoServer_DisconnectFromServer();
    LogWriteln(0, L"CDlgConfceEx : recordings stopped, logged out, disconnected from the server");
}

void CDlgConfceEx::LeaveProgram()
{
    CStringW question = LoadResString(IDS_LEAVE_PROGRAM);
    if (ShowMessageBox(m_hWnd, question, g_strAppTitle, MB_YESNO | MB_TOPMOST | MB_ICONQUESTION) == IDNO)
        return;
    // This only asks: the window is not destroyed here. The WM_CLOSE is handled later from the
    // message loop, and without a main window a Yes has no effect.
    if (HWND mainWindow = g_hMainDlgWnd)
        ::PostMessageW(mainWindow, WM_CLOSE, 0, 0);
}

// ------------------------------------------------------------ the program's close

CDlgConfceEx::CCodeRuns::CCodeRuns(CDlgConfceEx* window) : m_window(window)
{
    // Counted, because handlers nest: a message handled inside another handler's dialog loop takes
    // the count from 1 to 2.
    if (m_window != nullptr)
        ++m_window->m_codeRuns;
}

CDlgConfceEx::CCodeRuns::~CCodeRuns()
{
    // The test also does the decrement, and a null window stops before it. From 2 the count falls
    // to 1 and code is still running, so nothing happens; from 1 it falls to 0, and the close goes
    // out if PutOffClose has noted one.
    if (m_window == nullptr || --m_window->m_codeRuns > 0 || m_window->m_closeWhenDone == nullptr)
        return;
    HWND mainWindow = m_window->m_closeWhenDone;
    // Cleared before posting, so one put-off close gives one WM_CLOSE and not another each time
    // the count returns to 0.
    m_window->m_closeWhenDone = nullptr;
    LogWriteln(0, L"CDlgConfceEx : the code that held the close has returned");
    ::PostMessageW(mainWindow, WM_CLOSE, 0, 0);
}

CDlgConfceEx::COtherComponentsLoop::COtherComponentsLoop(CDlgConfceEx& window) : m_window(window)
{
    ++m_window.m_otherLoops;
}

CDlgConfceEx::COtherComponentsLoop::~COtherComponentsLoop()
{
    --m_window.m_otherLoops;
}

bool CDlgConfceEx::PutOffClose(HWND mainWindow)
{
    if (m_codeRuns == 0)
        return false;
    // A repeated attempt to close overwrites the same field, so several of them still end in a
    // single WM_CLOSE.
    m_closeWhenDone = mainWindow;
    return true;
}

int CDlgConfceEx::EndOtherComponentsDialogs()
{
    // Such a component opens its dialogs without an owner: the thread's
    // unowned ones, but for the main window that owns this one.
    return m_otherLoops > 0 ? EndUnownedModalDialogs(::GetWindow(m_hWnd, GW_OWNER)) : 0;
}

void CDlgConfceEx::OnCancel()
{
    // Escape does nothing; the quit button leaves the program.
}

// ------------------------------------------------------------ messages

bool CDlgConfceEx::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    // Held for the whole message, on each way out of this function, so a close that arrives in a
    // dialog opened by a handler waits until that handler has returned.
    CCodeRuns running(this);
    // The meeting's own messages, such as WM_INVITATION, have no case below; what it takes ends
    // here.
    if (m_meeting.OnMessage(message, wParam, lParam, result))
        return true;
    switch (message) {
    case WM_CREATE:
        result = Default(message, wParam, lParam);
        // Runs only once the default handling has accepted the window. A -1 from OnCreate becomes
        // the message's result, which makes Windows give up the creation.
        if (result != -1)
            result = OnCreate();
        return true;
    case WM_DESTROY:
        OnDestroy();
        break;  // the skin's clean-up follows
    case WM_LAYOUT_MODE:
        if (g_nLoginState == LoginState::InConference) {
            m_layoutMode = static_cast<int>(lParam);
            ArrangeLayout(0, 1);
        }
        result = 1;
        return true;
    case WM_RUN_LOGIN_BUTTON:
        result = m_loginView.OnRunLoginButton();
        return true;
    case WM_START_OWN_MEDIA:
        m_camera.StartOwnMedia();
        result = 0;
        return true;
    case WM_TIMER:
        OnTimer(static_cast<UINT_PTR>(wParam));
        result = 0;
        return true;
    case WM_COMMAND:
        // The command object is made for this one message. IDOK and IDCANCEL count as handled even
        // when it declines them, so Enter and Escape do not go on to the skin.
        if (CConfCommands(*this).OnCommand(wParam, lParam) || LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            result = 0;
            return true;
        }
        break;
    case WM_NOTIFY:
        // The tool bar passes on its zoom slider's drawing.
        if (m_toolButtons.OnSliderNotify(lParam)) {
            result = 0;
            return true;
        }
        break;
    case WM_SIZING:
        CDlgSkin::OnMessage(message, wParam, lParam, result);
        // After the skin, so the minimum size has the last word on the rectangle. The result TRUE
        // tells Windows that the rectangle was handled.
        OnSizing(static_cast<UINT>(wParam), reinterpret_cast<RECT*>(lParam));
        result = TRUE;
        return true;
    case WM_SIZE:
        CDlgSkin::OnMessage(message, wParam, lParam, result);
        OnSize(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
        result = 0;
        return true;
    case WM_PAINT:
        OnPaint();
        result = 0;
        return true;
    case WM_LBUTTONDOWN:
        CDlgSkin::OnMessage(message, wParam, lParam, result);
        // A press on a free spot is passed on as one on the caption, so Windows starts its own
        // move loop and the window can be dragged without having a title bar.
        if (m_recording.WindowMayMove())
            ::PostMessageW(m_hWnd, WM_NCLBUTTONDOWN, HTCAPTION, lParam);
        result = 0;
        return true;
    case WM_LBUTTONDBLCLK:
        // Only the top strip acts as a title bar: a double click at y 38 switches between
        // maximized and restored, one at y 39 does nothing. During a recording the size stays as
        // it is.
        if (!m_recording.IsRecording() && static_cast<short>(HIWORD(lParam)) < 39)
            ShowWindow(::IsZoomed(m_hWnd) ? SW_RESTORE : SW_MAXIMIZE);
        result = 0;
        return true;
    case WM_MOVE:
        // The drawings are pop-ups and not children, so they do not move with the window and must
        // be put back over their pictures.
        for (const WindowOwner<CDlgVideoFrame>& frame : m_videoFrame)
            if (frame && frame->GetPane() != nullptr)
                frame->GetPane()->PositionOverlay();
        m_userListPlace.FollowWindow();
        break;
    case WM_ENABLE:
        // The state is passed on, so a modal dialog that disables this window disables the user
        // list and the frames too.
        if (CDlgUserList* list = m_userListPlace.GetUserList(); list != nullptr && list->m_hWnd != nullptr)
            list->EnableWindow(static_cast<BOOL>(wParam));
        for (const WindowOwner<CDlgVideoFrame>& frame : m_videoFrame)
            if (frame && frame->m_hWnd != nullptr)
                frame->EnableWindow(static_cast<BOOL>(wParam));
        break;
    case WM_SHOWWINDOW:
        m_userListPlace.OnWindowShown(wParam != 0);
        break;
    case WM_MOUSEWHEEL: {
        // A wheel turned over a picture while the focus is elsewhere in the
        // window (a button, the user list) zooms that picture.
        const POINT at = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        // The wheel message carries screen coordinates, so the point compares directly with
        // GetWindowRect. The casts to short keep the sign on a monitor left of or above the
        // primary one: 0xFF9C is -100, not 65436.
        for (const WindowOwner<CDlgVideoFrame>& frame : m_videoFrame) {
            RECT rect;
            if (frame && frame->m_hWnd != nullptr && ::IsWindowVisible(frame->m_hWnd) &&
                ::GetWindowRect(frame->m_hWnd, &rect) && ::PtInRect(&rect, at)) {
                // Only the sign of the turn counts: a delta of 120 and one of 360 both make a
                // single step.
                frame->ZoomStep(GET_WHEEL_DELTA_WPARAM(wParam) >= 0);
                result = 0;
                return true;
            }
        }
        break;
    }
    case WM_ACTIVATEAPP:
        // Left topmost, the list would stay above the windows of the application the user has
        // switched to.
        if (!wParam)
            m_userListPlace.SetUserListTopmost(FALSE);
        break;
    case WM_GETMINMAXINFO: {
        // Maximized, the window leaves the desktop's panels free (the work
        // area), as a window with a caption does. Without a caption it would
        // cover the whole screen, which Wine and the window manager treat as
        // a full-screen game: kept above the program's own dialogs, the
        // pointer clipped to it.
        MONITORINFO monitor = {};
        monitor.cbSize = sizeof(monitor);
        if (::GetMonitorInfoW(::MonitorFromWindow(m_hWnd, MONITOR_DEFAULTTONEAREST), &monitor)) {
            MINMAXINFO* info = reinterpret_cast<MINMAXINFO*>(lParam);
            // The position counts from the monitor's own corner, not the desktop's. On a 1920 by
            // 1080 monitor starting at x 1920 with a panel of 40 along its top, this gives
            // position 0, 40 and size 1920 by 1040.
            info->ptMaxPosition.x = monitor.rcWork.left - monitor.rcMonitor.left;
            info->ptMaxPosition.y = monitor.rcWork.top - monitor.rcMonitor.top;
            info->ptMaxSize.x = monitor.rcWork.right - monitor.rcWork.left;
            info->ptMaxSize.y = monitor.rcWork.bottom - monitor.rcWork.top;
        }
        break;
    }
    case WM_ACTIVATE:
        // A window manager raises the activated window over the drawings,
        // which are pop-ups of their own that it does not manage.
        if (LOWORD(wParam) != WA_INACTIVE)
            SetTimer(kTimerRaiseDrawings, kRaiseDrawingsDelayMs);
        // A window in front of this one, when it covers the screen (a dialog,
        // a box), gets the clicks, on its title bar too: once it is in front.
        else
            PostMessage(WM_RELEASE_CURSOR_CLIP);
        break;
    case WM_RELEASE_CURSOR_CLIP:
        // Asked again because the message was posted: if this window is back in front by now, the
        // clip stays.
        if (::GetForegroundWindow() != m_hWnd)
            CConfCommands::ReleaseCursorClip();
        result = 0;
        return true;
    case WM_FOCUS_CAME_IN:
        m_focusWatch.Taken();
        RaiseDrawings();
        result = 0;
        return true;
    }
    return CDlgSkin::OnMessage(message, wParam, lParam, result);
}

void CDlgConfceEx::OnTimer(UINT_PTR id)
{
    // The meeting gets each timer first; an id that neither it nor the switch knows is ignored.
    if (m_meeting.OnTimer(id))
        return;
    switch (id) {
    case kTimerRecordTime:
    case kTimerRecordButton:
        m_recording.OnTimer(id);
        break;
    case kTimerLoginAtStart:
        m_loginView.OnLoginAtStartTimer();
        break;
    case kTimerRaiseDrawings:
        // A window timer repeats until it is killed, and one raise per activation is enough.
        // Activating again within the delay restarts the same timer and does not add a second.
        KillTimer(kTimerRaiseDrawings);
        RaiseDrawings();
        break;
    }
}

void CDlgConfceEx::RaiseDrawings()
{
    // Not over a window that came in front meanwhile (a dialog).
    if (::GetForegroundWindow() != m_hWnd)
        return;
    for (const WindowOwner<CDlgVideoFrame>& frame : m_videoFrame)
        if (frame && frame->GetPane() != nullptr)
            frame->GetPane()->RaiseOverlay();
}

// ------------------------------------------------------------ login

// ------------------------------------------------------------ layout

LayoutInput CDlgConfceEx::LayoutState() const
{
    // Taken afresh for each computation and not kept, because ArrangeLayout changes the window's
    // size between working out that size and placing the children.
    LayoutInput in;
    in.uiType = static_cast<int>(g_nUiType);
    in.loginState = static_cast<int>(g_nLoginState);
    CRect client;
    GetClientRect(&client);
    in.client = Size{client.Width(), client.Height()};
    in.remote = Size{m_remoteSize.cx, m_remoteSize.cy};
    const CCameraConfig* camera = g_pAppConfig->GetCameraConfig();
    in.camera = Size{camera->width, camera->height};
    // The screen the window has: the work area, without the desktop's panels.
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof(monitor);
    if (m_hWnd != nullptr && ::GetMonitorInfoW(::MonitorFromWindow(m_hWnd, MONITOR_DEFAULTTONEAREST), &monitor))
        in.screen = Size{monitor.rcWork.right - monitor.rcWork.left, monitor.rcWork.bottom - monitor.rcWork.top};
    else
        in.screen = Size{::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
    in.maximized = m_hWnd != nullptr && ::IsZoomed(m_hWnd);
    in.layoutMode = m_layoutMode;
    in.toolBarShown = m_toolButtons.IsToolBarShown();
    in.toolBarTop = m_toolButtons.ToolBarTop();
    in.userListShown = m_userListPlace.IsShown();
    in.conferenceAvailable = m_conferenceAvailable != 0;
    return in;
}

void CDlgConfceEx::MoveChild(CWnd* child, const Rect& r)
{
    // A frame that could not be created comes in as null and is skipped, so callers need not test.
    // A child that is placed is also shown, which undoes an earlier SW_HIDE.
    if (child == nullptr || child->m_hWnd == nullptr)
        return;
    // Painted anew where it goes: the bits the system would carry over from
    // the old place may by then be a sibling's that moved or grew there
    // first (UI type 2's small picture showed white after a maximize).
    child->SetWindowPos(nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                        SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW | SWP_NOCOPYBITS);
}

void CDlgConfceEx::CentreOnDesktop()
{
    if (m_hWnd != nullptr && !::IsZoomed(m_hWnd))
        CenterWindow(::GetDesktopWindow());
}

// Each flag works in one state only: resizeToRemote in a meeting, resizeToCamera outside one. With
// 0, 0 the children are placed and the window keeps its size, which OnSize relies on: resizing the
// window sends WM_SIZE and so comes back here, and the inner call must not resize again.
void CDlgConfceEx::ArrangeLayout(int resizeToCamera, int resizeToRemote)
{
    if (m_hWnd == nullptr)
        return;
    if (g_nLoginState == LoginState::InConference) {
        // A filled rectangle marks that a meeting has been laid out; the other branch looks for
        // that mark to clean up once.
        if (m_savedClientRect.IsRectEmpty())
            GetClientRect(&m_savedClientRect);
        if (resizeToRemote) {
            const Size size = ConferenceWindowSize(LayoutState());
            SetWindowPos(nullptr, 0, 0, size.w, size.h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            // Grown where it was centred while smaller, it would reach past
            // the screen's bottom: the invited side's picture and buttons cut.
            m_userListPlace.KeepWithinWorkArea();
        }
        // The state is read again, since the SetWindowPos above may have changed the client area.
        const Children children = PlaceChildren(LayoutState());
        if (CDlgChat* chat = m_loginView.GetChat()) {
            if (children.chatShown)
                MoveChild(chat, children.chat);
            else
                chat->ShowWindow(SW_HIDE);
        }
        // In mode 1 frame 0, the own camera, is the small picture and frame 1 the large one; in
        // other modes they change places. The small one is moved first, then 1 - small gives the
        // other.
        const int small = m_layoutMode == 1 ? 0 : 1;
        MoveChild(m_videoFrame[small].Get(), children.frame[small]);
        if (small == 1 && m_videoFrame[1])
            m_videoFrame[1]->UpdatePreviewRect();
        MoveChild(m_videoFrame[1 - small].Get(), children.frame[1 - small]);
    } else {
        // The first layout after a meeting: the mark is cleared and the remote size goes back to
        // its default, so the next meeting does not start with the last participant's.
        if (!m_savedClientRect.IsRectEmpty()) {
            m_savedClientRect.SetRectEmpty();
            m_remoteSize = CSize(1280, 720);
        }
        CCameraConfig* camera = g_pAppConfig->GetCameraConfig();
        const Size raised = RaisedCamera(Size{camera->width, camera->height});
        // Saved only when the size really changes, because this runs at each WM_SIZE and would
        // otherwise write the settings throughout a resize.
        if (raised.w != camera->width || raised.h != camera->height) {
            camera->width = static_cast<unsigned short>(raised.w);
            camera->height = static_cast<unsigned short>(raised.h);
            g_pAppConfig->SaveUserSettings();
        }
        if (resizeToCamera) {
            const Size size = CameraWindowSize(LayoutState());
            CRect window;
            GetWindowRect(&window);
            MoveWindow(window.left, window.top, size.w, size.h);
            // The resize keeps the upper left corner, so the window is centred anew, except with
            // record method 2, which leaves it where it is.
            if (g_pAppConfig->GetProductConfig()->option_record_method != 2)
                CentreOnDesktop();
        }
        if (m_videoFrame[1])
            m_videoFrame[1]->ShowWindow(SW_HIDE);
        const Children children = PlaceChildren(LayoutState());
        MoveChild(m_videoFrame[0].Get(), children.frame[0]);
        if (m_videoFrame[0])
            m_videoFrame[0]->UpdatePreviewRect();
    }
    if (::IsZoomed(m_hWnd))
        m_toolButtons.PlaceCaptionButtons();
}

void CDlgConfceEx::SetStatusText(const wchar_t* text)
{
    // Null clears the text. Text and rectangle are kept even without a window, and OnPaint uses
    // them once there is one.
    m_statusText = text != nullptr ? text : L"";
    const RecordingKind kind = m_recording.Kind();
    const Rect old = {m_statusRect.left, m_statusRect.top, m_statusRect.right, m_statusRect.bottom};
    const Rect now = StatusRect(static_cast<int>(g_nUiType), static_cast<int>(g_nLoginState), kind, old);
    m_statusRect = CRect(now.left, now.top, now.right, now.bottom);
    if (m_hWnd == nullptr)
        return;
    // The smallest rectangle around the old and the new place, so text left at the old one is
    // erased too. With old 470 to 540 and new 400 to 520, the span from 400 to 540 is painted
    // again.
    RECT both = {old.left < now.left ? old.left : now.left, old.top < now.top ? old.top : now.top,
                 old.right > now.right ? old.right : now.right, old.bottom > now.bottom ? old.bottom : now.bottom};
    ::InvalidateRect(m_hWnd, &both, TRUE);
}

void CDlgConfceEx::OnPaint()
{
    PAINTSTRUCT paint;
    HDC dc = ::BeginPaint(m_hWnd, &paint);
    if (!m_statusText.IsEmpty()) {
        ::SetTextColor(dc, RGB(255, 0, 0));
        ::SetBkMode(dc, TRANSPARENT);
        // DrawTextW takes a writable rectangle, so it gets a copy and m_statusRect stays as
        // SetStatusText left it.
        RECT r = m_statusRect;
        ::DrawTextW(dc, m_statusText, -1, &r, DT_LEFT | DT_SINGLELINE);
    }
    ::EndPaint(m_hWnd, &paint);
}

void CDlgConfceEx::OnSizing(UINT edge, RECT* rect)
{
    if (rect == nullptr)
        return;
    // The window stays at least 640 wide, and the side being dragged gives way while the opposite
    // one stands still. With left 100 and right 600, dragging the right edge sets right to 740;
    // dragging the left edge sets left to -40.
    if (rect->right - rect->left < 640) {
        if (edge == WMSZ_RIGHT || edge == WMSZ_TOPRIGHT || edge == WMSZ_BOTTOM || edge == WMSZ_BOTTOMRIGHT)
            rect->right = rect->left + 640;
        else
            rect->left = rect->right - 640;
    }
    // The same for a height of 480: with top 100 and bottom 400, dragging the bottom edge gives
    // 580, dragging the top edge gives -80.
    if (rect->bottom - rect->top < 480) {
        if (edge == WMSZ_RIGHT || edge == WMSZ_BOTTOM || edge == WMSZ_BOTTOMLEFT || edge == WMSZ_BOTTOMRIGHT)
            rect->bottom = rect->top + 480;
        else
            rect->top = rect->bottom - 480;
    }
}

void CDlgConfceEx::OnSize(int cx, int)
{
    // The tool bar is sized first, because LayoutState reads its top and whether it is shown when
    // ArrangeLayout places the pictures.
    m_toolButtons.SizeToolBar(cx);
    ArrangeLayout(0, 0);
    m_toolButtons.PlaceCaptionButtons();
    m_userListPlace.FollowWindow();
}
