#include "devcheck/DeviceMainDlg.h"

#include <commctrl.h>

#include "devcheck/DevicePack.h"
#include "devcheck/WizardDialogs.h"
#include "devcheck/WizardSettings.h"
#include "devcheck/WizardShell.h"

namespace {

const int kSpeakerSlider = 4272;
const int kSpeakerList = 4274;
const int kMeter = 4286;
const int kMicSlider = 4288;
const int kMicList = 4290;
const int kPreview = 4320;
const int kCameraList = 4325;

}  // namespace

BOOL CDeviceMainDlg::OnInitDialog()
{
    CreateWizard();
    return CBaseDlg::OnInitDialog();
}

void CDeviceMainDlg::CreateWizard()
{
    CreateWizardObjects(m_hWnd);
    SetUpWindow();
    m_panel.Create(m_hWnd, g_wizardSettings.autoOption);
    m_speaker.Create(m_hWnd);
    m_mic.Create(m_hWnd);
    m_voice.Create(m_hWnd);
    m_video.Create(m_hWnd);

    g_devicePack->FillOutputList(m_speaker.Item(kSpeakerList));
    g_devicePack->FillInputList(m_mic.Item(kMicList));
    g_devicePack->SetPreviewTarget(m_video.Item(kPreview));
    HWND cameras = m_video.Item(kCameraList);
    g_devicePack->FillCameraList(cameras);
    const int camera = InitialCamera(cameras);
    if (camera >= 0)
        g_devicePack->ChooseCaptureSize(camera);
}

bool CDeviceMainDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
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
    if (HBRUSH brush = StaticBackground(message, lParam, m_backgroundBrush)) {
        result = reinterpret_cast<LRESULT>(brush);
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

void CDeviceMainDlg::ShowCode(int code)
{
    m_speaker.ShowCode(code, *g_stepState);
    m_mic.ShowCode(code, *g_stepState);
    m_voice.ShowCode(code, *g_stepState);
    m_video.ShowCode(code, *g_stepState);
}

void CDeviceMainDlg::AllOff(int mode)
{
    g_devicePack->SetTestMode(mode);
    g_devicePack->TestSound(false);
    CameraOn(false);
    Microphone(false);
    Speaker(false);
}

void CDeviceMainDlg::Speaker(bool on)
{
    SpeakerSwitch(on, m_speaker.Item(kSpeakerSlider));
}

void CDeviceMainDlg::Microphone(bool on)
{
    MicrophoneSwitch(on, m_mic.Item(kMeter), m_mic.Item(kMicSlider));
}

void CDeviceMainDlg::CameraOn(bool on)
{
    g_devicePack->Camera(on, g_wizardSettings.camIdx);
}

void CDeviceMainDlg::GoToStep(int step)
{
    m_panel.HighlightStep(step);
    ShowCode(step);
    g_stepState->step = step;
    Invalidate();
    switch (step) {
    case kStepSpeaker:
        AllOff(kModePlain);
        Speaker(true);
        break;
    case kStepMic:
        AllOff(kModePlain);
        Microphone(true);
        break;
    case kStepVoice:
        AllOff(kModeLoopback);
        Microphone(true);
        Speaker(true);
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

void CDeviceMainDlg::BackToStart()
{
    m_panel.HighlightStep(kStepStart);
    ShowCode(kStepStart);
    g_stepState->step = kStepStart;
    Invalidate();
}

void CDeviceMainDlg::OnCommand(int id)
{
    StepState& state = *g_stepState;
    switch (id) {
    // Start panel.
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
        if (id == kPanelTestVideo) {
            state.videoResult = kUntested;
            GoToStep(kStepVideo);
        } else {
            state.voiceResult = kUntested;
            (id == kPanelTestSpeaker ? state.speakerResult : state.micResult) = kUntested;
            GoToStep(id == kPanelTestSpeaker ? kStepSpeaker : kStepMic);
        }
        break;
    }
    // Speaker.
    case 4266:
        if (m_speaker.Code() == 2)
            ShowCode(3);
        g_devicePack->TestSound(true);
        break;
    case 4267:
        g_devicePack->TestSound(false);
        state.speakerResult = kPassed;
        ShowCode(5);
        Invalidate();
        break;
    case 4268:
        g_devicePack->TestSound(false);
        if (m_speaker.Code() == 3) {
            ShowCode(4);
        } else {
            state.speakerResult = kFailed;
            ShowCode(6);
        }
        break;
    case 4269:
    case 4284:
    case 4318:
        BackToStart();
        break;
    case 4270:
        if (m_speaker.NextStep() > 0)
            GoToStep(m_speaker.NextStep());
        break;
    // Microphone.
    case 4282:
        state.micResult = kPassed;
        ShowCode(10);
        Invalidate();
        break;
    case 4283:
        if (m_mic.Code() == 7 || m_mic.Code() == 8) {
            ShowCode(m_mic.Code() + 1);
        } else {
            state.micResult = kFailed;
            ShowCode(11);
        }
        break;
    case 4285:
        if (m_mic.NextStep() > 0)
            GoToStep(m_mic.NextStep());
        break;
    // Total audio.
    case 4297:
        g_devicePack->CheckInput(false, nullptr, -1);
        g_devicePack->MicVolumeControl(false, nullptr, g_wizardSettings.inputAudio);
        g_devicePack->OutputDevice(false, g_wizardSettings.outputAudio);
        g_devicePack->SpeakerVolumeControl(false, nullptr, g_wizardSettings.outputAudio);
        state.voiceResult = kPassed;
        ShowCode(13);
        break;
    case 4296:
        if (m_voice.NextStep() == kEndWizard)
            EndDialog(IDOK);
        else if (m_voice.NextStep() > 0)
            GoToStep(m_voice.NextStep());
        break;
    case 4298:
        RunSoundSettings();
        break;
    // Video.
    case 4315:
    case 4316:
        CameraOn(false);
        state.videoResult = id == 4315 ? kPassed : kFailed;
        ShowCode(id == 4315 ? 15 : 16);
        Invalidate();
        break;
    case 4317:
        RunCaptureProgram();
        break;
    case 4319:
        if (m_video.NextStep() > 0)
            GoToStep(m_video.NextStep());
        break;
    default:
        break;
    }
}

void CDeviceMainDlg::OnListChanged(int id)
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
            CameraOn(false);
            Invalidate();
        } else if (camera != g_wizardSettings.camIdx) {
            CameraOn(false);
            g_wizardSettings.camIdx = camera;
            SetCameraName(g_wizardSettings, SelectedText(list));
            g_devicePack->ChooseCaptureSize(camera);
            CameraOn(true);
        }
    }
}

void CDeviceMainDlg::OnSliderReleased(int id)
{
    if (id == kSpeakerSlider)
        g_devicePack->SetSpeakerVolume(static_cast<int>(::SendMessageW(m_speaker.Item(id), TBM_GETPOS, 0, 0)));
    else if (id == kMicSlider)
        g_devicePack->SetMicVolume(static_cast<int>(::SendMessageW(m_mic.Item(id), TBM_GETPOS, 0, 0)));
}

void CDeviceMainDlg::OnDestroy()
{
    DestroyWizardObjects();
    m_panel.DestroyControls();
    m_speaker.DestroyControls();
    m_mic.DestroyControls();
    m_voice.DestroyControls();
    m_video.DestroyControls();
}
