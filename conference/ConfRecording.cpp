/*
 * Runs two recordings, of the own camera's picture and of the whole window, through one recorder
 * that both share. A button handler chooses between start and stop. A start asks about missing
 * voice, prepares the camera or the window, hands the recorder a screen rectangle and, on success,
 * starts the recording time. A stop clears the running flag, keeps the recorder's result as text,
 * puts the window or, outside a meeting, the camera back, and only then tells the user. At exit
 * the recordings end without that putting back and without a message box.
 */
#include "conference/ConfRecording.h"

#include <windows.h>

#include "classlib/window/MessageBox.h"
#include "classlib/window/Wnd.h"
#include "conference/RecordingRules.h"
#include "foundation/AppGlobals.h"
#include "foundation/ConfigStore.h"
#include "foundation/LoadResString.h"
#include "foundation/LoggerBinding.h"
#include "foundation/OptionTables.h"
#include "media/bindings/MngrAudioLib.h"
#include "resources/resource.h"
#include "view/DlgVideo.h"
#include "view/DlgVideoFrame.h"
#include "view/RecordUtils.h"

using camprofiles::CameraSize;
using camprofiles::RecordingCamera;
using recrules::CameraButton;

CConfRecording::CConfRecording(CRecordingSite& site, CConfCamera& camera) : m_site(site), m_camera(camera) {}

// Defined here because the header only forward-declares CRecordUtils, and the unique_ptr needs the
// whole type to delete the recorder.
CConfRecording::~CConfRecording() = default;

conflayout::RecordingKind CConfRecording::Kind() const
{
    // Should both flags be set, the camera's recording is the one reported.
    return m_cameraRecording   ? conflayout::CameraRecording
           : m_windowRecording ? conflayout::WindowRecording
                               : conflayout::NoRecording;
}

bool CConfRecording::WindowMayMove() const
{
    return recrules::WindowMayMove(IsRecording(), m_recordMethod);
}

void CConfRecording::OnTimer(UINT_PTR id)
{
    if (id == kTimerRecordTime) {
        ShowRecordTime();
    } else if (id == kTimerRecordButton) {
        // A window timer repeats until it is killed, and this rest is to end once.
        m_site.Window().KillTimer(kTimerRecordButton);
        m_site.EnableButton(7, true);
    }
}

// ------------------------------------------------------------ recording time

void CConfRecording::ShowRecordTime()
{
    // A WM_TIMER already queued survives KillTimer; without this test it would write a time over
    // the text StopRecordTime has just cleared.
    if (m_recordStart == 0)
        return;
    // The text is made from elapsed milliseconds: a start at tick 10000, seen at tick 75000,
    // passes 65000.
    const std::wstring text = recrules::RecordTimeText(static_cast<long long>(::GetTickCount64()) - m_recordStart);
    m_site.SetStatusText(text.c_str());
}

void CConfRecording::StartRecordTime()
{
    m_recordStart = static_cast<long long>(::GetTickCount64());
    m_site.Window().SetTimer(kTimerRecordTime, 1000);
}

void CConfRecording::StopRecordTime()
{
    m_site.Window().KillTimer(kTimerRecordTime);
    m_recordStart = 0;
    m_site.SetStatusText(L"");
}

// ------------------------------------------------------------ the recorder

CRecordUtils& CConfRecording::Recorder()
{
    // Made at the first recording: it loads the screen recorder library.
    if (!m_recorder)
        m_recorder.reset(new CRecordUtils);
    return *m_recorder;
}

// Without flowing voice the user decides, and anything but Yes refuses the start. The starts test
// their idle flag first, so a start that is not allowed asks nothing.
bool CConfRecording::AskRecordWithoutVoice()
{
    if (g_bVoiceFlowing != 0)
        return true;
    return ShowMessageBox(m_site.Window().m_hWnd, LoadResString(IDS_NO_VOICE_DATA), LoadResString(IDS_RECORD_CAPTION),
                          MB_YESNO | MB_TOPMOST | MB_ICONQUESTION) == IDYES;
}

// Turns the recorder's stop result into text. Outside the None case the resource string is a
// format whose placeholders must match the paths passed, in number and order. An empty result
// means there is nothing to tell.
CStringW CConfRecording::RecordingStopText(const CRecordUtils& recorder)
{
    const recrules::StopMessage message = recrules::StopMessageOf(recorder.stopResult);
    CStringW text;
    switch (message.paths) {
    case recrules::StopPaths::None:
        if (message.textId != 0)
            text = LoadResString(message.textId);
        break;
    case recrules::StopPaths::Output:
        text.Format(LoadResString(message.textId).GetString(), recorder.outputPath);
        break;
    case recrules::StopPaths::OutputAndKept:
        text.Format(LoadResString(message.textId).GetString(), recorder.outputPath, recorder.keptPath);
        break;
    case recrules::StopPaths::Kept:
        text.Format(LoadResString(message.textId).GetString(), recorder.keptPath);
        break;
    }
    return text;
}

// Relies on m_recordMethod still holding the method of the start. The stop comes first, since the
// text is made from the result it leaves in the recorder.
CStringW CConfRecording::StopRecording()
{
    Recorder().StopRecord(1, m_recordMethod, 1);
    const CStringW text = RecordingStopText(Recorder());
    if (!text.IsEmpty())
        LogWriteln(0, L"CConfRecording : %s", text.GetString());
    return text;
}

void CConfRecording::TellRecordingProblem(const CStringW& text)
{
    if (!text.IsEmpty())
        ShowMessageBox(m_site.Window().m_hWnd, text, LoadResString(IDS_RECORD_CAPTION), MB_OK | MB_ICONWARNING);
}

// ------------------------------------------------------------ buttons

void CConfRecording::ShowCameraRecordState()
{
    m_site.UpdateCameraRecordImage();
    // The idle flag follows m_cameraRecording, so callers settle that one first. While a start is
    // under way m_cameraRecording is already true and the idle flag not yet false;
    // StopCameraRecording returns at once in that time.
    m_cameraRecordIdle = !m_cameraRecording;
}

void CConfRecording::ShowWindowRecordState()
{
    m_site.UpdateWindowRecordImage();
    m_windowRecordIdle = !m_windowRecording;
}

void CConfRecording::OnCameraRecordButton()
{
    CWnd& window = m_site.Window();
    // The running flag and the camera's kind decide what the press means. StopTimeOnly ends the
    // shown time and clears g_bCameraRecording without stopping the recorder. An action that is
    // neither a stop nor one of the two starts leaves started at 0, so no time runs.
    const CameraButton action = recrules::CameraButtonAction(m_cameraRecording, CConfCamera::Kind());
    bool stopped = false;
    if (action == CameraButton::Stop || action == CameraButton::StopTimeOnly) {
        g_bCameraRecording = 0;
        StopRecordTime();
        if (action == CameraButton::Stop) {
            StopCameraRecording();
            stopped = true;
        }
    } else {
        // A maximised window is restored but takes the size of its maximised client area: with a
        // client of 1920 by 1040 the window becomes 1920 by 1040, placed at 0, 0. This comes
        // before the starts, which read the window's rectangle or centre it.
        if (::IsZoomed(window.m_hWnd)) {
            CRect client;
            window.GetClientRect(&client);
            window.ShowWindow(SW_RESTORE);
            window.SetWindowPos(nullptr, 0, 0, client.Width(), client.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
            m_site.PumpMessages(1, 0);
        }
        int started = 0;
        if (action == CameraButton::StartQel) {
            started = StartCameraRecording();
        } else if (action == CameraButton::StartZed) {
            m_site.SetZoomPos(0);
            m_site.PumpMessages(1, 0);
            started = StartZedCameraRecording();
        }
        if (started) {
            g_bCameraRecording = 1;
            StartRecordTime();
        }
    }
    ::SetFocus(window.m_hWnd);
    m_site.UpdateToolButtons();
    // The button rests until kTimerRecordButton while the recording is put together.
    if (stopped)
        m_site.EnableButton(7, false);
}

void CConfRecording::OnWindowRecordButton()
{
    if (m_windowRecording) {
        StopRecordTime();
        StopWindowRecording();
    } else {
        // The place is taken before the centring changes it, and StartWindowRecording reads the
        // window's rectangle after the centring. A refused or failed start puts the window back
        // here; after a good one StopWindowRecording does.
        KeepWindowPlace();
        m_site.CentreOnDesktop();
        if (StartWindowRecording())
            StartRecordTime();
        else
            PutWindowBack();
    }
    ::SetFocus(m_site.Window().m_hWnd);
    m_site.UpdateToolButtons();
}

void CConfRecording::KeepWindowPlace()
{
    CWnd& window = m_site.Window();
    // Cleared first, so that a place from an earlier recording is not used when the window is
    // maximised or minimised now.
    m_windowPlaceKept = false;
    if (window.m_hWnd == nullptr || ::IsZoomed(window.m_hWnd) || ::IsIconic(window.m_hWnd))
        return;
    CRect rect;
    window.GetWindowRect(&rect);
    m_windowPlace = POINT{rect.left, rect.top};
    m_windowPlaceKept = true;
}

void CConfRecording::PutWindowBack()
{
    CWnd& window = m_site.Window();
    if (!m_windowPlaceKept || window.m_hWnd == nullptr || ::IsZoomed(window.m_hWnd) || ::IsIconic(window.m_hWnd))
        return;
    m_windowPlaceKept = false;
    // The user list beside it follows the move.
    window.SetWindowPos(nullptr, m_windowPlace.x, m_windowPlace.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// ------------------------------------------------------------ the camera's picture

// Puts the camera size saved at the start back into the configuration.
bool CConfRecording::RestoreRecordedCameraSize()
{
    // False means the configuration already holds the saved size: nothing is written, and after a
    // failed start the camera needs no restart.
    CCameraConfig* camera = g_pAppConfig->GetCameraConfig();
    const CRecordingState& saved = Recorder().state;
    if (camera->width == saved.savedWidth && camera->height == saved.savedHeight)
        return false;
    camera->width = static_cast<unsigned short>(saved.savedWidth);
    camera->height = static_cast<unsigned short>(saved.savedHeight);
    g_pAppConfig->SaveUserSettings();
    return true;
}

void CConfRecording::SaveCameraSizeForRecording()
{
    // Must run before the camera is restarted for the recording, as RestoreRecordedCameraSize
    // compares with this size and puts it back.
    const CCameraConfig* camera = g_pAppConfig->GetCameraConfig();
    Recorder().state.savedWidth = camera->width;
    Recorder().state.savedHeight = camera->height;
}

// Common end of both camera starts, which have set m_cameraRecording beforehand. On failure the
// flag is taken back and, outside a meeting, a changed camera size is restored. The recorder's
// state and the idle flag are then set from the flag, so a failed start can be tried again.
int CConfRecording::FinishCameraRecordingStart(BOOL started)
{
    if (!started) {
        m_cameraRecording = false;
        if (g_nLoginState != LoginState::InConference && RestoreRecordedCameraSize()) {
            m_camera.RestartCamera(0, 0);
            m_site.ArrangeLayout(1, 1);
        }
    }
    Recorder().state.cameraRecording = m_cameraRecording ? 1 : 0;
    ShowCameraRecordState();
    return started ? 1 : 0;
}

int CConfRecording::StartCameraRecording()
{
    if (!m_cameraRecordIdle || !AskRecordWithoutVoice())
        return 0;
    LogWriteln(0, L"녹화시작");
    CWnd& window = m_site.Window();
    CRect rect;
    window.GetWindowRect(&rect);
    m_recordMethod = g_pAppConfig->GetProductConfig()->option_record_method;
    m_cameraRecording = true;
    SaveCameraSizeForRecording();
    const CCameraConfig* camera = g_pAppConfig->GetCameraConfig();
    const RecordingCamera recording =
        camprofiles::RecordingCameraOf(camprofiles::CameraKind::Qel, CameraSize{camera->width, camera->height}, 0);
    if (recording.start.restart) {
        m_camera.RestartCamera(recording.start.width, recording.start.frameRate);
        m_site.ArrangeLayout(1, 1);
        m_site.PumpMessages(50, 10);
    }
    const COptionConfig* option = g_pAppConfig->GetOptionConfig();
    CConfCamera::SetQelExtensionUnits(option->record_quality2, option->record_frame2, option->record_resolution2, 0);
    const BOOL started =
        Recorder().StartRecord(window.m_hWnd, rect.left, rect.top, rect.right, rect.bottom, m_recordMethod);
    return FinishCameraRecordingStart(started);
}

int CConfRecording::StartZedCameraRecording()
{
    if (!m_cameraRecordIdle || !AskRecordWithoutVoice())
        return 0;
    LogWriteln(0, L"녹화시작");
    m_recordMethod = RECMODE_SCREEN_AVI;
    m_cameraRecording = true;
    SaveCameraSizeForRecording();
    const CCameraConfig* camera = g_pAppConfig->GetCameraConfig();
    const COptionConfig* option = g_pAppConfig->GetOptionConfig();
    const RecordingCamera recording =
        camprofiles::RecordingCameraOf(camprofiles::CameraKind::Zed, CameraSize{camera->width, camera->height},
                                       GetResolutionWidth(static_cast<unsigned>(option->record_resolution2)));
    // Restart, layout and centring all come before the pane's rectangle is read below, since they
    // can move or resize the pane and the recorder is handed its screen coordinates.
    m_camera.RestartCamera(recording.start.width, recording.start.frameRate);
    m_site.ArrangeLayout(1, 1);
    m_site.CentreOnDesktop();
    // The own camera's picture on the screen.
    CRect rect(0, 0, 0, 0);
    CDlgVideoFrame* own = m_site.VideoFrame(0);
    if (own != nullptr && own->GetPane() != nullptr && own->GetPane()->m_hWnd != nullptr)
        own->GetPane()->GetWindowRect(&rect);
    const BOOL started =
        Recorder().StartRecord(m_site.Window().m_hWnd, rect.left, rect.top, rect.right, rect.bottom, m_recordMethod);
    return FinishCameraRecordingStart(started);
}

void CConfRecording::StopCameraRecording()
{
    if (m_cameraRecordIdle)
        return;
    m_cameraRecording = false;
    Recorder().state.cameraRecording = 0;
    // The text is kept until the end: the message box waits for the user, and the camera, layout
    // and button timer should not wait with it.
    const CStringW problem = StopRecording();
    ShowCameraRecordState();
    m_site.EnableButton(7, false);
    // In a meeting the camera is left as it runs. Otherwise it is restarted, whether or not the
    // saved size differed from the configured one.
    if (g_nLoginState != LoginState::InConference) {
        RestoreRecordedCameraSize();
        if (camprofiles::SettlesAfterRestart(CConfCamera::Kind()))
            m_site.PumpMessages(50, 10);
        m_camera.RestartCamera(0, 0);
        m_site.ArrangeLayout(1, 1);
    }
    m_site.Window().SetTimer(kTimerRecordButton, 1000);
    TellRecordingProblem(problem);
}

// ------------------------------------------------------------ the whole window

int CConfRecording::StartWindowRecording()
{
    if (!m_windowRecordIdle || !AskRecordWithoutVoice())
        return 0;
    LogWriteln(0, L"녹화시작2");
    CWnd& window = m_site.Window();
    CRect rect;
    window.GetWindowRect(&rect);
    m_windowRecording = true;
    m_recordMethod = RECMODE_COM_CAPTURE;
    const BOOL started =
        Recorder().StartRecord(window.m_hWnd, rect.left, rect.top, rect.right, rect.bottom, RECMODE_COM_CAPTURE);
    if (!started)
        m_windowRecording = false;
    else
        window.SetWindowPos(HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    Recorder().state.windowRecording = m_windowRecording ? 1 : 0;
    ShowWindowRecordState();
    return started ? 1 : 0;
}

// Leaves the recording time to its callers: OnWindowRecordButton and EndWindowRecording stop it
// first.
void CConfRecording::StopWindowRecording()
{
    if (m_windowRecordIdle)
        return;
    m_windowRecording = false;
    Recorder().state.windowRecording = 0;
    const CStringW problem = StopRecording();
    m_site.Window().SetWindowPos(HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    PutWindowBack();
    ShowWindowRecordState();
    TellRecordingProblem(problem);
}

void CConfRecording::EndWindowRecording()
{
    // The recording time is shared, so without this test leaving a meeting would also end the time
    // of a camera recording.
    if (!m_windowRecording)
        return;
    StopRecordTime();
    StopWindowRecording();
}

// ------------------------------------------------------------ exit

void CConfRecording::StopAtExit()
{
    StopRecordTime();
    m_site.Window().KillTimer(kTimerRecordButton);
    StopRecordingsAtExit();
}

void CConfRecording::StopRecordingsAtExit()
{
    if (m_cameraRecording) {
        g_bCameraRecording = 0;
        m_cameraRecording = false;
        StopRecording();  // the window is going: the log keeps what became of it
    }
    if (m_windowRecording) {
        m_windowRecording = false;
        StopRecording();
    }
    // Comes last, because StopRecording goes through Recorder(), which would make a new recorder
    // if this one were gone.
    m_recorder.reset();
}
