/*
 * Connects the main program's two wrapper classes with the voice and video libraries. Calls take
 * one of two routes: some go through the object that GetModuleStarter returns, which can be
 * exchanged, while others call the RuvoAudio and RuvoVideo functions directly and so never reach
 * an exchanged starter. Results come back unchanged. A few methods add a step of their own, such
 * as registering a callback, reading the configuration or supplying codec names, and there the
 * order matters. The one piece of state defined here, g_bVoiceFlowing, is set from the voice
 * library's thread.
 */
#include "media/bindings/MngrAudioLib.h"
#include "media/bindings/MngrVideoLib.h"

#include "foundation/AppGlobals.h"
#include "foundation/ConfigStore.h"
#include "foundation/LoggerBinding.h"
#include "media/audio/RuvoAudio.h"
#include "media/bindings/ModuleStarter.h"
#include "media/video/RuvoVideo.h"

// Goes from 0 to 1 and is not set back in this file, not even by Stop, so it tells that sound has
// been sent at some time, not that it is being sent now.
volatile LONG g_bVoiceFlowing = 0;

namespace {

// The voice library's device-use callback, on the library's thread.
void __stdcall OnAudioDeviceUse(const wchar_t*, int)
{
    // Runs on a thread other than the readers', hence the interlocked write. Further calls just
    // store 1 again.
    InterlockedExchange(&g_bVoiceFlowing, 1);
}

}  // namespace

int CMngrVideoLib::Init(HWND window, int mode)
{
    // The language is looked up at each Init, so a change to it reaches the library only with the
    // next one.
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

int CMngrVideoLib::IsQelCamera(int camera)
{
    return GetModuleStarter().VideoIsQelCamera(camera);
}

unsigned CMngrVideoLib::GetQelExtentionUnit(unsigned setting, unsigned& value)
{
    // Goes to the library directly, although IsQelCamera above asks the starter; an exchanged
    // starter sees only the latter.
    return RuvoVideo_GetQelExtentionUnit(setting, value);
}

unsigned CMngrVideoLib::QelExtentionUnit(unsigned setting, unsigned value)
{
    return RuvoVideo_QelExtentionUnit(setting, value);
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
    // The four values are edges in RECT's own order, not a position and a size: 10, 20, 330, 260
    // describes an area 320 wide and 240 high.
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
    // Needs g_pAppConfig to be set already. The devices are read at each call, so a changed choice
    // takes effect at the next start. The casts turn a negative number into a large one: -1
    // becomes 4294967295.
    const CAudioConfig* audio = g_pAppConfig->GetAudioConfig();
    return Start(static_cast<unsigned>(audio->input), static_cast<unsigned>(audio->output));
}

int CMngrAudioLib::Start(unsigned input, unsigned output)
{
    // Must come before AudioStart: the library reports the device use once only, and a callback
    // registered later could miss it. The cast to void* drops the type, so the compiler won't
    // notice if OnAudioDeviceUse stops matching the signature or calling convention the library
    // expects.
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

void CMngrAudioLib::SetSelfInfo(const wchar_t* userId)
{
    RuvoAudio_SetSelfInfo(userId);
}

void CMngrAudioLib::SetDataSend(int on)
{
    RuvoAudio_SetDataSend(on);
}

void CMngrAudioLib::SetCallbackDecibel(void* callback, int local)
{
    // The pointer is untyped, so it's up to the caller to pass a function of the library's
    // AudioDecibelCallback type.
    RuvoAudio_SetCallbackDecibel(callback, local);
}

void CMngrAudioLib::UserRemoveAll()
{
    RuvoAudio_UserRemoveAll();
}

void CMngrAudioLib::SetMicVolume(int volume)
{
    RuvoAudio_SetMicVolume(volume);
}

int CMngrAudioLib::GetMicVolume()
{
    return RuvoAudio_GetMicVolume();
}

void CMngrAudioLib::MicMute(int on)
{
    RuvoAudio_MicMute(on);
}

int CMngrAudioLib::IsMicMute()
{
    return RuvoAudio_IsMicMute();
}

void CMngrAudioLib::SetSpkVolume(int volume)
{
    RuvoAudio_SetSpkVolume(volume);
}

int CMngrAudioLib::GetSpkVolume()
{
    return RuvoAudio_GetSpkVolume();
}

void CMngrAudioLib::SpkMute(int on)
{
    RuvoAudio_SpkMute(on);
}

int CMngrAudioLib::IsSpkMute()
{
    return RuvoAudio_IsSpkMute();
}

int CMngrAudioLib::IsDataSend()
{
    return RuvoAudio_IsDataSend();
}

int CMngrAudioLib::StartRecording(wchar_t* path)
{
    return RuvoAudio_StartRecording(path);
}

void CMngrAudioLib::StopRecording()
{
    RuvoAudio_StopRecording();
}

int CMngrAudioLib::SetAGCStatus(int on)
{
    return RuvoAudio_SetAGCStatus(on);
}

void CMngrAudioLib::AlwaySend(int on)
{
    RuvoAudio_AlwaySend(on);
}

void CMngrAudioLib::IgnoreMicSpkMute(int on)
{
    RuvoAudio_IgnoreMicSpkMute(on);
}

void CMngrVideoLib::SetSelfInfo(const wchar_t* userId)
{
    RuvoVideo_SetSelfInfo(userId);
}

void CMngrVideoLib::SetCallbakFunc(void* callback, int flag)
{
    RuvoVideo_SetCallbakFunc(callback, flag);
}

void CMngrVideoLib::SetCallbackRemoteResolution(void* callback)
{
    RuvoVideo_SetCallbackRemoteResolution(callback);
}

int CMngrVideoLib::Start()
{
    return GetModuleStarter().VideoStart();
}

void CMngrVideoLib::Stop()
{
    GetModuleStarter().VideoStop();
}

void CMngrVideoLib::SetDataSend(int on)
{
    // The identifier is read at the moment of switching on and set before any sending starts. A
    // later change of g_nVideoDataId reaches the library only through another call with a non-zero
    // value; switching off leaves the identifier as it was.
    if (on) {
        LogWriteln(0, L"CMngrVideoLib : video data identifier %d", g_nVideoDataId);
        RuvoVideo_SetVideoDataId(static_cast<unsigned long>(g_nVideoDataId));
    }
    RuvoVideo_SetDataSend(on);
}

int CMngrVideoLib::StartCaptureH264()
{
    return RuvoVideo_StartCaptureH264();
}

void CMngrVideoLib::StopCaptureH264()
{
    RuvoVideo_StopCaptureH264();
}

void CMngrVideoLib::SendVRVideo(BITMAPINFO* header, char* bits)
{
    RuvoVideo_SendVRVideo(header, bits);
}

int CMngrVideoLib::StartRecord(wchar_t* path, HWND window, RECT rect, int camera, int width, int height, int fps)
{
    // Arrays rather than literals, since a literal can't be passed as a writable wchar_t*. They
    // live only until this method returns.
    wchar_t videoCodec[] = L"x264vfw - H.264/MPEG-4 AVC codec";
    wchar_t audioCodec[] = L"GSM 6.10";
    return RuvoVideo_StartRecord(videoCodec, audioCodec, path, window, rect, camera, width, height, fps);
}

void CMngrVideoLib::StopRecord()
{
    RuvoVideo_StopRecord();
}

int CMngrVideoLib::StartRecordH264(wchar_t* temporaryVideoPath, wchar_t* outputPath, wchar_t* audioDeviceName,
                                   unsigned audioDeviceIndex)
{
    return RuvoVideo_StartRecordH264(temporaryVideoPath, outputPath, audioDeviceName, audioDeviceIndex);
}

int CMngrVideoLib::StopRecordH264(wchar_t* text)
{
    return RuvoVideo_StopRecordH264(text);
}
