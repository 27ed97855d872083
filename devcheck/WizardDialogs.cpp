#include "devcheck/WizardDialogs.h"

#include <commctrl.h>

#include "devcheck/DevicePack.h"
#include "devcheck/SkinLayoutTable.h"
#include "devcheck/StepState.h"
#include "devcheck/WizardSettings.h"

void CreateWizardObjects(HWND dialog)
{
    g_skinLayout.LoadPictures();
    g_devicePack = new CDevicePack();
    g_devicePack->Initialise(dialog);
    g_stepState = new StepState();
}

void DestroyWizardObjects()
{
    if (g_devicePack != nullptr) {
        g_devicePack->ShutDown();
        CDevicePack* pack = g_devicePack;
        g_devicePack = nullptr;
        delete pack;
    }
    delete g_stepState;
    g_stepState = nullptr;
}

int ListSelectionChanged(UINT message, WPARAM wParam)
{
    return message == WM_COMMAND && HIWORD(wParam) == CBN_SELCHANGE ? LOWORD(wParam) : 0;
}

int SliderReleased(UINT message, LPARAM lParam)
{
    if (message != WM_NOTIFY)
        return 0;
    const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
    return header->code == NM_RELEASEDCAPTURE ? static_cast<int>(header->idFrom) : 0;
}

HBRUSH StaticBackground(UINT message, LPARAM lParam, HBRUSH brush)
{
    if (message != WM_CTLCOLORSTATIC)
        return nullptr;
    wchar_t name[64] = {};
    GetClassNameW(reinterpret_cast<HWND>(lParam), name, 64);
    return lstrcmpiW(name, L"msctls_trackbar32") != 0 ? brush : nullptr;
}

int SelectedValue(HWND list, int fallback)
{
    const int selected = static_cast<int>(::SendMessageW(list, CB_GETCURSEL, 0, 0));
    if (selected < 0)
        return fallback;
    return static_cast<int>(::SendMessageW(list, CB_GETITEMDATA, static_cast<WPARAM>(selected), 0));
}

CStringW ListText(HWND list, int index)
{
    CStringW text;
    const int length = static_cast<int>(::SendMessageW(list, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0));
    if (length < 0)
        return text;
    wchar_t* buffer = text.GetBuffer(length);
    buffer[0] = L'\0';
    ::SendMessageW(list, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer));
    text.ReleaseBuffer();
    return text;
}

CStringW SelectedText(HWND list)
{
    const int selected = static_cast<int>(::SendMessageW(list, CB_GETCURSEL, 0, 0));
    return selected >= 0 ? ListText(list, selected) : CStringW();
}

int InitialCamera(HWND cameras)
{
    int selected = static_cast<int>(::SendMessageW(cameras, CB_GETCURSEL, 0, 0));
    if (selected < 0)
        selected = static_cast<int>(::SendMessageW(cameras, CB_GETCOUNT, 0, 0)) - 1;
    return selected >= 0 ? static_cast<int>(::SendMessageW(cameras, CB_GETITEMDATA, static_cast<WPARAM>(selected), 0))
                         : -1;
}

void SpeakerSwitch(bool on, HWND slider)
{
    g_devicePack->OutputDevice(on, g_wizardSettings.outputAudio);
    g_devicePack->SpeakerVolumeControl(on, slider, g_wizardSettings.outputAudio);
}

void MicrophoneSwitch(bool on, HWND meter, HWND slider)
{
    g_devicePack->CheckInput(on, meter, g_wizardSettings.inputAudio);
    g_devicePack->MicVolumeControl(on, slider, g_wizardSettings.inputAudio);
}

void ChangeSoundDevice(bool input, HWND list, HWND meter, HWND slider)
{
    int& setting = input ? g_wizardSettings.inputAudio : g_wizardSettings.outputAudio;
    const int device = SelectedValue(list, setting);
    if (device == setting)
        return;
    for (bool on : {false, true}) {
        if (input)
            MicrophoneSwitch(on, meter, slider);
        else
            SpeakerSwitch(on, slider);
        setting = device;
    }
}
