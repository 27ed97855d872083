#include "devcheck/DeviceCheckDlg.h"

#include <commctrl.h>

#include "devcheck/DevicePack.h"
#include "devcheck/WizardDialogs.h"
#include "devcheck/WizardSettings.h"
#include "devcheck/WizardShell.h"

namespace {

const int kSpeakerSlider = 4334;
const int kSpeakerList = 4336;
const int kMeter = 4347;
const int kMicSlider = 4349;
const int kMicList = 4351;
const int kPreview = 4362;
const int kCameraList = 4367;
const int kSizeList = 4369;
const int kFrameSlider = 4371;

}  // namespace

BOOL CDeviceCheckDlg::OnInitDialog()
{
    CreateWizard();
    return CBaseDlg::OnInitDialog();
}

void CDeviceCheckDlg::CreateWizard()
{
    CreateWizardObjects(m_hWnd);
    SetUpWindow();
    m_panel.Create(m_hWnd, g_wizardSettings.autoOption);
    m_speaker.Create(m_hWnd);
    m_mic.Create(m_hWnd);
    m_video.Create(m_hWnd);

    g_devicePack->FillOutputList(m_speaker.Item(kSpeakerList));
    g_devicePack->FillInputList(m_mic.Item(kMicList));
    g_devicePack->SetPreviewTarget(m_video.Item(kPreview));
    HWND cameras = m_video.Item(kCameraList);
    g_devicePack->FillCameraList(cameras);
    const int camera = InitialCamera(cameras);
    if (camera < 0) {
        EnableVideoChoices(false);
    } else {
        EnableVideoChoices(true);
        g_devicePack->FillResolutionList(camera, m_video.Item(kSizeList));
    }
    ::SendMessageW(m_video.Item(kFrameSlider), TBM_SETPOS, TRUE, g_wizardSettings.camFrame);
    m_video.ShowFrameRate(g_wizardSettings.camFrame);
}

void CDeviceCheckDlg::EnableVideoChoices(bool enable)
{
    ::EnableWindow(m_video.Item(kSizeList), enable);
    ::EnableWindow(m_video.Item(kFrameSlider), enable);
}

bool CDeviceCheckDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    if (const int list = ListSelectionChanged(message, wParam)) {
        OnListChanged(list);
        result = 0;
        return true;
    }
    if (const int slider = SliderReleased(message, lParam)) {
        OnSliderReleased(slider);
        result = 0;
        return true;
    }
    switch (message) {
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) >= kPanelCancel) {
            OnCommand(LOWORD(wParam));
            result = 0;
            return true;
        }
        break;
    case WM_PREVIEW_STARTED:
        if (LOWORD(wParam) == 0 && g_stepState != nullptr) {
            g_stepState->videoResult = lParam != 0 ? kPassed : kFailed;
            Invalidate();
        }
        result = 0;
        return true;
    case WM_DESTROY:
        CBaseDlg::OnMessage(message, wParam, lParam, result);
        OnDestroy();
        return true;
    default:
        break;
    }
    return CBaseDlg::OnMessage(message, wParam, lParam, result);
}

void CDeviceCheckDlg::ShowCodes(int speaker, int mic, int video)
{
    m_speaker.ShowCode(speaker, *g_stepState);
    m_mic.ShowCode(mic, *g_stepState);
    m_video.ShowCode(video, *g_stepState);
}

void CDeviceCheckDlg::Speaker(bool on)
{
    SpeakerSwitch(on, m_speaker.Item(kSpeakerSlider));
}

void CDeviceCheckDlg::StopSpeaker()
{
    g_devicePack->TestSound(false);
    Speaker(false);
}

void CDeviceCheckDlg::Microphone(bool on)
{
    MicrophoneSwitch(on, m_mic.Item(kMeter), m_mic.Item(kMicSlider));
}

void CDeviceCheckDlg::CameraOn(bool on)
{
    g_devicePack->Camera(on, g_wizardSettings.camIdx);
}

void CDeviceCheckDlg::GoToStep(int step)
{
    m_panel.HighlightStep(step);
    ShowCodes(step == kStepSpeaker ? 2 : 0, step == kStepMic ? 7 : 0, step == kStepVideo ? 14 : 0);
    g_stepState->step = step;
    Invalidate();
    switch (step) {
    case kStepSpeaker:
        g_devicePack->SetTestMode(kModePlain);
        Microphone(false);
        CameraOn(false);
        Speaker(true);
        g_devicePack->TestSound(true);
        break;
    case kStepMic:
        g_devicePack->SetTestMode(kModeLoopback);
        CameraOn(false);
        g_devicePack->TestSound(false);
        Speaker(true);
        Microphone(true);
        break;
    case kStepVideo:
        g_devicePack->SetTestMode(kModePlain);
        g_devicePack->TestSound(false);
        Speaker(false);
        Microphone(false);
        if (::SendMessageW(m_video.Item(kCameraList), CB_GETCOUNT, 0, 0) < 0) {
            CameraOn(false);
            m_video.ShowCode(16, *g_stepState);
            g_stepState->videoResult = kFailed;
        } else {
            CameraOn(true);
        }
        break;
    default:
        break;
    }
}

void CDeviceCheckDlg::BackToStart()
{
    m_panel.HighlightStep(kStepStart);
    ShowCodes(0, 0, 0);
    g_stepState->step = kStepStart;
    Invalidate();
}

void CDeviceCheckDlg::OnCommand(int id)
{
    StepState& state = *g_stepState;
    switch (id) {
    case kPanelCancel:
        EndDialog(IDCANCEL);
        break;
    case kPanelOk:
        EndDialog(IDOK);
        break;
    case kPanelAutoOption:
        g_wizardSettings.autoOption = m_panel.AutoOption(g_wizardSettings.autoOption);
        break;
    case kPanelTestSpeaker:
    case kPanelTestMic:
    case kPanelTestVideo: {
        CWaitCursor wait;
        GoToStep(id == kPanelTestSpeaker ? kStepSpeaker : id == kPanelTestMic ? kStepMic : kStepVideo);
        break;
    }
    // Speaker.
    case 4328:
        g_devicePack->TestSound(true);
        break;
    case 4329:
    case 4330:
        StopSpeaker();
        state.speakerResult = id == 4329 ? kPassed : kFailed;
        Invalidate();
        m_speaker.ShowCode(id == 4329 ? 5 : 6, state);
        break;
    case 4331:
    case 4345:
    case 4360:
        BackToStart();
        break;
    case 4332:
        if (m_speaker.NextStep() > 0)
            GoToStep(m_speaker.NextStep());
        break;
    // Microphone.
    case 4343:
    case 4344:
        Microphone(false);
        state.micResult = id == 4343 ? kPassed : kFailed;
        Invalidate();
        m_mic.ShowCode(id == 4343 ? 10 : 11, state);
        break;
    case 4346:
        if (m_mic.NextStep() > 0)
            GoToStep(m_mic.NextStep());
        break;
    // Video.
    case 4357:
    case 4358:
        CameraOn(false);
        state.videoResult = id == 4357 ? kPassed : kFailed;
        Invalidate();
        m_video.ShowCode(id == 4357 ? 15 : 16, state);
        break;
    case 4359:
        RunCaptureProgram();
        break;
    case 4361:
        if (m_video.NextStep() > 0)
            GoToStep(m_video.NextStep());
        break;
    default:
        break;
    }
}

void CDeviceCheckDlg::OnListChanged(int id)
{
    if (id == kSpeakerList || id == kMicList) {
        const bool input = id == kMicList;
        ChangeSoundDevice(input, input ? m_mic.Item(kMicList) : m_speaker.Item(kSpeakerList), m_mic.Item(kMeter),
                          input ? m_mic.Item(kMicSlider) : m_speaker.Item(kSpeakerSlider));
        return;
    }
    if (id == kCameraList) {
        HWND list = m_video.Item(kCameraList);
        const int camera = SelectedValue(list, g_wizardSettings.camIdx);
        if (camera == -1) {
            g_wizardSettings.camName[0] = L'\0';
            g_wizardSettings.camIdx = -1;
            EnableVideoChoices(false);
            CameraOn(false);
            Invalidate();
            return;
        }
        EnableVideoChoices(true);
        if (camera != g_wizardSettings.camIdx) {
            CameraOn(false);
            g_wizardSettings.camIdx = camera;
            SetCameraName(g_wizardSettings, SelectedText(list));
            g_devicePack->FillResolutionList(camera, m_video.Item(kSizeList));
            CameraOn(true);
        }
        return;
    }
    if (id == kSizeList) {
        HWND list = m_video.Item(kSizeList);
        if (::SendMessageW(list, CB_GETCURSEL, 0, 0) < 0)
            return;
        const CaptureSize size = SizeFromItemValue(static_cast<unsigned long>(SelectedValue(list, 0)));
        CameraOn(false);
        g_wizardSettings.camWidth = size.width;
        g_wizardSettings.camHeight = size.height;
        CameraOn(true);
    }
}

void CDeviceCheckDlg::OnSliderReleased(int id)
{
    const int position = static_cast<int>(::SendMessageW(::GetDlgItem(m_hWnd, id), TBM_GETPOS, 0, 0));
    if (id == kSpeakerSlider) {
        g_devicePack->SetSpeakerVolume(position);
    } else if (id == kMicSlider) {
        g_devicePack->SetMicVolume(position);
    } else if (id == kFrameSlider) {
        g_wizardSettings.camFrame = position;
        m_video.ShowFrameRate(position);
    }
}

void CDeviceCheckDlg::OnDestroy()
{
    DestroyWizardObjects();
    m_panel.DestroyControls();
    m_speaker.DestroyControls();
    m_mic.DestroyControls();
    m_video.DestroyControls();
}
