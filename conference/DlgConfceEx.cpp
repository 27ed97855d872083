#include "conference/DlgConfceEx.h"

#include <windows.h>
#include <commctrl.h>
#include <mmsystem.h>
#include <wininet.h>

#include "classlib/window/MessageBox.h"
#include "classlib/window/WinApp.h"
#include "conference/DlgChat.h"
#include "conference/DlgLogin.h"
#include "conference/DlgMenuBar.h"
#include "conference/DlgUserList.h"
#include "conference/LoginSequence.h"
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
#include "foundation/library/controlslib/BtnSkin.h"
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

CDlgConfceEx* g_pConfceDlg = nullptr;

namespace {

const int kButtonStates = 4;

void SetLoginState(LoginState state)
{
    g_nPrevLoginState = g_nLoginState;
    g_nLoginState = state;
    LogWriteln(0, L"CDlgConfceEx : login state %d", static_cast<int>(state));
}

// The video library's frames, on its threads.
void __stdcall OnLocalVideoFrame(const wchar_t*, BITMAPINFOHEADER* header, BYTE* bits)
{
    CDlgConfceEx* window = g_pConfceDlg;
    if (window == nullptr)
        return;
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
        if (frame != nullptr && frame->GetPane() != nullptr && frame->GetPane()->DrawFrameOf(userId, header, bits))
            return;
    }
}

}  // namespace

// What the camera view asks of this window.
class CDlgConfceEx::CHost : public CConferenceHost
{
public:
    explicit CHost(CDlgConfceEx* window) : m_window(window) {}
    CWnd* GetWindow() override { return m_window; }
    BOOL IsCameraRecording() override { return m_window->m_recording.IsCameraRecording() ? TRUE : FALSE; }
    BOOL IsWindowRecording() override { return m_window->m_recording.IsWindowRecording() ? TRUE : FALSE; }
    void SetZoomPos(int position) override { m_window->SetZoomPos(position); }
    void HideWindows() override { m_window->HideWindows(); }
    void RestoreWindows() override { m_window->RestoreWindows(); }
    void ArrangeLayout(int resizeToCamera, int resizeToRemote) override
    {
        m_window->ArrangeLayout(resizeToCamera, resizeToRemote);
    }
    void SetUserListTopmost(BOOL on) override { m_window->SetUserListTopmost(on); }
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
    explicit CMediaSite(CDlgConfceEx& window) : m_window(window) {}
    CDlgVideoFrame* VideoFrame(int index) override { return m_window.GetVideoFrame(index); }
    void ArrangeLayout(int resizeToCamera, int resizeToRemote) override
    {
        m_window.ArrangeLayout(resizeToCamera, resizeToRemote);
    }
    void CentreOnDesktop() override { m_window.CentreOnDesktop(); }
    void PumpMessages(int times, unsigned long pauseMs) override { m_window.PumpMessages(times, pauseMs); }
    bool MeetingStillStarting(const wchar_t* step) override { return m_window.MeetingStillStarting(step); }
    CWnd& Window() override { return m_window; }
    void SetStatusText(const wchar_t* text) override { m_window.SetStatusText(text); }
    void UpdateToolButtons() override { m_window.UpdateToolButtons(); }
    void EnableButton(int index, bool enabled) override { m_window.EnableButton(index, enabled); }
    void UpdateCameraRecordImage() override { m_window.UpdateCameraRecordImage(); }
    void UpdateWindowRecordImage() override { m_window.UpdateWindowRecordImage(); }
    void SetZoomPos(int position) override { m_window.SetZoomPos(position); }

private:
    CDlgConfceEx& m_window;
};

CDlgConfceEx::CDlgConfceEx(CWnd* parent)
    : CDlgSkin(IDD_DLGCONFCEEX, parent),
      m_inviteBusy(0),
      m_zoomPos(0),
      m_wasMaximized(0),
      m_zoomSlider(nullptr),
      m_userList(nullptr),
      m_chat(nullptr),
      m_inviteCancel(0),
      m_layoutMode(1),
      m_statusRect(470, 11, 540, 31),
      m_savedClientRect(0, 0, 0, 0),
      m_activeDialog(nullptr),
      m_remoteSize(1280, 720),
      m_inviteStartTick(0),
      m_inviteTimedOut(0),
      m_peerEnded(0),
      m_userListShown(0),
      m_userListShownBeforeHiding(false),
      m_userListUserPlace{0, 0, 0, 0},
      m_lossShown(false),
      m_conferenceAvailable(1),
      m_toolBarShown(1),
      m_toolBar(nullptr),
      m_toolBarTop(g_nUiType == UiType::Custom ? 42 : 33),
      m_toolBarHeight(g_nUiType == UiType::Custom ? 78 : 32),
      m_mediaSite(new CMediaSite(*this)),
      m_camera(*m_mediaSite),
      m_recording(*m_mediaSite, m_camera),
      m_host(nullptr)
{
    m_videoFrame[0] = m_videoFrame[1] = nullptr;
    for (CBtnSkin*& button : m_button)
        button = nullptr;
    g_mngrCtrlPacket.SetWindow(this);
}

CDlgConfceEx::~CDlgConfceEx()
{
    if (g_mngrCtrlPacket.GetWindow() == this)
        g_mngrCtrlPacket.SetWindow(nullptr);
    delete m_host;
}

BOOL CDlgConfceEx::CreateWindowFor(CWnd* mainDialog)
{
    return Create(IDD_DLGCONFCEEX, mainDialog);
}

CStringW CDlgConfceEx::ImagePath(UINT stringId) const
{
    return GetModuleFolderText() + g_strSkinFolder + LoadResString(stringId);
}

// ------------------------------------------------------------ creation

int CDlgConfceEx::OnCreate()
{
    if (CConfCamera::IsZedCamera()) {
        g_nZoomMin = 100;
        g_nZoomStep = 100;
        g_nZoomMax = 600;
    }
    m_toolBarTop = g_nUiType == UiType::Custom ? 42 : 33;
    m_toolBarHeight = g_nUiType == UiType::Custom ? 78 : 32;
    if (g_pAppConfig->GetProductConfig()->login_login_method == 0)
        m_conferenceAvailable = 0;

    SkinPieces pieces;
    if (!MainSkinPieces(static_cast<int>(g_nUiType), pieces))
        return -1;

    m_toolBar = new CDlgMenuBar(this);
    if (!m_toolBar->CreateBar()) {
        delete m_toolBar;
        m_toolBar = nullptr;
        return -1;
    }
    SetZoomSlider(m_toolBar->GetSlider());
    m_toolBar->ShowWindow(SW_SHOW);
    SetResizable(TRUE);
    for (int i = 0; i < 8; ++i)
        m_bitmapMap.SetRect(i, pieces.piece[i].left, pieces.piece[i].top, pieces.piece[i].right,
                            pieces.piece[i].bottom);
    SetBackgroundImage(ImagePath(IDS_SKIN_MAIN), SkinFrame,
                       g_nUiType == UiType::Custom ? RGB(53, 53, 63) : RGB(0, 0, 0));

    if (!CreateToolButtons()) {
        ShowMessageBox(m_hWnd, LoadResString(IDS_SKIN_LOAD_FAILED), g_strAppTitle, MB_OK | MB_ICONERROR);
        if (HWND mainWindow = g_hMainDlgWnd)
            ::PostMessageW(mainWindow, WM_CLOSE, 0, 0);
        return -1;
    }

    m_host = new CHost(this);
    SetConferenceHost(m_host);
    for (int i = 0; i < 2; ++i) {
        m_videoFrame[i] = new CDlgVideoFrame(i, this);
        if (!m_videoFrame[i]->CreateFrame()) {
            delete m_videoFrame[i];
            m_videoFrame[i] = nullptr;
            continue;
        }
        m_videoFrame[i]->ShowWindow(SW_HIDE);
    }
    // Whatever lies over the tool bar covers it (in UI type 1 the frames and
    // the user list with its buttons do): it paints only where no other
    // child lies, under all of them.
    m_toolBar->SetWindowPos(HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return 0;
}

bool CDlgConfceEx::CreateToolButtons()
{
    CStringW images[kToolButtonCount];
    for (int i = 0; i < kToolButtonCount; ++i)
        images[i] = ImagePath(static_cast<UINT>(ToolButton(i).imageString));
    for (int i = 0; i < kToolButtonCount; ++i) {
        if (!ToolButtonExists(static_cast<int>(g_nUiType), i, m_conferenceAvailable != 0))
            continue;
        const ToolButtonPlace& place = ToolButton(i);
        // In UI type 1 the device check button sits on the window below the
        // user list, where PlaceCaptionButtons puts it.
        const bool onToolBar = place.onToolBar && !(g_nUiType == UiType::SecondSkin && i == 12);
        CWnd* parent = onToolBar ? static_cast<CWnd*>(m_toolBar) : static_cast<CWnd*>(this);
        const POINT position = g_nUiType == UiType::Custom ? POINT{place.x2, place.y2} : POINT{place.x, place.y};
        CBtnSkin* button = new CBtnSkin;
        if (!button->CreateFromFile(WS_CHILD | WS_VISIBLE | WS_TABSTOP, position, images[i], kButtonStates, TRUE,
                                    IDC_CURSOR_HAND, parent, static_cast<UINT>(kFirstToolCommand + i))) {
            delete button;
            return false;
        }
        m_button[i] = button;
        const bool shown = g_nUiType == UiType::Custom ? place.shown2 : place.shown;
        button->ShowWindow(shown ? SW_SHOW : SW_HIDE);
    }
    return true;
}

BOOL CDlgConfceEx::OnInitDialog()
{
    CDlgSkin::OnInitDialog();
    ModifyStyleEx(0, WS_EX_APPWINDOW);
    CStringW title = LoadResString(IDS_MAIN_CAPTION);
    SetWindowText(title);

    // The media callbacks and the modules.
    g_mngrVideoLib.SetCallbakFunc(reinterpret_cast<void*>(&OnLocalVideoFrame), 1);
    g_mngrVideoLib.SetCallbakFunc(reinterpret_cast<void*>(&OnRemoteVideoFrame), 0);
    RegisterRelayAndVideoCallbacks();
    g_mngrVideoLib.SetDataSend(0);
    g_mngrAudioLib.SetSelfInfo(g_strConfUserId);
    g_mngrAudioLib.SetDataSend(0);
    if (!g_mngrVideoLib.Start())
        LogWriteln(0, L"CDlgConfceEx : the remote video could not be started");

    MoveWindow(0, 0, 800, 600);
    CCameraConfig* camera = g_pAppConfig->GetCameraConfig();
    if (CConfCamera::IsQelCamera() || CConfCamera::IsZedCamera()) {
        camera->width = 1920;
        camera->height = 1080;
    } else {
        camera->width = 320;
        camera->height = 240;
    }
    g_pAppConfig->SaveUserSettings();

    UpdateToolButtons();
    UpdateCaptureImages();
    ArrangeLayout(1, 1);
    CentreOnDesktop();

    // The own media start once the window is up (they cost a good part of a
    // second); with the login at start, after it, while its box waits.
    if (g_nUiType == UiType::SecondSkin) {
        ShowUserListWindow();
        SetTimer(kTimerLoginAtStart, 100);
    } else {
        if (g_nUiType == UiType::Custom) {
            ShowUserListWindow();
            if (!m_userListShown && m_userList != nullptr)
                m_userList->ShowWindow(SW_HIDE);
        }
        PostMessage(WM_START_OWN_MEDIA);
    }
    EnableButton(11, false);
    ShowWindow(SW_SHOWMAXIMIZED);
    return TRUE;
}

void CDlgConfceEx::OnDestroy()
{
    CDlgWait wait(nullptr, g_strAppTitle, LoadResString(IDS_PROGRAM_EXITING), nullptr, 0, 0);
    m_recording.StopAtExit();
    if (g_nLoginState == LoginState::InConference)
        SendReply(m_peerId, dfCTRL_REPLY_LEFT);
    if (g_nLoginState != LoginState::LoggedOut)
        Logout();
    // No server event may follow the window.
    RuvoServer_DisconnectFromServer();
    g_mngrVideoLib.SetCallbakFunc(nullptr, 1);
    g_mngrVideoLib.SetCallbakFunc(nullptr, 0);
    UnregisterRelayAndVideoCallbacks();
    g_mngrAudioLib.Stop();
    g_mngrVideoLib.Stop();

    SetConferenceHost(nullptr);
    for (CBtnSkin*& button : m_button) {
        if (button != nullptr) {
            button->DestroyWindow();
            delete button;
            button = nullptr;
        }
    }
    for (CDlgVideoFrame*& frame : m_videoFrame) {
        if (frame != nullptr) {
            frame->DestroyWindow();
            delete frame;
            frame = nullptr;
        }
    }
    DestroyUserList();
    DestroyChat();
    if (m_toolBar != nullptr) {
        m_toolBar->DestroyWindow();
        delete m_toolBar;
        m_toolBar = nullptr;
    }
    m_zoomSlider = nullptr;
    wait.Close();
    LogWriteln(0, L"CDlgConfceEx : destroyed, disconnected from the server");
}

void CDlgConfceEx::LeaveProgram()
{
    CStringW question = LoadResString(IDS_LEAVE_PROGRAM);
    if (ShowMessageBox(m_hWnd, question, g_strAppTitle, MB_YESNO | MB_TOPMOST | MB_ICONQUESTION) == IDNO)
        return;
    if (HWND mainWindow = g_hMainDlgWnd)
        ::PostMessageW(mainWindow, WM_CLOSE, 0, 0);
}

void CDlgConfceEx::OnCancel()
{
    // Escape does nothing; the quit button leaves the program.
}

// ------------------------------------------------------------ messages

bool CDlgConfceEx::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    switch (message) {
    case WM_CREATE:
        result = Default(message, wParam, lParam);
        if (result != -1)
            result = OnCreate();
        return true;
    case WM_DESTROY:
        OnDestroy();
        break;  // the skin's clean-up follows
    case WM_SERVER_CONNECTION_LOST:
        result = OnServerConnectionLost();
        return true;
    case WM_RELAY_STREAM_BROKEN:
        result = OnRelayStreamBrokenMessage();
        return true;
    case WM_INVITATION:
        result = OnInvitationMessage(lParam);
        return true;
    case WM_LAYOUT_MODE:
        if (g_nLoginState == LoginState::InConference) {
            m_layoutMode = static_cast<int>(lParam);
            ArrangeLayout(0, 1);
        }
        result = 1;
        return true;
    case WM_REMOTE_RESOLUTION:
        result = OnRemoteResolutionMessage(static_cast<int>(wParam), static_cast<int>(lParam));
        return true;
    case WM_REMOTE_ROTATION:
        result = OnRemoteRotationMessage(static_cast<int>(wParam));
        return true;
    case WM_RUN_LOGIN_BUTTON:
        OnLoginButton();
        result = 1;
        return true;
    case WM_START_OWN_MEDIA:
        m_camera.StartOwnMedia();
        result = 0;
        return true;
    case WM_TIMER:
        OnTimer(static_cast<UINT_PTR>(wParam));
        result = 0;
        return true;
    case WM_COMMAND: {
        const UINT id = LOWORD(wParam);
        if (id >= kFirstToolCommand && id <= kLastToolCommand) {
            OnToolButton(id);
            result = 0;
            return true;
        }
        if (HIWORD(wParam) == 0 && lParam == 0 && OnMenuCommand(id)) {
            result = 0;
            return true;
        }
        if (id == IDOK || id == IDCANCEL) {
            result = 0;
            return true;
        }
        break;
    }
    case WM_NOTIFY: {
        // The tool bar passes on its zoom slider's drawing.
        const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header != nullptr && m_zoomSlider != nullptr && header->hwndFrom == m_zoomSlider) {
            if (header->code == NM_CUSTOMDRAW &&
                reinterpret_cast<const NMCUSTOMDRAW*>(header)->dwDrawStage == CDDS_PREPAINT)
                OnZoomSliderMoved();
            result = 0;
            return true;
        }
        break;
    }
    case WM_SIZING:
        CDlgSkin::OnMessage(message, wParam, lParam, result);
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
        if (m_recording.WindowMayMove())
            ::PostMessageW(m_hWnd, WM_NCLBUTTONDOWN, HTCAPTION, lParam);
        result = 0;
        return true;
    case WM_LBUTTONDBLCLK:
        if (!m_recording.IsRecording() && static_cast<short>(HIWORD(lParam)) < 39)
            ShowWindow(::IsZoomed(m_hWnd) ? SW_RESTORE : SW_MAXIMIZE);
        result = 0;
        return true;
    case WM_MOVE:
        for (CDlgVideoFrame* frame : m_videoFrame)
            if (frame != nullptr && frame->GetPane() != nullptr)
                frame->GetPane()->PositionOverlay();
        if (m_userList != nullptr && m_userList->m_hWnd != nullptr && m_userList->IsWindowVisible())
            PlaceUserListBeside(false);
        break;
    case WM_ENABLE:
        if (m_userList != nullptr && m_userList->m_hWnd != nullptr)
            m_userList->EnableWindow(static_cast<BOOL>(wParam));
        for (CDlgVideoFrame* frame : m_videoFrame)
            if (frame != nullptr && frame->m_hWnd != nullptr)
                frame->EnableWindow(static_cast<BOOL>(wParam));
        break;
    case WM_SHOWWINDOW:
        if (!wParam) {
            m_wasMaximized = ::IsZoomed(m_hWnd) ? 1 : 0;
        } else if (m_wasMaximized && !::IsZoomed(m_hWnd)) {
            ::PostMessageW(m_hWnd, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
        }
        break;
    case WM_MOUSEWHEEL: {
        // A wheel turned over a picture while the focus is elsewhere in the
        // window (a button, the user list) zooms that picture.
        const POINT at = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        for (CDlgVideoFrame* frame : m_videoFrame) {
            RECT rect;
            if (frame != nullptr && frame->m_hWnd != nullptr && ::IsWindowVisible(frame->m_hWnd) &&
                ::GetWindowRect(frame->m_hWnd, &rect) && ::PtInRect(&rect, at)) {
                frame->ZoomStep(GET_WHEEL_DELTA_WPARAM(wParam) >= 0);
                result = 0;
                return true;
            }
        }
        break;
    }
    case WM_ACTIVATEAPP:
        if (!wParam)
            SetUserListTopmost(FALSE);
        break;
    case WM_GETMINMAXINFO: {
        // Maximized, the window leaves the desktop's panels free (the work
        // area), as a window with a caption does. Without a caption it would
        // cover the whole screen, which Wine and the window manager treat as
        // a full-screen game: kept above the program's own dialogs, the
        // pointer clipped to it.
        MONITORINFO monitor = {sizeof(monitor)};
        if (::GetMonitorInfoW(::MonitorFromWindow(m_hWnd, MONITOR_DEFAULTTONEAREST), &monitor)) {
            MINMAXINFO* info = reinterpret_cast<MINMAXINFO*>(lParam);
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
        if (::GetForegroundWindow() != m_hWnd)
            ReleaseCursorClip();
        result = 0;
        return true;
    }
    return CDlgSkin::OnMessage(message, wParam, lParam, result);
}

void CDlgConfceEx::OnTimer(UINT_PTR id)
{
    switch (id) {
    case kTimerRecordTime:
    case kTimerRecordButton:
        m_recording.OnTimer(id);
        break;
    case kTimerAutoAnswer:
        // The box may not show yet on a busy machine: ask again soon until
        // it has its answer.
        if (AnswerBox(IDS_INVITATION_CAPTION, IDYES))
            KillTimer(kTimerAutoAnswer);
        else
            SetTimer(kTimerAutoAnswer, kBoxRetryMs);
        break;
    case kTimerAutoReject: {
        const DWORD limit = static_cast<DWORD>(g_pAppConfig->GetProductConfig()->option_call_auto_reject) * 1000;
        if (m_inviteTimedOut || GetTickCount() - m_inviteStartTick > limit) {
            KillTimer(kTimerAutoAnswer);
            m_inviteTimedOut = 1;
            if (AnswerBox(IDS_INVITATION_CAPTION, IDNO))
                KillTimer(kTimerAutoReject);
        }
        break;
    }
    case kTimerLoginAtStart:
        KillTimer(kTimerLoginAtStart);
        PostMessage(WM_RUN_LOGIN_BUTTON);
        // Handled in the login box's loop, behind the login's start.
        PostMessage(WM_START_OWN_MEDIA);
        break;
    case kTimerInviterGone:
        // The question box of an inviter who has gone closes as soon as it shows.
        if (m_inviterId.IsEmpty() || AnswerBox(IDS_INVITATION_CAPTION, IDNO))
            KillTimer(kTimerInviterGone);
        break;
    case kTimerRaiseDrawings:
        KillTimer(kTimerRaiseDrawings);
        // Not over a window that came in front meanwhile (a dialog).
        if (::GetForegroundWindow() != m_hWnd)
            break;
        for (CDlgVideoFrame* frame : m_videoFrame)
            if (frame != nullptr && frame->GetPane() != nullptr)
                frame->GetPane()->RaiseOverlay();
        break;
    case kTimerCloseEndBox:
        if (AnswerBox(IDS_MEETING_TERMINATED_CAPTION, IDOK))
            KillTimer(kTimerCloseEndBox);
        else
            SetTimer(kTimerCloseEndBox, kBoxRetryMs);
        break;
    }
}

namespace {

struct BoxSearch {
    const wchar_t* title;
    HWND found;
};

BOOL CALLBACK MatchBoxTitle(HWND window, LPARAM data)
{
    BoxSearch* search = reinterpret_cast<BoxSearch*>(data);
    wchar_t text[256] = {};
    ::GetWindowTextW(window, text, 256);
    if (::IsWindowVisible(window) && lstrcmpW(text, search->title) == 0) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

HWND CDlgConfceEx::FindBoxByTitle(const wchar_t* title)
{
    BoxSearch search = {title, nullptr};
    EnumThreadWindows(GetCurrentThreadId(), &MatchBoxTitle, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

bool CDlgConfceEx::AnswerBox(UINT titleId, int button)
{
    // The button's command itself: a key press would go to whichever button
    // has the focus, and a box of a program in the background has none.
    HWND box = FindBoxByTitle(LoadResString(titleId));
    LogWriteln(0, L"CDlgConfceEx : box %u %s %d", titleId, box != nullptr ? L"answered" : L"not shown for", button);
    if (box == nullptr)
        return false;
    ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
    return true;
}

// ------------------------------------------------------------ login

int CDlgConfceEx::Login()
{
    DWORD flags = 0;
    if (!InternetGetConnectedState(&flags, 0) &&
        ShowMessageBox(m_hWnd, LoadResString(IDS_NO_INTERNET), g_strAppTitle,
                       MB_YESNO | MB_TOPMOST | MB_ICONQUESTION) == IDNO)
        return 0;
    LogWriteln(1, L"CDlgConfceEx::Login 1");
    m_lossShown = false;
    CDlgLogin dialog(this);
    if (dialog.DoModal() != IDOK)
        return 0;
    HCURSOR previousCursor = ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
    struct CursorBack {
        HCURSOR cursor;
        ~CursorBack() { ::SetCursor(cursor); }
    } cursorBack = {previousCursor};

    const LoginOutcome outcome = CLoginSequence().Run(dialog.GetName());
    switch (outcome.result) {
    case LoginResult::LoggedIn:
        break;
    case LoginResult::IdInUse:
        ShowBox(outcome.text, MB_TOPMOST | MB_ICONINFORMATION);
        return 0;
    case LoginResult::Refused:
        ShowRequestFailure(outcome.text);
        return 0;
    case LoginResult::AddressRefused:
        Logout();
        ShowRequestFailure(outcome.text);
        return 0;
    case LoginResult::NoRelayAnswer:
        Logout();
        ShowBox(outcome.text, MB_TOPMOST | MB_ICONERROR);
        return 0;
    case LoginResult::ServerUnreachable:
    case LoginResult::NoNetworkInfo:
        ShowBox(outcome.text, MB_TOPMOST | MB_ICONERROR);
        return 0;
    }
    LogWriteln(1, L"CDlgConfceEx::Login 10");
    SetLoginState(LoginState::LoggedIn);
    LogWriteln(1, L"CDlgConfceEx::Login 11");
    OnLoginStateChanged();
    LogWriteln(1, L"CDlgConfceEx::Login 12");
    if (g_nUiType == UiType::Custom) {
        m_userListShown = 1;
        if (m_userList != nullptr)
            m_userList->ShowWindow(SW_SHOW);
        SetButtonImage(11, IDS_BUTTON_SHOWLIST1);
        EnableButton(11, true);
        ArrangeLayout(1, 1);
    }
    return 1;
}

void CDlgConfceEx::SetDataSend(int on)
{
    g_mngrAudioLib.SetDataSend(on);
    g_mngrVideoLib.SetDataSend(on);
}

void CDlgConfceEx::Logout()
{
    SetDataSend(0);
    g_mngrServer.Disconnect();
    GetModuleStarter().ProxyConfExit();
    GetModuleStarter().ProxyLogout();
    SetLoginState(LoginState::LoggedOut);
    UpdateLoginImage();
    OnLoginStateChanged();
    if (m_userList != nullptr)
        m_userList->Clear();
    if (g_nUiType == UiType::Custom) {
        m_userListShown = 0;
        if (m_userList != nullptr)
            m_userList->ShowWindow(SW_HIDE);
        SetButtonImage(11, IDS_BUTTON_SHOWLIST0);
        EnableButton(11, false);
        ArrangeLayout(1, 1);
    }
}

LRESULT CDlgConfceEx::OnServerConnectionLost()
{
    LogWriteln(0, L"CDlgConfceEx : server connection lost");
    // The meeting ends here, without a word to the server that is gone: the
    // remote frame lets its user go, the room manager forgets the room and
    // the relay leaves its conference and logs out. A new login then starts
    // from nothing.
    if (m_lossShown) {
        // The relay's stream and the server's connection went down together:
        // the first of the two logs the user out and says so (its box may
        // still be open).
        LogWriteln(0, L"CDlgConfceEx : the loss was shown already");
        return 1;
    }
    SetDataSend(0);
    const bool wasLoggedIn = g_nLoginState != LoginState::LoggedOut;
    if (wasLoggedIn) {
        m_lossShown = true;
        if (m_videoFrame[1] != nullptr)
            m_videoFrame[1]->RemoveRemoteUser();
        m_peerId = L"";
        g_mngrConfce.ResetRoom();
        GetModuleStarter().ProxyConfExit();
        GetModuleStarter().ProxyLogout();
        g_mngrServer.Disconnect();
    }
    ShowMessageBox(m_hWnd, LoadResString(IDS_SERVER_CONNECTION_LOST), g_strAppTitle, MB_OK | MB_ICONINFORMATION);
    if (!wasLoggedIn)
        return 1;
    SetLoginState(LoginState::LoggedIn);
    OnLoginStateChanged();
    SetLoginState(LoginState::LoggedOut);
    UpdateCaptureImages();
    OnLoginStateChanged();
    if (m_userList != nullptr)
        m_userList->Clear();
    return 1;
}

LRESULT CDlgConfceEx::OnRelayStreamBrokenMessage()
{
    if (g_nLoginState == LoginState::LoggedOut) {
        LogWriteln(0, L"CDlgConfceEx : relay stream broken while logged out");
        return 1;
    }
    // Without the relay no picture, voice or drawing goes anywhere, and the
    // proxy connects anew only at a login: the user is logged out as when the
    // server connection is lost, and logs in again to meet.
    LogWriteln(0, L"CDlgConfceEx : relay stream broken, logging out");
    return OnServerConnectionLost();
}

void CDlgConfceEx::LeaveConference()
{
    m_recording.EndWindowRecording();
    SetDataSend(0);
    ShowWindow(SW_RESTORE);
    g_mngrConfce.LeaveRoom();
    if (m_videoFrame[1] != nullptr)
        m_videoFrame[1]->RemoveRemoteUser();
    m_peerId = L"";
    SetLoginState(LoginState::LoggedIn);
    OnLoginStateChanged();
}

void CDlgConfceEx::OnLoginButton()
{
    switch (g_nLoginState) {
    case LoginState::LoggedOut:
        Login();
        break;
    case LoginState::LoggedIn:
        Logout();
        break;
    default:
        LeaveConference();
        break;
    }
}

void CDlgConfceEx::PumpMessages(int times, DWORD pauseMs)
{
    for (int i = 0; i < times; ++i) {
        // A quit met here stays posted for the loop that owns it.
        if (!::PumpMessages())
            return;
        if (pauseMs > 0)
            ::Sleep(pauseMs);
    }
}

void CDlgConfceEx::OnLoginStateChanged()
{
    if (g_nLoginState == LoginState::LoggedOut) {
        ShowLoggedOutView();
        ArrangeLayout(0, 1);
        m_camera.ForgetConferenceSize();
        return;
    }
    if (g_nLoginState == LoginState::LoggedIn) {
        if (g_nPrevLoginState == LoginState::InConference)
            m_camera.RestoreAfterConference();
        ShowLoggedInView();
        return;
    }
    ShowConferenceView();
    CentreOnDesktop();
    PumpMessages(1, 0);
    if (!MeetingStillStarting(L"view"))
        return;
    m_camera.SetConferenceCamera();
}

bool CDlgConfceEx::MeetingStillStarting(const wchar_t* step) const
{
    // While the start of a meeting lets messages run, a lost server
    // connection (or the user's leave) can end the meeting: that handler has
    // already left the room and set the state; the start must not bring the
    // meeting back.
    if (g_nLoginState == LoginState::InConference)
        return true;
    LogWriteln(0, L"CDlgConfceEx : meeting start given up (%s), login state %d", step, static_cast<int>(g_nLoginState));
    return false;
}

void CDlgConfceEx::ShowLoggedOutView()
{
    if (g_nUiType == UiType::Standard)
        DestroyUserList();
    DestroyChat();
    ShowButton(4, false);
    UpdateLoginImage();
    UpdateCaptureImages();
    PlaceToolButtons();
    UpdateToolButtons();
}

void CDlgConfceEx::ShowLoggedInView()
{
    DestroyChat();
    ShowUserListWindow();
    ShowButton(4, false);
    LogWriteln(0, L"비디오 설정");
    UpdateLoginImage();
    LogWriteln(0, L"로그인 버튼 설정");
    UpdateCaptureImages();
    LogWriteln(0, L"완료");
    PlaceToolButtons();
    UpdateToolButtons();
}

void CDlgConfceEx::ShowConferenceView()
{
    DestroyChat();
    if (g_nUiType == UiType::Standard || g_nUiType == UiType::Custom) {
        m_chat = new CDlgChat(this);
        if (!m_chat->CreateChat(this)) {
            delete m_chat;
            m_chat = nullptr;
        }
    }
    ShowButton(4, true);
    if (m_videoFrame[0] != nullptr)
        m_videoFrame[0]->SetPaused(0);
    UpdateLoginImage();
    UpdateCaptureImages();
    PlaceToolButtons();
    UpdateToolButtons();
}

void CDlgConfceEx::DestroyChat()
{
    if (m_chat == nullptr)
        return;
    m_chat->DestroyWindow();
    delete m_chat;
    m_chat = nullptr;
}

void CDlgConfceEx::DestroyUserList()
{
    if (m_userList == nullptr)
        return;
    m_userList->DestroyWindow();
    delete m_userList;
    m_userList = nullptr;
}

void CDlgConfceEx::ShowUserListWindow()
{
    if (m_userList != nullptr) {
        m_userList->Refresh();
        return;
    }
    m_userList = new CDlgUserList(this, *this);
    if (!m_userList->CreateList(this, g_nUiType != UiType::Standard)) {
        delete m_userList;
        m_userList = nullptr;
        return;
    }
    if (g_nUiType == UiType::Standard) {
        PlaceUserListBeside(true);
        return;
    }
    CRect client;
    GetClientRect(&client);
    const Rect r = UserListRect(static_cast<int>(g_nUiType), Size{client.Width(), client.Height()});
    m_userList->SetWindowPos(nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                             SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

void CDlgConfceEx::KeepWithinWorkArea()
{
    if (m_hWnd == nullptr || ::IsZoomed(m_hWnd) || ::IsIconic(m_hWnd))
        return;
    CRect window;
    GetWindowRect(&window);
    MONITORINFO monitor = {sizeof(monitor)};
    if (!::GetMonitorInfoW(::MonitorFromWindow(m_hWnd, MONITOR_DEFAULTTONEAREST), &monitor))
        return;
    const RECT& work = monitor.rcWork;
    const Rect r = MovedInto(Rect{window.left, window.top, window.right, window.bottom},
                             Rect{work.left, work.top, work.right, work.bottom});
    if (r.left != window.left || r.top != window.top)
        SetWindowPos(nullptr, r.left, r.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CDlgConfceEx::PlaceUserListBeside(bool show)
{
    if (g_nUiType != UiType::Standard || m_userList == nullptr || m_userList->m_hWnd == nullptr || ::IsIconic(m_hWnd))
        return;
    CRect window;
    GetWindowRect(&window);
    MONITORINFO monitor = {sizeof(monitor)};
    if (!::GetMonitorInfoW(::MonitorFromWindow(m_hWnd, MONITOR_DEFAULTTONEAREST), &monitor))
        ::SetRect(&monitor.rcWork, 0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN));
    const RECT& work = monitor.rcWork;
    const RECT& user = m_userListUserPlace;
    const Rect r = UserListBeside(Rect{window.left, window.top, window.right, window.bottom},
                                  Rect{work.left, work.top, work.right, work.bottom},
                                  Rect{user.left, user.top, user.right, user.bottom});
    m_userList->PlaceAt(RECT{r.left, r.top, r.right, r.bottom}, show);
}

void CDlgConfceEx::OnUserListMoved(const RECT& rect)
{
    m_userListUserPlace = rect;
}

void CDlgConfceEx::ShowUserListAgain()
{
    if (g_nLoginState == LoginState::LoggedOut)
        return;
    if (m_userList == nullptr || m_userList->m_hWnd == nullptr) {
        ShowUserListWindow();
        return;
    }
    if (g_nUiType == UiType::Custom) {
        // The list button's own way, which lays the window out for the list.
        if (!m_userListShown)
            OnToolButton(kFirstToolCommand + 11);
        return;
    }
    PlaceUserListBeside(false);
    m_userList->ShowWindow(::IsIconic(m_userList->m_hWnd) ? SW_RESTORE : SW_SHOW);
    m_userList->SetWindowPos(HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

// ------------------------------------------------------------ invitations

CStringW CDlgConfceEx::UserName(const wchar_t* userId) const
{
    const CLoggedInUserInfo* user = g_mngrLoggedInUserList.FindById(userId);
    return user != nullptr ? CStringW(user->name) : CStringW(userId);
}

void CDlgConfceEx::ShowBox(const CStringW& text, UINT type)
{
    ShowMessageBox(m_hWnd, text, g_strAppTitle, MB_OK | type);
}

void CDlgConfceEx::ShowRequestFailure(const CStringW& text)
{
    if (g_mngrServer.GetLastEnd() == CMngrServer::ConnectionFailed) {
        LogWriteln(0, L"CDlgConfceEx : \"%s\" left to the lost connection's box", static_cast<const wchar_t*>(text));
        return;
    }
    ShowBox(text, MB_TOPMOST | MB_ICONERROR);
}

void CDlgConfceEx::AddChatLine(const CStringW& line)
{
    if (m_chat != nullptr)
        m_chat->AppendNotice(line);
}

void CDlgConfceEx::SendReply(const wchar_t* targetId, int value)
{
    LogWriteln(0, L"CDlgConfceEx : reply %d to %s", value, targetId);
    g_mngrCtrlPacket.SendInviteReply(targetId, value);
}

void CDlgConfceEx::SetMediaSelf()
{
    g_mngrVideoLib.SetSelfInfo(g_strConfUserId);
    g_mngrAudioLib.SetSelfInfo(g_strConfUserId);
}

int CDlgConfceEx::InviteUser(const wchar_t* userId)
{
    if (m_videoFrame[1] == nullptr)
        return 0;
    if (m_recording.IsCameraRecording()) {
        ShowBox(LoadResString(IDS_NO_INVITE_WHILE_RECORDING), MB_TOPMOST | MB_ICONERROR);
        return 0;
    }
    if (g_mngrConfce.IsInRoom() && m_videoFrame[1]->IsInUse()) {
        CStringW text;
        text.Format(LoadResString(IDS_IN_MEETING), static_cast<const wchar_t*>(UserName(m_peerId)));
        ShowBox(text, MB_TOPMOST | MB_ICONERROR);
        return 0;
    }
    if (!g_mngrLoggedInUserList.Contains(userId)) {
        ShowBox(LoadResString(IDS_INVITE_FAILED), MB_TOPMOST | MB_ICONERROR);
        return 0;
    }
    const CStringW name = UserName(userId);
    CStringW question;
    question.Format(LoadResString(IDS_INVITE_QUESTION), static_cast<const wchar_t*>(name));
    if (ShowMessageBox(m_hWnd, question, g_strAppTitle, MB_YESNO | MB_TOPMOST | MB_ICONQUESTION) != IDYES)
        return 0;
    CStringW failed;
    failed.Format(LoadResString(IDS_INVITE_SEND_FAILED), static_cast<const wchar_t*>(name));
    if (g_mngrConfce.IsInRoom()) {
        if (!g_mngrCtrlPacket.SendInvite(userId, g_mngrConfce.GetRoom())) {
            ShowRequestFailure(failed);
            return 0;
        }
    } else {
        int room = 0;
        if (!g_mngrServer.CreateRoom(g_strConfUserId, 1, room)) {
            ShowRequestFailure(LoadResString(IDS_ROOM_NOT_ALLOCATED));
            return 0;
        }
        if (!g_mngrConfce.JoinRoom(room)) {
            ShowRequestFailure(LoadResString(IDS_ROOM_NOT_ALLOCATED));
            return 0;
        }
        if (!g_mngrCtrlPacket.SendInvite(userId, room)) {
            const CMngrServer::RequestEnd end = g_mngrServer.GetLastEnd();
            // The room was made for this invitation: nobody will come.
            g_mngrConfce.LeaveRoom();
            if (end != CMngrServer::ConnectionFailed)
                ShowBox(failed, MB_TOPMOST | MB_ICONERROR);
            return 0;
        }
    }
    if (!g_mngrConfce.NotifyRoom()) {
        LeaveConference();
        return 0;
    }
    // The partner is known before the state changes: an answer handled
    // while the view changes finds it.
    m_peerId = userId;
    SetLoginState(LoginState::InConference);
    OnLoginStateChanged();
    if (!MeetingStillStarting(L"invitation"))
        return 0;
    CStringW line;
    line.Format(LoadResString(IDS_INVITED), static_cast<const wchar_t*>(name));
    AddChatLine(line);
    SetMediaSelf();
    g_mngrAudioLib.SetDataSend(1);
    return 1;
}

void CDlgConfceEx::OnInvitation(const wchar_t* senderId, int room, int tick)
{
    CInvitation invitation;
    invitation.inviterId = senderId;
    invitation.room = room;
    invitation.tick = tick;
    m_invitations.push_back(invitation);
    if (m_hWnd != nullptr)
        PostMessage(WM_INVITATION, 0, room);
}

bool CDlgConfceEx::TakeInvitation(CInvitation& invitation)
{
    if (m_invitations.empty())
        return false;
    invitation = m_invitations.front();
    m_invitations.pop_front();
    return true;
}

LRESULT CDlgConfceEx::OnInvitationMessage(LPARAM)
{
    CInvitation invitation;
    if (!TakeInvitation(invitation))
        return 0;
    const CStringW inviter = invitation.inviterId;
    LogWriteln(0, L"CDlgConfceEx : invitation from %s to room %d", static_cast<const wchar_t*>(inviter), invitation.room);
    if (m_inviteBusy) {
        SendReply(inviter, dfCTRL_REPLY_INVITED);
        return 0;
    }
    m_inviteBusy = 1;
    struct BusyEnd {
        int& busy;
        ~BusyEnd() { busy = 0; }
    } busyEnd = {m_inviteBusy};

    if (m_videoFrame[1] == nullptr)
        return 0;
    if (g_mngrConfce.IsInRoom() && m_videoFrame[1]->IsInUse()) {
        SendReply(inviter, dfCTRL_REPLY_BUSY);
        return 0;
    }
    if (m_recording.IsCameraRecording()) {
        SendReply(inviter, dfCTRL_REPLY_RECORDING);
        return 0;
    }
    if (!g_mngrLoggedInUserList.Contains(inviter)) {
        // The inviter waits in its room for an answer: tell it none comes.
        SendReply(inviter, dfCTRL_REPLY_NO_ANSWER);
        return 0;
    }

    const CStringW ring = GetModuleFolderText() + L"\\files\\ringing.wav";
    ::PlaySoundW(ring, nullptr, SND_FILENAME | SND_LOOP | SND_ASYNC | SND_NODEFAULT);
    if (m_activeDialog != nullptr && m_activeDialog->m_hWnd != nullptr)
        m_activeDialog->PostMessage(WM_CLOSE);
    m_inviterId = inviter;
    m_inviteCancel = 0;
    m_inviteTimedOut = 0;
    const CProductConfig* product = g_pAppConfig->GetProductConfig();
    if (product->option_call_auto_answer != 0)
        SetTimer(kTimerAutoAnswer, 3000);
    if (product->option_call_auto_reject > 0) {
        m_inviteStartTick = GetTickCount();
        SetTimer(kTimerAutoReject, 1000);
    }
    CStringW question;
    question.Format(LoadResString(IDS_INVITATION_QUESTION), static_cast<const wchar_t*>(UserName(inviter)));
    const int answer = ShowMessageBox(m_hWnd, question, LoadResString(IDS_INVITATION_CAPTION),
                                      MB_YESNO | MB_TOPMOST | MB_ICONQUESTION);
    KillTimer(kTimerAutoAnswer);
    KillTimer(kTimerAutoReject);
    KillTimer(kTimerInviterGone);
    LogWriteln(0, L"CDlgConfceEx : invitation answered %d", answer);
    ::PlaySoundW(nullptr, nullptr, SND_PURGE | SND_NODEFAULT);
    m_inviterId = L"";

    if (answer != IDYES && m_inviteCancel == 0 && !m_inviteTimedOut) {
        SendReply(inviter, dfCTRL_REPLY_REJECT);
        return 0;
    }
    if (m_inviteCancel > 0)
        return 0;
    if (m_inviteTimedOut) {
        SendReply(inviter, dfCTRL_REPLY_NO_ANSWER);
        return 0;
    }

    ShowWindow(SW_RESTORE);
    if (g_mngrConfce.IsInRoom())
        LeaveConference();
    if (!g_mngrConfce.JoinRoom(invitation.room)) {
        SendReply(inviter, dfCTRL_REPLY_NO_ANSWER);
        return 0;
    }
    // The meeting's video data identifier is the inviter's tick.
    g_nVideoDataId = invitation.tick;
    SetLoginState(LoginState::InConference);
    OnLoginStateChanged();
    if (!MeetingStillStarting(L"joined room"))
        return 0;
    SetMediaSelf();
    for (int i = 0; i < g_mngrConfUserList.GetCount(); ++i)
        if (const CConfUserInfo* user = g_mngrConfUserList.GetAt(i))
            AttachRemoteUser(user->userId);
    g_mngrAudioLib.SetDataSend(1);
    if (!g_mngrConfce.NotifyRoom()) {
        LeaveConference();
        return 0;
    }
    m_peerId = inviter;
    return 1;
}

void CDlgConfceEx::OnInviteReply(const wchar_t* senderId, int value)
{
    LogWriteln(0, L"CDlgConfceEx : answer %d to the invitation from %s", value, senderId);
    const CLoggedInUserInfo* sender = g_mngrLoggedInUserList.FindById(senderId);
    if (sender == nullptr)
        return;
    // Only the partner of this meeting, or the user our open invitation went
    // to, may end it; a stale answer about an earlier meeting is dropped.
    const bool fromPeer = !m_peerId.IsEmpty() && SameIdIgnoringCase(senderId, m_peerId);
    if (!fromPeer || g_nLoginState != LoginState::InConference) {
        LogWriteln(0, L"CDlgConfceEx : answer from %s ignored", senderId);
        return;
    }
    UINT textId = 0;
    switch (value) {
    case dfCTRL_REPLY_BUSY:
        textId = IDS_INVITE_BUSY;
        break;
    case dfCTRL_REPLY_REJECT:
        textId = IDS_INVITE_REJECTED;
        break;
    case dfCTRL_REPLY_RECORDING:
        textId = IDS_INVITE_RECORDING;
        break;
    case dfCTRL_REPLY_NO_ANSWER:
        textId = IDS_INVITE_NO_ANSWER;
        break;
    case dfCTRL_REPLY_INVITED:
        textId = IDS_INVITE_INVITED;
        break;
    case dfCTRL_REPLY_LEFT:
        m_peerEnded = 1;
        if (m_userList != nullptr)
            m_userList->SetConferenceState(0);
        return;
    default:
        return;
    }
    CStringW text;
    text.Format(LoadResString(textId), sender->name);
    AddChatLine(text);
    ShowMessageBox(m_hWnd, text, g_strAppTitle, MB_OK | MB_ICONINFORMATION);
    LeaveConference();
    if (m_userList != nullptr)
        m_userList->SetConferenceState(0);
}

void CDlgConfceEx::EndConference()
{
    if (g_nLoginState != LoginState::InConference)
        return;
    SendReply(m_peerId, dfCTRL_REPLY_LEFT);
    LeaveConference();
}

int CDlgConfceEx::AttachRemoteUser(const wchar_t* userId)
{
    if (SameIdIgnoringCase(userId, g_strConfUserId))
        return 1;
    CDlgVideoFrame* frame = nullptr;
    {
        // The window's lock covers its look at the remote frame, never the
        // media libraries and the relay that attaching calls.
        CSyncGuard guard;
        frame = m_videoFrame[1];
        if (frame == nullptr || frame->IsInUse())
            return 0;
    }
    if (!frame->AddRemoteUser(userId, FALSE))
        return 0;
    // The picture goes out first: the chat line and the buttons can wait,
    // the peer's first picture should not.
    g_mngrVideoLib.SetDataSend(1);
    if (g_mngrLoggedInUserList.Contains(userId)) {
        CStringW line;
        line.Format(LoadResString(IDS_ENTERED_ROOM), static_cast<const wchar_t*>(UserName(userId)));
        AddChatLine(line);
    }
    UpdateToolButtons();
    m_peerEnded = 0;
    return 1;
}

int CDlgConfceEx::DetachRemoteUser(const wchar_t* userId)
{
    // Our own identifier never leaves a frame: the own camera is frame 0's
    // and stays; only the remote frame lets a user go.
    if (SameIdIgnoringCase(userId, g_strConfUserId))
        return 0;
    CDlgVideoFrame* frame = nullptr;
    {
        // As in AttachRemoteUser: not held across the libraries or the box below.
        CSyncGuard guard;
        frame = m_videoFrame[1];
        if (frame == nullptr || frame->GetPane() == nullptr || !frame->GetPane()->IsShowingUser(userId))
            return 0;
    }
    CStringW line;
    line.Format(LoadResString(IDS_LEFT_ROOM), static_cast<const wchar_t*>(UserName(userId)));
    AddChatLine(line);
    frame->RemoveRemoteUser();
    if (m_peerEnded == 0) {
        LogWriteln(0, L"CDlgConfceEx : meeting ended without its partner's word");
        SetTimer(kTimerCloseEndBox, 5000);
        ShowMessageBox(m_hWnd, LoadResString(IDS_MEETING_TERMINATED), LoadResString(IDS_MEETING_TERMINATED_CAPTION),
                       MB_OK | MB_TOPMOST | MB_ICONEXCLAMATION);
        KillTimer(kTimerCloseEndBox);
    }
    OnLoginButton();
    UpdateToolButtons();
    return 1;
}

void CDlgConfceEx::OnUserLogin(const wchar_t* userId)
{
    LogWriteln(0, L"사용자 로그인 => ID : %s", userId);
    if (m_userList != nullptr)
        m_userList->AddUser(userId);
}

void CDlgConfceEx::OnUserLogout(const wchar_t* userId)
{
    LogWriteln(0, L"사용자 로그아웃 => ID : %s", userId);
    if (!m_inviterId.IsEmpty() && SameIdIgnoringCase(userId, m_inviterId)) {
        m_inviteCancel = 1;
        if (!AnswerBox(IDS_INVITATION_CAPTION, IDNO))
            SetTimer(kTimerInviterGone, kBoxRetryMs);
    }
    if (m_userList != nullptr)
        m_userList->RemoveUser(userId);
    OnUserLeaveRoom(0, userId);
}

void CDlgConfceEx::OnUserEnterRoom(int room, const wchar_t* userId)
{
    LogWriteln(0, L"사용자 회의실 입장 => ID : %s, 룸번호 : %d", userId, room);
    if (g_mngrConfce.AddUser(room, userId))
        AttachRemoteUser(userId);
}

void CDlgConfceEx::MarkUserRoom(const wchar_t* userId, int room)
{
    if (m_userList != nullptr)
        m_userList->SetInRoom(userId, room);
}

void CDlgConfceEx::OnUserLeaveRoom(int room, const wchar_t* userId)
{
    LogWriteln(0, L"사용자 회의실 퇴장 => ID : %s, 룸번호 : %d", userId, room);
    g_mngrConfce.RemoveUser(room, userId);
    DetachRemoteUser(userId);
}

void CDlgConfceEx::UnmarkUserRoom(const wchar_t* userId, int)
{
    if (!m_inviterId.IsEmpty() && SameIdIgnoringCase(userId, m_inviterId)) {
        m_inviteCancel = 2;
        if (!AnswerBox(IDS_INVITATION_CAPTION, IDNO))
            SetTimer(kTimerInviterGone, kBoxRetryMs);
    }
    if (m_userList != nullptr)
        m_userList->SetOutOfRoom(userId, 0);
}

// ------------------------------------------------------------ frames

int CDlgConfceEx::FindFrameByUserId(const wchar_t* userId) const
{
    for (int i = 0; i < 2; ++i) {
        const CDlgVideoFrame* frame = m_videoFrame[i];
        if (frame != nullptr && frame->GetPane() != nullptr && frame->GetPane()->IsShowingUser(userId))
            return i;
    }
    return -1;
}

int CDlgConfceEx::FindFreeFrame(int start) const
{
    for (int i = start < 0 ? 0 : start; i < 2; ++i)
        if (m_videoFrame[i] != nullptr && !m_videoFrame[i]->IsInUse())
            return i;
    return -1;
}

void CDlgConfceEx::HideWindows()
{
    // A picture in full screen hides the windows; coming back shows the
    // user list again as it was, in every UI type.
    m_userListShownBeforeHiding = m_userList != nullptr && m_userList->m_hWnd != nullptr &&
                                  (m_userList->GetStyle() & WS_VISIBLE) != 0;
    if (m_userList != nullptr)
        m_userList->ShowWindow(SW_HIDE);
    ShowWindow(SW_HIDE);
}

void CDlgConfceEx::RestoreWindows()
{
    if (m_userListShownBeforeHiding && m_userList != nullptr && m_userList->m_hWnd != nullptr)
        m_userList->ShowWindow(SW_RESTORE);
    m_userListShownBeforeHiding = false;
    ShowWindow(m_wasMaximized ? SW_SHOWMAXIMIZED : SW_RESTORE);
}

void CDlgConfceEx::SetZoomSlider(HWND slider)
{
    m_zoomSlider = slider;
    m_zoomPos = slider != nullptr ? static_cast<int>(::SendMessageW(slider, TBM_GETPOS, 0, 0)) : 0;
}

void CDlgConfceEx::SetZoomPos(int position)
{
    if (m_zoomSlider != nullptr)
        ::SendMessageW(m_zoomSlider, TBM_SETPOS, TRUE, position);
}

void CDlgConfceEx::OnZoomSliderMoved()
{
    const int position = m_zoomSlider != nullptr ? static_cast<int>(::SendMessageW(m_zoomSlider, TBM_GETPOS, 0, 0)) : 0;
    if (position < g_nZoomMin) {
        m_zoomPos = g_nZoomMin;
        return;
    }
    if (position == m_zoomPos)
        return;
    m_zoomPos = position;
    if (m_videoFrame[0] != nullptr && m_videoFrame[0]->m_hWnd != nullptr)
        m_videoFrame[0]->PostMessage(WM_SET_ZOOM, static_cast<WPARAM>(position), 0);
}

void CDlgConfceEx::SetUserListTopmost(BOOL on)
{
    if (m_userList == nullptr || m_userList->m_hWnd == nullptr || (on != FALSE) == (g_bUserListTopmost != 0))
        return;
    m_userList->SetWindowPos(on ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    g_bUserListTopmost = on ? 1 : 0;
}

void CDlgConfceEx::OnToolButton(UINT id)
{
    const int index = static_cast<int>(id) - kFirstToolCommand;
    switch (index) {
    case 10:
        if (g_nLoginState == LoginState::InConference)
            SendReply(m_peerId, dfCTRL_REPLY_LEFT);
        OnLoginButton();
        break;
    case 11:
        m_userListShown = !m_userListShown;
        if (m_userList != nullptr)
            m_userList->ShowWindow(m_userListShown ? SW_SHOW : SW_HIDE);
        SetButtonImage(11, m_userListShown ? IDS_BUTTON_SHOWLIST1 : IDS_BUTTON_SHOWLIST0);
        ArrangeLayout(1, 1);
        break;
    case 13:
        m_toolBarShown = !m_toolBarShown;
        if (m_toolBar != nullptr)
            m_toolBar->ShowWindow(m_toolBarShown ? SW_SHOW : SW_HIDE);
        SetButtonImage(13, m_toolBarShown ? IDS_BUTTON_SHOWMENU1 : IDS_BUTTON_SHOWMENU0);
        ArrangeLayout(1, 1);
        break;
    case 14:
        if (!m_recording.IsCameraRecording())
            ShowWindow(SW_MINIMIZE);
        break;
    case 15:
        if (!m_recording.IsCameraRecording()) {
            if (::IsZoomed(m_hWnd)) {
                ShowWindow(SW_RESTORE);
            } else {
                ShowWindow(SW_MAXIMIZE);
                CentreOnDesktop();
            }
        }
        break;
    case 16:
        LeaveProgram();
        break;
    default:
        if (!OnFrameToolButton(index))
            LogWriteln(0, L"CDlgConfceEx::OnToolButton : %u", id);
        break;
    }
}

// ------------------------------------------------------------ buttons

void CDlgConfceEx::SetButtonImage(int index, UINT stringId)
{
    CBtnSkin* button = GetButton(index);
    if (button == nullptr)
        return;
    button->SetBitmapFile(ImagePath(stringId), kButtonStates, TRUE);
    button->Invalidate(TRUE);
}

void CDlgConfceEx::ShowButton(int index, bool shown)
{
    if (CBtnSkin* button = GetButton(index))
        button->ShowWindow(shown ? SW_SHOW : SW_HIDE);
}

void CDlgConfceEx::EnableButton(int index, bool enabled)
{
    if (CBtnSkin* button = GetButton(index))
        button->EnableWindow(enabled ? TRUE : FALSE);
}

void CDlgConfceEx::UpdateToolButtons()
{
    for (int i = 0; i < kToolButtonCount; ++i) {
        EnableButton(i, true);
        ShowButton(i, true);
    }
    const bool makerCamera = CConfCamera::IsQelCamera() || CConfCamera::IsZedCamera();
    EnableButton(7, makerCamera);
    // Buttons the UI type keeps hidden until their state shows them.
    for (int i = 0; i < kToolButtonCount; ++i) {
        const ToolButtonPlace& place = ToolButton(i);
        if (!(g_nUiType == UiType::Custom ? place.shown2 : place.shown) && i != 4 && i != 8)
            ShowButton(i, false);
    }
    SetResizable(TRUE);
    if (m_recording.IsRecording()) {
        SetResizable(FALSE);
        EnableButton(14, false);
        EnableButton(15, false);
        EnableButton(0, false);
        EnableButton(3, true);
        EnableButton(7, m_recording.IsCameraRecording());
        EnableButton(8, m_recording.IsWindowRecording());
    } else {
        ShowButton(10, true);
        if (g_nUiType == UiType::Custom) {
            wchar_t name[256] = {};
            g_mngrVideoLib.GetName(g_pAppConfig->GetCameraConfig()->device, name);
            bool enabled = false;
            if (lstrcmpiW(name, L"Vistelle VT-700") == 0)
                enabled = !g_bCustomFlag;
            else if (CConfCamera::IsZedCamera())
                enabled = true;
            EnableButton(10, enabled);
        }
    }
    if (g_nLoginState == LoginState::LoggedOut)
        EnableButton(11, false);
    if (g_nLoginState != LoginState::InConference) {
        EnableButton(4, false);
        ShowButton(4, false);
        ShowButton(8, false);
        ShowButton(12, true);
    } else {
        if (m_videoFrame[1] == nullptr || !m_videoFrame[1]->IsInUse())
            EnableButton(4, false);
        EnableButton(0, false);
        ShowButton(2, false);
        ShowButton(8, true);
        ShowButton(12, false);
    }
}

void CDlgConfceEx::UpdateLoginImage()
{
    SetButtonImage(10, g_nLoginState == LoginState::LoggedOut  ? IDS_BUTTON_LOGIN
                       : g_nLoginState == LoginState::LoggedIn ? IDS_BUTTON_LOGOUT
                                                               : IDS_BUTTON_EXIT_CONFERENCE);
    if (m_userList != nullptr)
        m_userList->SetConferenceState(g_nLoginState == LoginState::InConference ? 1 : 0);
}

void CDlgConfceEx::UpdateCaptureImages()
{
    if (g_nLoginState != LoginState::InConference) {
        SetButtonImage(3, IDS_BUTTON_CAPTURE0);
    } else {
        SetButtonImage(3, IDS_BUTTON_CAPTURE1);
        SetButtonImage(4, IDS_BUTTON_CAPTURE2);
    }
}

void CDlgConfceEx::UpdatePauseImage()
{
    const bool paused = m_videoFrame[0] != nullptr && m_videoFrame[0]->GetPane() != nullptr &&
                        m_videoFrame[0]->GetPane()->IsPaused();
    SetButtonImage(2, paused ? IDS_BUTTON_PREVIEW_PLAY : IDS_BUTTON_PREVIEW_PAUSE);
}

void CDlgConfceEx::UpdateCameraRecordImage()
{
    SetButtonImage(7, m_recording.IsCameraRecording() ? IDS_BUTTON_MY_RECORD_STOP : IDS_BUTTON_MY_RECORD_START);
}

void CDlgConfceEx::UpdateWindowRecordImage()
{
    SetButtonImage(8, m_recording.IsWindowRecording() ? IDS_BUTTON_FULL_RECORD_STOP : IDS_BUTTON_FULL_RECORD_START);
}

// ------------------------------------------------------------ layout

LayoutInput CDlgConfceEx::LayoutState() const
{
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
    MONITORINFO monitor = {sizeof(monitor)};
    if (m_hWnd != nullptr && ::GetMonitorInfoW(::MonitorFromWindow(m_hWnd, MONITOR_DEFAULTTONEAREST), &monitor))
        in.screen = Size{monitor.rcWork.right - monitor.rcWork.left, monitor.rcWork.bottom - monitor.rcWork.top};
    else
        in.screen = Size{::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
    in.maximized = m_hWnd != nullptr && ::IsZoomed(m_hWnd);
    in.layoutMode = m_layoutMode;
    in.toolBarShown = m_toolBarShown != 0;
    in.toolBarTop = m_toolBarTop;
    in.userListShown = m_userListShown != 0;
    in.conferenceAvailable = m_conferenceAvailable != 0;
    return in;
}

void CDlgConfceEx::MoveChild(CWnd* child, const Rect& r)
{
    if (child == nullptr || child->m_hWnd == nullptr)
        return;
    child->SetWindowPos(nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                        SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

void CDlgConfceEx::CentreOnDesktop()
{
    if (m_hWnd != nullptr && !::IsZoomed(m_hWnd))
        CenterWindow(::GetDesktopWindow());
}

void CDlgConfceEx::ArrangeLayout(int resizeToCamera, int resizeToRemote)
{
    if (m_hWnd == nullptr)
        return;
    if (g_nLoginState == LoginState::InConference) {
        if (m_savedClientRect.IsRectEmpty())
            GetClientRect(&m_savedClientRect);
        if (resizeToRemote) {
            const Size size = ConferenceWindowSize(LayoutState());
            SetWindowPos(nullptr, 0, 0, size.w, size.h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            // Grown where it was centred while smaller, it would reach past
            // the screen's bottom: the invited side's picture and buttons cut.
            KeepWithinWorkArea();
        }
        const Children children = PlaceChildren(LayoutState());
        if (m_chat != nullptr) {
            if (children.chatShown)
                MoveChild(m_chat, children.chat);
            else
                m_chat->ShowWindow(SW_HIDE);
        }
        const int small = m_layoutMode == 1 ? 0 : 1;
        MoveChild(m_videoFrame[small], children.frame[small]);
        if (small == 1 && m_videoFrame[1] != nullptr)
            m_videoFrame[1]->UpdatePreviewRect();
        MoveChild(m_videoFrame[1 - small], children.frame[1 - small]);
    } else {
        if (!m_savedClientRect.IsRectEmpty()) {
            m_savedClientRect.SetRectEmpty();
            m_remoteSize = CSize(1280, 720);
        }
        CCameraConfig* camera = g_pAppConfig->GetCameraConfig();
        const Size raised = RaisedCamera(Size{camera->width, camera->height});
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
            if (g_pAppConfig->GetProductConfig()->option_record_method != 2)
                CentreOnDesktop();
        }
        if (m_videoFrame[1] != nullptr)
            m_videoFrame[1]->ShowWindow(SW_HIDE);
        const Children children = PlaceChildren(LayoutState());
        MoveChild(m_videoFrame[0], children.frame[0]);
        if (m_videoFrame[0] != nullptr)
            m_videoFrame[0]->UpdatePreviewRect();
    }
    if (::IsZoomed(m_hWnd))
        PlaceCaptionButtons();
}

void CDlgConfceEx::PlaceCaptionButtons()
{
    if (m_hWnd == nullptr)
        return;
    CBtnSkin* login = GetButton(10);
    CBtnSkin* list = GetButton(11);
    const CaptionPlacement place = conflayout::PlaceCaptionButtons(
        LayoutState(), login != nullptr ? login->GetWidth() : 0, list != nullptr ? list->GetWidth() : 0,
        list != nullptr ? list->GetHeight() : 0);
    for (int i = 0; i < 3; ++i)
        if (CBtnSkin* button = GetButton(14 + i))
            button->SetWindowPos(nullptr, place.captionX[i], place.captionY, 0, 0,
                                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (place.userListPlaced && m_userList != nullptr && m_userList->m_hWnd != nullptr)
        m_userList->SetWindowPos(nullptr, place.userList.left, place.userList.top,
                                 place.userList.right - place.userList.left,
                                 place.userList.bottom - place.userList.top, SWP_NOZORDER | SWP_NOACTIVATE);
    if (place.deviceButtonPlaced)
        if (CBtnSkin* device = GetButton(12))
            device->SetWindowPos(nullptr, place.deviceX, place.deviceY, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (login != nullptr)
        login->SetWindowPos(nullptr, place.loginX, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (place.listButtonPlaced && list != nullptr)
        list->SetWindowPos(nullptr, place.listX, place.listY, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (m_zoomSlider != nullptr)
        ::InvalidateRect(m_zoomSlider, nullptr, TRUE);
}

void CDlgConfceEx::PlaceToolButtons()
{
    const ToolPlacement place =
        conflayout::PlaceToolButtons(static_cast<int>(g_nUiType), static_cast<int>(g_nLoginState));
    for (int i = 0; i < kToolButtonCount; ++i) {
        CBtnSkin* button = GetButton(i);
        if (button == nullptr)
            continue;
        if (place.x[i] >= 0)
            button->SetWindowPos(nullptr, place.x[i], 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        if (place.shown[i] >= 0)
            button->ShowWindow(place.shown[i] ? SW_SHOW : SW_HIDE);
    }
    const RECT status = {470, 11, 630, 31};
    ::InvalidateRect(m_hWnd, &status, TRUE);
}

void CDlgConfceEx::SetStatusText(const wchar_t* text)
{
    m_statusText = text != nullptr ? text : L"";
    const RecordingKind kind = m_recording.Kind();
    const Rect old = {m_statusRect.left, m_statusRect.top, m_statusRect.right, m_statusRect.bottom};
    const Rect now = StatusRect(static_cast<int>(g_nUiType), static_cast<int>(g_nLoginState), kind, old);
    m_statusRect = CRect(now.left, now.top, now.right, now.bottom);
    if (m_hWnd == nullptr)
        return;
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
        RECT r = m_statusRect;
        ::DrawTextW(dc, m_statusText, -1, &r, DT_LEFT | DT_SINGLELINE);
    }
    ::EndPaint(m_hWnd, &paint);
}

void CDlgConfceEx::OnSizing(UINT edge, RECT* rect)
{
    if (rect == nullptr)
        return;
    if (rect->right - rect->left < 640) {
        if (edge == WMSZ_RIGHT || edge == WMSZ_TOPRIGHT || edge == WMSZ_BOTTOM || edge == WMSZ_BOTTOMRIGHT)
            rect->right = rect->left + 640;
        else
            rect->left = rect->right - 640;
    }
    if (rect->bottom - rect->top < 480) {
        if (edge == WMSZ_RIGHT || edge == WMSZ_BOTTOM || edge == WMSZ_BOTTOMLEFT || edge == WMSZ_BOTTOMRIGHT)
            rect->bottom = rect->top + 480;
        else
            rect->top = rect->bottom - 480;
    }
}

void CDlgConfceEx::OnSize(int cx, int)
{
    if (m_toolBar != nullptr && m_toolBar->m_hWnd != nullptr)
        m_toolBar->SetWindowPos(nullptr, 0, m_toolBarTop, cx, m_toolBarHeight, SWP_NOZORDER | SWP_NOACTIVATE);
    ArrangeLayout(0, 0);
    PlaceCaptionButtons();
    if (m_userList != nullptr && m_userList->m_hWnd != nullptr && m_userList->IsWindowVisible())
        PlaceUserListBeside(false);
}
