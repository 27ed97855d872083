// One call of the wizard component: the caller's values into the settings
// record, the wizard run modally on the calling thread, the values back.
#pragma once

#include <windows.h>
#include <oleauto.h>

enum class WizardKind
{
    CheckDevice,   // speaker, microphone, total audio and camera
    CheckDevice2,  // speaker, microphone and camera with size and frame rate
};

// The parameters of both methods; cameraFrame is null for CheckDevice.
struct WizardCallValues
{
    LONG* cameraIndex;
    BSTR* cameraName;
    LONG* cameraWidth;
    LONG* cameraHeight;
    LONG* cameraFrame;
    LONG* soundInput;
    LONG* soundOutput;
    LONG* micVolume;
    LONG* speakerVolume;
    SHORT* autoOption;
};

// S_OK when the wizard ended with OK, S_FALSE otherwise; E_POINTER when a
// parameter is missing, E_OUTOFMEMORY when the name cannot be returned. The
// C locale of the process is the user's during the call and comes back after.
// The wizard speaks the caller's language when it has texts in it (the
// thread's language is set for the call and put back after), else the
// thread's.
HRESULT RunWizardCall(WizardKind kind, const WizardCallValues& values, LANGID language = 0);
