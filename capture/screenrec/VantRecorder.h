// VantRecoder: records a rectangle of the screen, with the mouse cursor and
// optionally the microphone, to an AVI file through the screen-capture SDK
// TSCREC3. Eight stdcall functions exported under plain names, ANSI
// strings. Callers load the library by full path and resolve the functions
// by name (the typedefs below); one recorder exists per process.
//
// VantRecorder_StopRecord waits until the SDK reports the capture finished,
// keeping the calling thread's window messages flowing, for at most 60 s
// (the environment variable VANTRECODER_STOP_TIMEOUT_MS sets another limit,
// for slow machines and tests). While a stop waits, a second start or stop
// is refused and a release waits for the stop.
#pragma once

#include <windows.h>

#ifdef VANTRECODER_BUILDING
#define VANTRECODER_API extern "C"  // exported under the plain names of the .def
#else
#define VANTRECODER_API extern "C" __declspec(dllimport)
#endif

// codec 0 means 'MP43'. 0 when a recorder exists or the SDK refuses.
VANTRECODER_API int __stdcall VantRecorder_Init(DWORD codec, int quality);
VANTRECODER_API void __stdcall VantRecorder_Release();
VANTRECODER_API int __stdcall VantRecorder_StartRecord(HWND owner, const char* aviPath, int left, int top, int right,
                                                      int bottom, int fps, DWORD codec, int quality,
                                                      BOOL recordCursor, BOOL audioOn, int audioDevice);
VANTRECODER_API void __stdcall VantRecorder_StopRecord();
VANTRECODER_API void __stdcall VantRecorder_PauseRecord();
VANTRECODER_API void __stdcall VantRecorder_ResumeRecord();
// The system's compressor choice; the chosen handler goes to codecOut.
VANTRECODER_API int __stdcall VantRecorder_VideoSetup(DWORD* codecOut, int ignored);
// The description of the recorder's codec (at most 512 bytes with the end).
VANTRECODER_API int __stdcall VantRecorder_GetSelectedCodecName(char* out);

typedef int(__stdcall* VantRecorderInitFn)(DWORD, int);
typedef void(__stdcall* VantRecorderReleaseFn)();
typedef int(__stdcall* VantRecorderStartRecordFn)(HWND, const char*, int, int, int, int, int, DWORD, int, BOOL, BOOL,
                                                   int);
typedef void(__stdcall* VantRecorderStopRecordFn)();
typedef void(__stdcall* VantRecorderPauseRecordFn)();
typedef void(__stdcall* VantRecorderResumeRecordFn)();
typedef int(__stdcall* VantRecorderVideoSetupFn)(DWORD*, int);
typedef int(__stdcall* VantRecorderGetSelectedCodecNameFn)(char*);
