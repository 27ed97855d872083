// Skarn: records the screen, a window, a rectangle of the desktop, or a
// picture the caller draws into its own memory bitmap, to an AVI file with
// the mouse cursor and optionally microphone sound.
//
// Every function is stdcall with UTF-16 strings; the DLL exports them under
// decorated names (_SkarnStart@8 ...). MinGW callers link through
// libSkarn.a, made from the export list (skarn.exports).
//
// A capture is made by SkarnCreateCapture and freed by SkarnDestroyCapture;
// between them it is set up, started, paused, resumed and stopped. Every
// function with a capture argument returns 0 (or does nothing) when it is
// null; setters return 1 otherwise.
#pragma once

#include <windows.h>

#ifdef SKARN_BUILDING
#define SKARN_API extern "C"  // exported under the decorated names of the .def
#else
#define SKARN_API extern "C" __declspec(dllimport)
#endif

typedef struct SkarnCaptureHandle* HSKARNCAPTURE;

// Input types of SkarnSetScreenInput.
enum
{
    SKARN_INPUT_DESKTOP = 0,
    SKARN_INPUT_WINDOW = 1,
    SKARN_INPUT_RECT = 2,
};

// With a memory DC and a bitmap, frames are whatever the caller draws into
// that bitmap (the caller keeps both); without, they come from the screen.
SKARN_API HSKARNCAPTURE __stdcall SkarnCreateCapture(int ignored, HDC dc, HBITMAP bitmap);
// The capture must be stopped first.
SKARN_API int __stdcall SkarnDestroyCapture(HSKARNCAPTURE capture);

SKARN_API int __stdcall SkarnSetAudioDevice(HSKARNCAPTURE capture, UINT device);  // WAVE_MAPPER: the default
SKARN_API int __stdcall SkarnSetVideoDevice(HSKARNCAPTURE capture, int device);   // stored only
// type 1: the window's rectangle; 0 and 2: the rectangle, or the whole
// screen without one. Other types give 0.
SKARN_API int __stdcall SkarnSetScreenInput(HSKARNCAPTURE capture, int type, HWND window, const RECT* rect);
SKARN_API int __stdcall SkarnSetRecordCursor(HSKARNCAPTURE capture, BOOL on);
SKARN_API int __stdcall SkarnSetRecordLogo(HSKARNCAPTURE capture, BOOL on);     // stored; frames carry no logo
SKARN_API int __stdcall SkarnSetCustomCursor(HSKARNCAPTURE capture, HICON icon);  // drawn in place of the cursor
SKARN_API int __stdcall SkarnSetCustomLogo(HSKARNCAPTURE capture, HBITMAP logo, int position);

SKARN_API int __stdcall SkarnGetCaptureState(HSKARNCAPTURE capture);   // 1 starting ... 6 stopped; 0 when null
SKARN_API int __stdcall SkarnGetCaptureFrames(HSKARNCAPTURE capture);  // frames captured
SKARN_API int __stdcall SkarnGetDuration(HSKARNCAPTURE capture);       // whole seconds recorded

SKARN_API int __stdcall SkarnSetFileName(HSKARNCAPTURE capture, const wchar_t* name);  // at most 259 characters
SKARN_API int __stdcall SkarnSetAviOptions(HSKARNCAPTURE capture, int fps, int quality, int keyFrameRate);
SKARN_API int __stdcall SkarnSetAviVideoCodec(HSKARNCAPTURE capture, int value, BYTE flag);
// Compression options of the video stream; frames per second = 1000 / interval.
SKARN_API int __stdcall SkarnSetAviVideoCodecProperty(HSKARNCAPTURE capture, DWORD type, DWORD handler,
                                                      int keyFrameEvery, int quality, DWORD interval, DWORD flags);
// Types 2, 3 and 4 record PCM; every other type GSM 6.10.
SKARN_API int __stdcall SkarnSetAviAudioCodec(HSKARNCAPTURE capture, int type);
SKARN_API int __stdcall SkarnSetAviAudioCodecs(HSKARNCAPTURE capture, int type, int a, int b, int c);

SKARN_API int __stdcall SkarnGetLastError(HSKARNCAPTURE capture);  // 3 when null
SKARN_API const wchar_t* __stdcall SkarnGetLastErrorMsg(int code);  // null for codes without a text

SKARN_API int __stdcall SkarnStart(HSKARNCAPTURE capture, BOOL withAudio);
// 0 when nothing was recording, and when the recording could not be written
// (a full disk): the last error says so (15, 14 or 18), and a file that was
// not written whole, headers and index, is removed.
SKARN_API int __stdcall SkarnStop(HSKARNCAPTURE capture);
SKARN_API int __stdcall SkarnPause(HSKARNCAPTURE capture);
SKARN_API int __stdcall SkarnResume(HSKARNCAPTURE capture);
