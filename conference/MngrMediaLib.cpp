/*
 * Passes the video and audio calls of the conference on to the module starter, adding little
 * beyond the user's language, a rectangle built from four edges and the configured devices. The
 * one piece of state is a flag shared between threads: starting audio registers a callback with
 * the voice library, and that callback raises the flag. Nothing here lowers it again.
 */
#include "conference/MngrAudioLib.h"
#include "conference/MngrVideoLib.h"

#include "conference/ModuleStarter.h"
#include "foundation/AppGlobals.h"
#include "foundation/ConfigStore.h"

// Written on the library's thread, hence the volatile LONG that InterlockedExchange takes.
volatile LONG g_bVoiceFlowing = 0;

namespace {

// The voice library's device-use callback, on the library's thread.
void __stdcall OnAudioDeviceUse(const wchar_t*, int)
{
    // Both arguments are ignored: one report of device use is enough, and further reports leave
    // the flag at 1.
    InterlockedExchange(&g_bVoiceFlowing, 1);
}

}  // namespace

int CMngrVideoLib::Init(HWND window, int mode)
{
    return GetModuleStarter().VideoInit(window, mode, GetUserLanguage());
}

void CMngrVideoLib::Release()
{
    GetModuleStarter().VideoRelease();
}

int CMngrVideoLib::GetCount()
{
    return GetModuleStarter().VideoGetCount();
}

int CMngrVideoLib::GetName(int camera, wchar_t* name)
{
    return GetModuleStarter().VideoGetName(camera, name);
}

int CMngrVideoLib::GetFormatCount(int camera)
{
    return GetModuleStarter().VideoGetFormatCount(camera);
}

int CMngrVideoLib::GetFormat(int camera, int format, int& width, int& height)
{
    return GetModuleStarter().VideoGetFormat(camera, format, width, height);
}

int CMngrAudioLib::Init()
{
    return GetModuleStarter().AudioInit();
}

void CMngrAudioLib::Release()
{
    GetModuleStarter().AudioRelease();
}

int CMngrVideoLib::StartCapture(HWND window, RECT rect, int camera, int width, int height, int fps)
{
    return GetModuleStarter().VideoStartCapture(window, rect, camera, width, height, fps);
}

void CMngrVideoLib::SetFPS(int fps)
{
    GetModuleStarter().VideoSetFPS(fps);
}

void CMngrVideoLib::SetPreviewRect(int left, int top, int right, int bottom)
{
    RECT rect = {left, top, right, bottom};
    GetModuleStarter().VideoSetPreviewRect(rect);
}

void CMngrVideoLib::StopCapture()
{
    GetModuleStarter().VideoStopCapture();
}

int CMngrVideoLib::AddRmtUser(const wchar_t* userId, HWND window, int value)
{
    return GetModuleStarter().VideoAddRmtUser(userId, window, value);
}

void CMngrVideoLib::RemoveAtRmtUser(const wchar_t* userId)
{
    GetModuleStarter().VideoRemoveAtRmtUser(userId);
}

int CMngrAudioLib::StartConfigured()
{
    // g_pAppConfig must be set before this runs, as it is used without a check.
    const CAudioConfig* audio = g_pAppConfig->GetAudioConfig();
    return Start(static_cast<unsigned>(audio->input), static_cast<unsigned>(audio->output));
}

int CMngrAudioLib::Start(unsigned input, unsigned output)
{
    // Registered before the start, so a device use reported right away finds the callback in
    // place. The cast to void* hides the signature from the compiler: keep __stdcall and the
    // parameters in step with the library.
    GetModuleStarter().AudioSetCallbackDeviceUse(reinterpret_cast<void*>(&OnAudioDeviceUse));
    return GetModuleStarter().AudioStart(input, output, true);
}

void CMngrAudioLib::Stop()
{
    GetModuleStarter().AudioStop();
}

int CMngrAudioLib::UserAdd(const wchar_t* userId)
{
    return GetModuleStarter().AudioUserAdd(userId);
}

void CMngrAudioLib::UserRemoveAt(const wchar_t* userId)
{
    GetModuleStarter().AudioUserRemoveAt(userId);
}
