// The conference window's camera and window recordings with their time. The
// tool buttons' and menus' commands are CConfCommands'.
#include "conference/DlgConfceEx.h"

#include <windows.h>

#include "classlib/window/MessageBox.h"
#include "foundation/AppGlobals.h"
#include "foundation/ConfigStore.h"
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
#include "view/DlgVideo.h"
#include "view/DlgVideoFrame.h"
#include "view/DrawPacket.h"
#include "view/RecordUtils.h"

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
            m_toolButtons.SetZoomPos(0);
            PumpMessages(1, 0);
            started = StartZedCameraRecording();
        }
        if (started) {
            g_bCameraRecording = 1;
            StartRecordTime();
        }
    }
    ::SetFocus(m_hWnd);
    m_toolButtons.UpdateToolButtons();
    // The button rests until timer 4 while the recording is put together.
    if (stopped)
        m_toolButtons.EnableButton(conflayout::kToolCameraRecord, false);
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
    m_toolButtons.UpdateToolButtons();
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
    m_toolButtons.UpdateCameraRecordImage();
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
    m_toolButtons.UpdateCameraRecordImage();
    m_toolButtons.EnableButton(conflayout::kToolCameraRecord, false);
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
    m_toolButtons.UpdateWindowRecordImage();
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
    m_toolButtons.UpdateWindowRecordImage();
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
