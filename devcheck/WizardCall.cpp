#include "devcheck/WizardCall.h"

#include <clocale>
#include <string>

#include "devcheck/DeviceCheckDlg.h"
#include "devcheck/DeviceMainDlg.h"
#include "devcheck/WizardSettings.h"
#include "foundation/LoggerBinding.h"

namespace {

// The process's C locale as it was, restored when the call ends.
class CLocaleScope
{
public:
    CLocaleScope()
    {
        const char* current = setlocale(LC_ALL, nullptr);
        m_saved = current != nullptr ? current : "C";
        setlocale(LC_ALL, "");
    }
    ~CLocaleScope() { setlocale(LC_ALL, m_saved.c_str()); }

private:
    std::string m_saved;
};

bool Complete(const WizardCallValues& v, WizardKind kind)
{
    return v.cameraIndex != nullptr && v.cameraName != nullptr && v.cameraWidth != nullptr &&
           v.cameraHeight != nullptr && (kind == WizardKind::CheckDevice || v.cameraFrame != nullptr) &&
           v.soundInput != nullptr && v.soundOutput != nullptr && v.micVolume != nullptr &&
           v.speakerVolume != nullptr && v.autoOption != nullptr;
}

}  // namespace

HRESULT RunWizardCall(WizardKind kind, const WizardCallValues& v)
{
    if (!Complete(v, kind))
        return E_POINTER;
    CLocaleScope locale;

    WizardSettings& settings = g_wizardSettings;
    settings.camIdx = *v.cameraIndex;
    if (kind == WizardKind::CheckDevice2) {
        SetCameraName(settings, *v.cameraName);
        settings.camFrame = *v.cameraFrame;
    }
    settings.camWidth = *v.cameraWidth;
    settings.camHeight = *v.cameraHeight;
    settings.inputAudio = *v.soundInput;
    settings.outputAudio = *v.soundOutput;
    settings.micVolume = VolumeToMixer(*v.micVolume);
    settings.speakerVolume = VolumeToMixer(*v.speakerVolume);
    settings.autoOption = *v.autoOption != 0;

    INT_PTR result = IDCANCEL;
    if (kind == WizardKind::CheckDevice) {
        CDeviceMainDlg dialog;
        result = dialog.DoModal();
    } else {
        CDeviceCheckDlg dialog;
        result = dialog.DoModal();
    }

    *v.cameraIndex = settings.camIdx;
    *v.cameraWidth = settings.camWidth;
    *v.cameraHeight = settings.camHeight;
    if (v.cameraFrame != nullptr)
        *v.cameraFrame = settings.camFrame;
    *v.soundInput = settings.inputAudio;
    *v.soundOutput = settings.outputAudio;
    *v.micVolume = VolumeFromMixer(settings.micVolume);
    *v.speakerVolume = VolumeFromMixer(settings.speakerVolume);
    *v.autoOption = settings.autoOption ? 1 : 0;
    // [in, out]: the string that came in is ours to free before the new one goes out.
    SysFreeString(*v.cameraName);
    *v.cameraName = SysAllocString(settings.camName);

    LogWriteln(0, L"\uC624\uB514\uC624 \uB514\uBC14\uC774\uC2A4 : %d, %d", static_cast<int>(*v.soundInput),
               static_cast<int>(*v.soundOutput));
    LogWriteln(0, L"%d, %d", static_cast<int>(*v.micVolume), static_cast<int>(*v.speakerVolume));
    if (*v.cameraName == nullptr)
        return E_OUTOFMEMORY;
    return result == IDOK ? S_OK : S_FALSE;
}
