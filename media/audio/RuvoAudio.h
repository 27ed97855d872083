// RuvoAudio.dll: the voice library of the conference media stack.
//
// The one header of its callers (the main program). Exports are extern "C"
// cdecl with plain names (RuvoAudio.def); callbacks are stdcall. Every
// function may be called before RuvoAudio_Start: users can be listed in
// either state, and received voice is used only while started. The library
// drives the voice engine GIPSSoundWareDLL.dll and sends and receives voice
// on relay channel 1 through RuvoProxy.dll. It writes no log lines.
#ifndef RUVOAUDIO_H
#define RUVOAUDIO_H

#ifdef RUVOAUDIO_BUILDING
#  define RUVOAUDIO_DECL __declspec(dllexport)
#else
#  define RUVOAUDIO_DECL __declspec(dllimport)
#endif
#define RUVOAUDIO_API extern "C" RUVOAUDIO_DECL __cdecl

// A level report: the user's identifier and the level times ten. The local
// one runs on the voice engine's thread, the remote one on the relay's
// receiving thread.
typedef void (__stdcall *AudioDecibelCallback)(const wchar_t* userId, int level);
// The own identifier and 1, once per process, when the engine first sends
// (on the voice engine's thread).
typedef void (__stdcall *AudioDeviceUseCallback)(const wchar_t* selfId, int inUse);

// Always 1: the voice engine is started later, by RuvoAudio_Start.
RUVOAUDIO_API int  RuvoAudio_Init(void);
// Nothing to release: RuvoAudio_Stop ends the engine.
RUVOAUDIO_API void RuvoAudio_Release(void);
// The own identifier (at most 39 characters; longer is cut).
RUVOAUDIO_API void RuvoAudio_SetSelfInfo(const wchar_t* id);
// Starts the engine and the own channel: 1 when running, 0 when a step of
// the engine failed (nothing is undone then).
RUVOAUDIO_API int  RuvoAudio_Start(unsigned inputDevice, unsigned outputDevice, bool echoCancel);
// Stops receiving, removes every user and ends the engine.
RUVOAUDIO_API void RuvoAudio_Stop(void);
// local nonzero: the local level callback; 0: the remote one.
RUVOAUDIO_API void RuvoAudio_SetCallbackDecibel(void* callback, int local);
RUVOAUDIO_API void RuvoAudio_SetCallbackDeviceUse(void* callback);
// 1 when the user is listed (also when it was already, or the id is empty);
// 0 when the engine cannot give it a channel.
RUVOAUDIO_API int  RuvoAudio_UserAdd(const wchar_t* id);
RUVOAUDIO_API void RuvoAudio_UserRemoveAt(const wchar_t* id);
RUVOAUDIO_API void RuvoAudio_UserRemoveAll(void);
// 1 from the 8th listed user on.
RUVOAUDIO_API int  RuvoAudio_IsMaxUser(void);
RUVOAUDIO_API unsigned RuvoAudio_UserCount(void);
// The user's identifier, valid until the list changes; null past the end.
RUVOAUDIO_API const wchar_t* RuvoAudio_UserID(unsigned index);
RUVOAUDIO_API void RuvoAudio_SetMicVolume(int volume);
RUVOAUDIO_API int  RuvoAudio_GetMicVolume(void);
RUVOAUDIO_API void RuvoAudio_SetSpkVolume(int volume);
RUVOAUDIO_API int  RuvoAudio_GetSpkVolume(void);
RUVOAUDIO_API void RuvoAudio_MicMute(int mute);
RUVOAUDIO_API int  RuvoAudio_IsMicMute(void);
RUVOAUDIO_API void RuvoAudio_SpkMute(int mute);
RUVOAUDIO_API int  RuvoAudio_IsSpkMute(void);
RUVOAUDIO_API void RuvoAudio_SetDataSend(int on);
RUVOAUDIO_API int  RuvoAudio_IsDataSend(void);
RUVOAUDIO_API void RuvoAudio_AlwaySend(int on);
RUVOAUDIO_API void RuvoAudio_IgnoreMicSpkMute(int on);
RUVOAUDIO_API int  RuvoAudio_SetAGCStatus(int on);
RUVOAUDIO_API int  RuvoAudio_GetAGCStatus(void);
RUVOAUDIO_API int  RuvoAudio_SetEchoCancel(int on);
// Recording of the conference (what is heard and said) or of the microphone
// into a PCM WAV file at path, written when the recording stops. 0 when a
// recording runs already, or the path is longer than 255 characters or
// cannot be written in the system ANSI code page.
RUVOAUDIO_API int  RuvoAudio_StartRecording(wchar_t* path);
RUVOAUDIO_API void RuvoAudio_StopRecording(void);
RUVOAUDIO_API int  RuvoAudio_StartRecordingLocal(wchar_t* path);
RUVOAUDIO_API void RuvoAudio_StopRecordingLocal(void);

#endif
