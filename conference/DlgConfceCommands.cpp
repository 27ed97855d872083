// The conference window's commands: the tool buttons' actions that are not
// the layout's, the menu of resource 133 and its commands, the camera and
// window recordings with their time, and the camera and device dialogs.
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
#include "view/RecordUtils.h"

namespace {

// The drawing tool each menu command selects.
struct DrawCommand
{
    UINT command;
    int drawType;
};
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
    return -1;
}

// The login item's text by the login state.
UINT LoginItemText(LoginState loginState)
{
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
    HMENU popup = ::GetSubMenu(menu, 0);
    ::RemoveMenu(menu, 0, MF_BYPOSITION);
    ::DestroyMenu(menu);

    ::ModifyMenuW(popup, ID_LOCAL_LOGIN, MF_BYCOMMAND | MF_STRING, ID_LOCAL_LOGIN,
                  LoadResString(LoginItemText(g_nLoginState)));
    if (g_nLoginState != LoginState::LoggedOut)
        ::EnableMenuItem(popup, ID_LOCAL_DEVICE_CHECK, MF_BYCOMMAND | MF_GRAYED);
    else
        ::EnableMenuItem(popup, ID_LOCAL_USER_LIST, MF_BYCOMMAND | MF_GRAYED);
    if (g_nLoginState == LoginState::LoggedOut && g_nUiType == UiType::Custom)
        ::EnableMenuItem(popup, ID_LOCAL_LOGIN, MF_BYCOMMAND | (LoginAllowedByCamera() ? MF_ENABLED : MF_GRAYED));
    return popup;
}

bool CDlgConfceEx::LoginAllowedByCamera() const
{
    wchar_t name[256] = {};
    g_mngrVideoLib.GetName(g_pAppConfig->GetCameraConfig()->device, name);
    if (lstrcmpiW(name, L"Vistelle VT-150") == 0 || lstrcmpiW(name, L"Vistelle VT-300") == 0)
        return false;
    if (lstrcmpiW(name, L"Vistelle VT-700") == 0)
        return !g_bCustomFlag;
    if (IsZedCamera())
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
    const int position = g_nUiType == UiType::Custom ? 2 : 1;
    HMENU popup = ::GetSubMenu(menu, position);
    ::RemoveMenu(menu, position, MF_BYPOSITION);
    ::DestroyMenu(menu);

    for (const DrawCommand& entry : kDrawCommands)
        ::CheckMenuItem(popup, entry.command,
                        MF_BYCOMMAND | (entry.drawType == g_drawingState.drawType ? MF_CHECKED : MF_UNCHECKED));
    return popup;
}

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

void CDlgConfceEx::SetDrawTool(int drawType)
{
    g_drawingState.drawType = g_drawingState.drawType == drawType ? DRAW_NONE : drawType;
}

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
        m_loginView.OnLoginButton();
        return true;
    case ID_LOCAL_DEVICE_CHECK:
        OnDeviceCheck();
        return true;
    case ID_LOCAL_USER_LIST:
        m_userListPlace.ShowUserListAgain();
        return true;
    case ID_DRAW_NONE:
        g_drawingState.drawType = DRAW_NONE;
        return true;
    default:
        return false;
    }
}

// ------------------------------------------------------------ tool buttons

bool CDlgConfceEx::OnFrameToolButton(int index)
{
    CDlgVideoFrame* own = m_videoFrame[0].Get();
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
        if (m_videoFrame[1])
            m_videoFrame[1]->TakeSnapshot();
        return true;
    case 5:
        TrackMenu(BuildDrawToolMenu());
        return true;
    case 6:
        for (const WindowOwner<CDlgVideoFrame>& frame : m_videoFrame)
            if (frame)
                frame->ClearDrawing(true);
        return true;
    case 7:
        OnCameraRecordButton();
        return true;
    case 8:
        OnWindowRecordButton();
        return true;
    case 9:
        RestartCamera(0, 0);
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
    RestartCamera(0, 0);
    if (IsZedCamera()) {
        g_nZoomMin = 100;
        g_nZoomStep = 100;
        g_nZoomMax = 600;
    } else {
        g_nZoomMin = 120;
        g_nZoomStep = 50;
        g_nZoomMax = 500;
    }
    if (m_zoomSlider != nullptr) {
        ::SendMessageW(m_zoomSlider, TBM_SETRANGE, FALSE, MAKELPARAM(g_nZoomMin, g_nZoomMax + 10));
        ::SendMessageW(m_zoomSlider, TBM_SETPOS, TRUE, g_nZoomMin);
    }
    if (m_videoFrame[0] && m_videoFrame[0]->m_hWnd != nullptr)
        m_videoFrame[0]->PostMessage(WM_SET_ZOOM, static_cast<WPARAM>(g_nZoomMin), 0);
    UpdateToolButtons();
    ArrangeLayout(1, 1);
    CentreOnDesktop();
    ::SetFocus(m_hWnd);
}

void CDlgConfceEx::OnDeviceCheck()
{
    CDlgVideoFrame* own = m_videoFrame[0].Get();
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

// ------------------------------------------------------------ recording time

void CDlgConfceEx::ShowRecordTime()
{
    if (m_recordStart == 0)
        return;
    const long long seconds = (static_cast<long long>(::GetTickCount64()) - m_recordStart) / 1000;
    CStringW text;
    text.Format(L"%02d:%02d:%02d", static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60),
                static_cast<int>(seconds % 60));
    SetStatusText(text);
}

// ------------------------------------------------------------ recording

CRecordUtils& CDlgConfceEx::Recorder()
{
    // Made at the first recording: it loads the screen recorder library.
    if (m_recorder == nullptr)
        m_recorder = new CRecordUtils;
    return *m_recorder;
}

bool CDlgConfceEx::AskRecordWithoutVoice()
{
    if (g_bVoiceFlowing != 0)
        return true;
    return ShowMessageBox(m_hWnd, LoadResString(IDS_NO_VOICE_DATA), LoadResString(IDS_RECORD_CAPTION),
                          MB_YESNO | MB_TOPMOST | MB_ICONQUESTION) == IDYES;
}

CStringW CDlgConfceEx::RecordingStopText(const CRecordUtils& recorder)
{
    CStringW text;
    switch (recorder.stopResult) {
    case RECORD_STOP_NOTHING:
        text = LoadResString(IDS_RECORD_NOTHING);
        break;
    case RECORD_STOP_NO_SOUND:
        text.Format(LoadResString(IDS_RECORD_NO_SOUND).GetString(), recorder.outputPath);
        break;
    case RECORD_STOP_KEPT:
        text.Format(LoadResString(IDS_RECORD_KEPT).GetString(), recorder.outputPath, recorder.keptPath);
        break;
    case RECORD_STOP_NOT_JOINED:
        text.Format(LoadResString(IDS_RECORD_NOT_JOINED).GetString(), recorder.keptPath);
        break;
    default:
        break;
    }
    return text;
}

CStringW CDlgConfceEx::StopRecording()
{
    Recorder().StopRecord(1, m_recordMethod, 1);
    const CStringW text = RecordingStopText(Recorder());
    if (!text.IsEmpty())
        LogWriteln(0, L"CDlgConfceEx : %s", text.GetString());
    return text;
}

void CDlgConfceEx::TellRecordingProblem(const CStringW& text)
{
    if (!text.IsEmpty())
        ShowMessageBox(m_hWnd, text, LoadResString(IDS_RECORD_CAPTION), MB_OK | MB_ICONWARNING);
}

void CDlgConfceEx::StartRecordTime()
{
    m_recordStart = static_cast<long long>(::GetTickCount64());
    SetTimer(kTimerRecordTime, 1000);
}

void CDlgConfceEx::StopRecordTime()
{
    KillTimer(kTimerRecordTime);
    m_recordStart = 0;
    SetStatusText(L"");
}

void CDlgConfceEx::OnCameraRecordButton()
{
    bool stopped = false;
    if (m_cameraRecording) {
        g_bCameraRecording = 0;
        StopRecordTime();
        if (IsQelCamera() || IsZedCamera()) {
            StopCameraRecording();
            stopped = true;
        }
    } else {
        if (::IsZoomed(m_hWnd)) {
            CRect client;
            GetClientRect(&client);
            ShowWindow(SW_RESTORE);
            SetWindowPos(nullptr, 0, 0, client.Width(), client.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
            PumpMessages(1, 0);
        }
        int started = 0;
        if (IsQelCamera()) {
            started = StartCameraRecording();
        } else if (IsZedCamera()) {
            if (m_zoomSlider != nullptr)
                ::SendMessageW(m_zoomSlider, TBM_SETPOS, TRUE, 0);
            PumpMessages(1, 0);
            started = StartZedCameraRecording();
        }
        if (started) {
            g_bCameraRecording = 1;
            StartRecordTime();
        }
    }
    ::SetFocus(m_hWnd);
    UpdateToolButtons();
    // The button rests until timer 4 while the recording is put together.
    if (stopped)
        EnableButton(7, false);
}

void CDlgConfceEx::OnWindowRecordButton()
{
    if (m_windowRecording) {
        StopRecordTime();
        StopWindowRecording();
    } else {
        CentreOnDesktop();
        if (StartWindowRecording())
            StartRecordTime();
    }
    ::SetFocus(m_hWnd);
    UpdateToolButtons();
}

// Puts the camera size saved at the start back into the configuration.
bool CDlgConfceEx::RestoreRecordedCameraSize()
{
    CCameraConfig* camera = g_pAppConfig->GetCameraConfig();
    const CRecordingState& saved = Recorder().state;
    if (camera->width == saved.savedWidth && camera->height == saved.savedHeight)
        return false;
    camera->width = static_cast<unsigned short>(saved.savedWidth);
    camera->height = static_cast<unsigned short>(saved.savedHeight);
    g_pAppConfig->SaveUserSettings();
    return true;
}

void CDlgConfceEx::SaveCameraSizeForRecording()
{
    const CCameraConfig* camera = g_pAppConfig->GetCameraConfig();
    Recorder().state.savedWidth = camera->width;
    Recorder().state.savedHeight = camera->height;
}

int CDlgConfceEx::FinishCameraRecordingStart(BOOL started)
{
    if (!started) {
        m_cameraRecording = FALSE;
        if (g_nLoginState != LoginState::InConference && RestoreRecordedCameraSize()) {
            RestartCamera(0, 0);
            ArrangeLayout(1, 1);
        }
    }
    Recorder().state.cameraRecording = m_cameraRecording;
    UpdateCameraRecordImage();
    return started ? 1 : 0;
}

int CDlgConfceEx::StartCameraRecording()
{
    if (m_cameraRecordIdle != 1 || !AskRecordWithoutVoice())
        return 0;
    LogWriteln(0, L"녹화시작");
    CRect rect;
    GetWindowRect(&rect);
    m_recordMethod = g_pAppConfig->GetProductConfig()->option_record_method;
    m_cameraRecording = TRUE;
    SaveCameraSizeForRecording();
    const CCameraConfig* camera = g_pAppConfig->GetCameraConfig();
    if (camera->width > 320 || camera->height > 240) {
        RestartCamera(640, 25);
        ArrangeLayout(1, 1);
        PumpMessages(50, 10);
    }
    const COptionConfig* option = g_pAppConfig->GetOptionConfig();
    SetQelExtensionUnits(option->record_quality2, option->record_frame2, option->record_resolution2, 0);
    const BOOL started = Recorder().StartRecord(m_hWnd, rect.left, rect.top, rect.right, rect.bottom, m_recordMethod);
    return FinishCameraRecordingStart(started);
}

int CDlgConfceEx::StartZedCameraRecording()
{
    if (m_cameraRecordIdle != 1 || !AskRecordWithoutVoice())
        return 0;
    LogWriteln(0, L"녹화시작");
    m_recordMethod = RECMODE_SCREEN_AVI;
    m_cameraRecording = TRUE;
    SaveCameraSizeForRecording();
    const COptionConfig* option = g_pAppConfig->GetOptionConfig();
    RestartCamera(GetResolutionWidth(static_cast<unsigned>(option->record_resolution2)), 25);
    ArrangeLayout(1, 1);
    CentreOnDesktop();
    // The own camera's picture on the screen.
    CRect rect(0, 0, 0, 0);
    if (m_videoFrame[0] && m_videoFrame[0]->GetPane() != nullptr &&
        m_videoFrame[0]->GetPane()->m_hWnd != nullptr)
        m_videoFrame[0]->GetPane()->GetWindowRect(&rect);
    const BOOL started = Recorder().StartRecord(m_hWnd, rect.left, rect.top, rect.right, rect.bottom, m_recordMethod);
    return FinishCameraRecordingStart(started);
}

void CDlgConfceEx::StopCameraRecording()
{
    if (m_cameraRecordIdle == 1)
        return;
    m_cameraRecording = FALSE;
    Recorder().state.cameraRecording = 0;
    const CStringW problem = StopRecording();
    UpdateCameraRecordImage();
    EnableButton(7, false);
    if (g_nLoginState != LoginState::InConference) {
        RestoreRecordedCameraSize();
        if (IsQelCamera())
            PumpMessages(50, 10);
        RestartCamera(0, 0);
        ArrangeLayout(1, 1);
    }
    SetTimer(kTimerRecordButton, 1000);
    TellRecordingProblem(problem);
}

int CDlgConfceEx::StartWindowRecording()
{
    if (m_windowRecordIdle != 1 || !AskRecordWithoutVoice())
        return 0;
    LogWriteln(0, L"녹화시작2");
    CRect rect;
    GetWindowRect(&rect);
    m_windowRecording = TRUE;
    m_recordMethod = RECMODE_COM_CAPTURE;
    const BOOL started =
        Recorder().StartRecord(m_hWnd, rect.left, rect.top, rect.right, rect.bottom, RECMODE_COM_CAPTURE);
    if (!started)
        m_windowRecording = FALSE;
    else
        SetWindowPos(HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    Recorder().state.windowRecording = m_windowRecording;
    UpdateWindowRecordImage();
    return started ? 1 : 0;
}

void CDlgConfceEx::StopWindowRecording()
{
    if (m_windowRecordIdle == 1)
        return;
    m_windowRecording = FALSE;
    Recorder().state.windowRecording = 0;
    const CStringW problem = StopRecording();
    SetWindowPos(HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    UpdateWindowRecordImage();
    TellRecordingProblem(problem);
}

void CDlgConfceEx::StopRecordingsAtExit()
{
    if (m_cameraRecording) {
        g_bCameraRecording = 0;
        m_cameraRecording = FALSE;
        StopRecording();  // the window is going: the log keeps what became of it
    }
    if (m_windowRecording) {
        m_windowRecording = FALSE;
        StopRecording();
    }
    delete m_recorder;
    m_recorder = nullptr;
}
