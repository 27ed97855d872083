#include "foundation/DeviceCheck.h"

#include "interfaces/ComDlgFactory.h"
#include "classlib/window/MessageBox.h"
#include "foundation/AppGlobals.h"
#include "foundation/ConfigStore.h"
#include "foundation/LoadResString.h"
#include "foundation/LoggerBinding.h"
#include "resources/resource.h"

namespace {

const DWORD kAnyServer = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;
const SHORT kVdType = 1;

}  // namespace

void RunDeviceCheck(CConfigStore& store, int useStoredAuto)
{
    IComDlgFactory* wizard = nullptr;
    const HRESULT created = CoCreateInstance(CLSID_ComDlgFactory, nullptr, kAnyServer, IID_IComDlgFactory,
                                             reinterpret_cast<void**>(&wizard));
    if (FAILED(created) || wizard == nullptr) {
        // Without the wizard the user's button would seem to do nothing.
        LogWriteln(0, L"RunDeviceCheck : the device check wizard could not be created (0x%08lX)",
                   static_cast<unsigned long>(created));
        ShowMessageBox(g_hConfceWnd, LoadResString(IDS_DEVICE_CHECK_MISSING), g_strAppTitle,
                       MB_OK | MB_ICONWARNING);
        return;
    }

    CCameraConfig* camera = store.GetCameraConfig();
    CAudioConfig* audio = store.GetAudioConfig();
    COptionConfig* option = store.GetOptionConfig();

    LONG cameraIndex = camera->device;
    BSTR cameraName = nullptr;
    LONG width = camera->width;
    LONG height = camera->height;
    LONG input = audio->input;
    LONG output = audio->output;
    LONG micVolume = audio->inputvolume;
    LONG speakerVolume = audio->outputvolume;
    SHORT autoOption = useStoredAuto ? static_cast<SHORT>(option->general_device_check) : 0;
    // The program's own language, which the wizard speaks when it can: the
    // language the program chose at its start (UI type 1 speaks English
    // whatever the setting says), which its thread's locale carries.
    const SHORT language = static_cast<SHORT>(LANGIDFROMLCID(::GetThreadLocale()));

    HRESULT result = wizard->CheckDevice(&cameraIndex, &cameraName, &width, &height, &input, &output, &micVolume,
                                         &speakerVolume, &autoOption, kVdType, language);
    if (result == S_OK) {
        // A negative index is the wizard's "Disabled": the previous camera
        // stays, for the camera's capture still needs one.
        if (cameraIndex >= 0) {
            camera->device = static_cast<unsigned short>(cameraIndex);
            if (cameraName != nullptr)
                lstrcpynW(camera->name, cameraName, CONFIG_CAMERA_NAME_CHARS);
        } else {
            LogWriteln(0, L"RunDeviceCheck : camera disabled in the wizard, camera %d kept", camera->device);
        }
        audio->input = input;
        audio->output = output;
        audio->inputvolume = micVolume;
        audio->outputvolume = speakerVolume;
        // Only the start-up check hands the wizard the stored option; a manual
        // check starts with 0, and storing that would turn the start-up check off.
        if (useStoredAuto)
            option->general_device_check = autoOption;
        store.SaveUserSettings();
    }
    // The wizard returns a new name whatever the user chose.
    SysFreeString(cameraName);
    wizard->Release();
}

void RunDeviceCheck(int useStoredAuto)
{
    RunDeviceCheck(*g_pAppConfig, useStoredAuto);
}
