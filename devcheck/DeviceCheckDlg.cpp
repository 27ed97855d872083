/*
 * Decides which devices run during the speaker and microphone steps of the wizard without a
 * total-audio page, and records the user's answers. StartStep switches off what the new step does
 * not use before it switches on the rest. The answer buttons arrive in OnPageCommand, which stops
 * the tested device, stores the result in g_stepState, repaints the header and shows the matching
 * code on the page.
 */
#include "devcheck/DeviceCheckDlg.h"

#include "devcheck/DevicePack.h"
#include "devcheck/StepPages2.h"

namespace {

const WizardTable kControls = {
    // Speaker: slider, list, next, back.
    4334, 4336, 4332, 4331,
    // Microphone: meter, slider, list, next, back.
    4347, 4349, 4351, 4346, 4345,
    // Camera: preview, cameras, sizes, frame slider and label; passed, failed, capture program, next, back.
    4362, 4367, 4369, 4371, 4372, 4357, 4358, 4359, 4361, 4360,
    /*codesToEveryPage=*/false, /*staticsOnBackground=*/false, /*cameraPassesOnPreview=*/true,
};

}  // namespace

CDeviceCheckDlg::CDeviceCheckDlg()
    : CWizardDlg(kControls, std::make_unique<CStepSpeaker2>(), std::make_unique<CStepMic2>(), nullptr,
                 std::make_unique<CStepVideo2>())
{
}

void CDeviceCheckDlg::StartStep(int step)
{
    switch (step) {
    case kStepSpeaker:
        g_devicePack->SetTestMode(kModePlain);
        Microphone(false);
        CameraOn(false);
        Speaker(true);
        // CDevicePack ignores TestSound while the output is not playing, so this has to follow
        // Speaker(true).
        g_devicePack->TestSound(true);
        break;
    case kStepMic:
        g_devicePack->SetTestMode(kModeLoopback);
        CameraOn(false);
        g_devicePack->TestSound(false);
        Speaker(true);
        Microphone(true);
        break;
    default:
        break;
    }
}

void CDeviceCheckDlg::StopSpeaker()
{
    // The loop is cleared first, since TestSound has no effect once the output has stopped.
    g_devicePack->TestSound(false);
    Speaker(false);
}

void CDeviceCheckDlg::OnPageCommand(int id)
{
    StepState& state = *g_stepState;
    switch (id) {
    // Speaker.
    case 4328:
        g_devicePack->TestSound(true);
        break;
    case 4329:
    case 4330:
        StopSpeaker();
        state.speakerResult = id == 4329 ? kPassed : kFailed;
        Invalidate();
        ShowCode(*m_speaker, id == 4329 ? 5 : 6);
        break;
    // Microphone.
    case 4343:
    case 4344:
        Microphone(false);
        state.micResult = id == 4343 ? kPassed : kFailed;
        Invalidate();
        ShowCode(*m_mic, id == 4343 ? 10 : 11);
        break;
    default:
        break;
    }
}
