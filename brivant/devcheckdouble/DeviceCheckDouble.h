// A device test wizard for the tests: an in-process COM server of the
// wizard's class whose CheckDevice answers from a script instead of showing
// the wizard, and remembers what it was given.
#pragma once

#include <windows.h>

struct DeviceCheckScript
{
    HRESULT result;          // what CheckDevice returns
    LONG cameraIndex;        // values written back
    const wchar_t* cameraName;  // null: no name returned
    LONG width, height;
    LONG input, output;
    LONG micVolume, speakerVolume;
    SHORT autoOption;
};

struct DeviceCheckCall
{
    int calls;               // CheckDevice calls since the script was set
    LONG cameraIndex;        // values handed in
    bool nameWasNull;
    LONG width, height;
    LONG input, output;
    LONG micVolume, speakerVolume;
    SHORT autoOption;
    SHORT vdType, languageId;
    BSTR returnedName;       // the string handed out (freed by the caller)
};

extern "C" {
void __cdecl DeviceCheckDouble_SetScript(const DeviceCheckScript* script);
void __cdecl DeviceCheckDouble_GetLastCall(DeviceCheckCall* call);
}
