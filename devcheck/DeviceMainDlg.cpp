/*
 * Drives the wizard that includes the total-audio test. Each audio step begins with AllOff, which
 * silences every device and sets the test mode, and then starts just what that step needs. Button
 * presses reach OnPageCommand, which uses the code a page currently shows as its state: the code
 * decides whether a negative answer leads to another hint or to a recorded failure.
 */
#include "devcheck/DeviceMainDlg.h"

#include "devcheck/DevicePack.h"
#include "devcheck/StepPages1.h"
#include "devcheck/WizardSettings.h"
#include "devcheck/WizardShell.h"

namespace {

const WizardTable kControls = {
    // Speaker: slider, list, next, back.
    4272, 4274, 4270, 4269,
    // Microphone: meter, slider, list, next, back.
    4286, 4288, 4290, 4285, 4284,
    // Camera: preview, cameras, no sizes or frame rate; passed, failed, capture program, next, back.
    4320, 4325, 0, 0, 0, 4315, 4316, 4317, 4319, 4318,
    /*codesToEveryPage=*/true, /*staticsOnBackground=*/true, /*cameraPassesOnPreview=*/false,
};

}  // namespace

CDeviceMainDlg::CDeviceMainDlg()
    : CWizardDlg(kControls, std::make_unique<CStepSpeaker1>(), std::make_unique<CStepMic1>(),
                 std::make_unique<CStepVoice1>(), std::make_unique<CStepVideo1>())
{
}

void CDeviceMainDlg::AllOff(int mode)
{
    // The mode is set before any device starts, because captured buffers are routed by it.
    // TestSound comes before Speaker(false), as it does nothing once the output has stopped.
    g_devicePack->SetTestMode(mode);
    g_devicePack->TestSound(false);
    CameraOn(false);
    Microphone(false);
    Speaker(false);
}

void CDeviceMainDlg::StartStep(int step)
{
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
    default:
        break;
    }
}

void CDeviceMainDlg::ClearResults(int step)
{
    StepState& state = *g_stepState;
    if (step == kStepVideo) {
        state.videoResult = kUntested;
    } else {
        // The total-audio test uses both devices, so clearing either the speaker or the microphone
        // result also clears its result.
        state.voiceResult = kUntested;
        (step == kStepSpeaker ? state.speakerResult : state.micResult) = kUntested;
    }
}

void CDeviceMainDlg::OnPageCommand(int id)
{
    StepState& state = *g_stepState;
    switch (id) {
    // Speaker.
    case 4266:
        if (m_speaker->Code() == 2)
            ShowCode(*m_speaker, 3);
        g_devicePack->TestSound(true);
        break;
    case 4267:
        g_devicePack->TestSound(false);
        state.speakerResult = kPassed;
        ShowCode(*m_speaker, 5);
        Invalidate();
        break;
    case 4268:
        g_devicePack->TestSound(false);
        // The first negative answer at code 3 shows code 4 and records nothing; a second one finds
        // code 4 and stores the failure with code 6.
        if (m_speaker->Code() == 3) {
            ShowCode(*m_speaker, 4);
        } else {
            state.speakerResult = kFailed;
            ShowCode(*m_speaker, 6);
        }
        break;
    // Microphone.
    case 4282:
        state.micResult = kPassed;
        ShowCode(*m_mic, 10);
        Invalidate();
        break;
    case 4283:
        // Starting from code 7, negative answers show 8, then 9, and the third stores the failure
        // with code 11.
        if (m_mic->Code() == 7 || m_mic->Code() == 8) {
            ShowCode(*m_mic, m_mic->Code() + 1);
        } else {
            state.micResult = kFailed;
            ShowCode(*m_mic, 11);
        }
        break;
    // Total audio.
    case 4297:
        // Passing this test ends the loopback: capture stops first, then the microphone control,
        // the output and the speaker control are closed. The device arguments are not used when
        // switching off.
        g_devicePack->CheckInput(false, nullptr, -1);
        g_devicePack->MicVolumeControl(false, nullptr, g_wizardSettings.inputAudio);
        g_devicePack->OutputDevice(false, g_wizardSettings.outputAudio);
        g_devicePack->SpeakerVolumeControl(false, nullptr, g_wizardSettings.outputAudio);
        state.voiceResult = kPassed;
        ShowCode(*m_voice, 13);
        break;
    case 4296:
        if (m_voice->NextStep() == kEndWizard)
            EndDialog(IDOK);
        else
            GoToNextStep(*m_voice);
        break;
    case 4298:
        RunSoundSettings();
        break;
    default:
        break;
    }
}
