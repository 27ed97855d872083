// RuvoVideo.dll: the video library of the conference media stack.
//
// The one header of its callers (the main program). Exports are extern "C"
// cdecl with plain names (RuvoVideo.def); callbacks are stdcall.
//
// The own camera's frames reach the local frame callback and, while data
// sending is on and a remote user is attached, are encoded with the 'X264'
// compressor, cut into chunks and sent on relay channel 2 of RuvoProxy; the
// remote users' packets are put together, decoded and handed to the remote
// frame callback. Cameras come from RuvoCamDevice's list (display indexes),
// frames from the camera library qelcam.
#ifndef RUVOVIDEO_H
#define RUVOVIDEO_H

#include <windows.h>

#ifdef RUVOVIDEO_BUILDING
#  define RUVOVIDEO_DECL __declspec(dllexport)
#else
#  define RUVOVIDEO_DECL __declspec(dllimport)
#endif
#define RUVOVIDEO_API extern "C" RUVOVIDEO_DECL __cdecl

// Local frames: the own identifier and the camera's frame as delivered, on
// the camera library's thread. Remote frames: the remote user's identifier
// and the decoded picture (24 bits when the decoder gives 32), on the
// library's receive thread. Header and bits are valid during the call; a
// callback must not call the library's functions.
typedef void (__stdcall *VideoFrameCallback)(const wchar_t* userId, BITMAPINFOHEADER* header, BYTE* bits);
// Before each accepted remote frame is decoded: the coded stream's size and
// the sender's view rotation.
typedef void (__stdcall *VideoRemoteResolutionCallback)(int width, int height, int rotation);

// 1, or 0 when the library is initialised already (a RuvoVideo_Release makes
// it possible again). Language 1033 switches the library's messages to
// English for the rest of the process. The format table is cleared first, so
// a refused call leaves it empty.
RUVOVIDEO_API int  RuvoVideo_Init(HWND parent, int mode, unsigned long languageId);
// Stops the camera and the receive thread and releases what Init set up.
RUVOVIDEO_API void RuvoVideo_Release(void);
// At most 39 characters are kept.
RUVOVIDEO_API void RuvoVideo_SetSelfInfo(const wchar_t* userId);
// local non-zero: the local frame callback; 0: the remote one; null clears.
RUVOVIDEO_API void RuvoVideo_SetCallbakFunc(void* callback, int local);
RUVOVIDEO_API void RuvoVideo_SetCallbackRemoteResolution(void* callback);
RUVOVIDEO_API void RuvoVideo_SetFPS(int fps);
RUVOVIDEO_API void RuvoVideo_SetVideoDataId(unsigned long id);
RUVOVIDEO_API void RuvoVideo_RotateView(int rotation);
// Clears the received packets and the frames being put together, then
// switches sending on or off.
RUVOVIDEO_API void RuvoVideo_SetDataSend(int on);
// Starts receiving remote video: 1 (also when it runs already), or 0 when
// its receive thread could not be started.
RUVOVIDEO_API int  RuvoVideo_Start(void);
// Stops receiving and the camera, and detaches the remote users.
RUVOVIDEO_API void RuvoVideo_Stop(void);

RUVOVIDEO_API int  RuvoVideo_StartCapture(HWND parent, RECT rect, int displayIndex, int width, int height, int fps);
RUVOVIDEO_API int  RuvoVideo_StartRecord(wchar_t* videoCodec, wchar_t* audioCodec, wchar_t* file, HWND parent,
                                         RECT rect, int displayIndex, int width, int height, int fps);
RUVOVIDEO_API void RuvoVideo_StopCapture(void);
RUVOVIDEO_API void RuvoVideo_StopRecord(void);
RUVOVIDEO_API void RuvoVideo_SetPreviewRect(RECT rect);
// A frame of the caller's, handled exactly as a camera frame, on the caller's thread.
RUVOVIDEO_API void RuvoVideo_SendVRVideo(BITMAPINFO* header, char* bits);

// The Qel camera's H.264 path: 0 unless the Qel camera was chosen by the
// last capture start.
RUVOVIDEO_API int  RuvoVideo_StartCaptureH264(void);
RUVOVIDEO_API void RuvoVideo_StopCaptureH264(void);
RUVOVIDEO_API int  RuvoVideo_StartRecordH264(wchar_t* temporaryVideoPath, wchar_t* outputPath,
                                             wchar_t* audioDeviceName, unsigned audioDeviceIndex);
// What became of the recording: 1 Reelsmith joins it into the output file,
// 0 nothing was recorded (no file is left), 2 Reelsmith could not be started
// and the recording's files stay in the record folder, 3 its files could not
// be written (a full disk) and are removed, 4 the output's disk has no room
// for it and its files stay in the record folder. The text is not read.
RUVOVIDEO_API int  RuvoVideo_StopRecordH264(wchar_t* text);

// 1, or 0 when both remote slots are in use.
RUVOVIDEO_API int  RuvoVideo_AddRmtUser(const wchar_t* userId, HWND window, int value);
RUVOVIDEO_API void RuvoVideo_RemoveAtRmtUser(const wchar_t* userId);

// Cameras in the library's table.
RUVOVIDEO_API int  RuvoVideo_GetCount(void);
// 1 with the camera's name in name, else 0 and name untouched. name holds 256
// characters: at most 255 and the terminator are written.
RUVOVIDEO_API int  RuvoVideo_GetName(int displayIndex, wchar_t* name);
RUVOVIDEO_API void RuvoVideo_RefreshFInfo(void);
// Valid picture formats of the camera; 0 for cameras outside 0 to 9.
RUVOVIDEO_API int  RuvoVideo_GetFormatCount(int displayIndex);
// 1 with the format's width and height; else 0 and both left as they were.
RUVOVIDEO_API int  RuvoVideo_GetFormat(int displayIndex, int index, int& width, int& height);
RUVOVIDEO_API int  RuvoVideo_IsExistQelCamera(void);
RUVOVIDEO_API int  RuvoVideo_IsQelCamera(int displayIndex);
RUVOVIDEO_API int  RuvoVideo_IsZedCamera(int displayIndex);
// Extension unit settings 1 to 4 of the Qel camera, sent when an H.264 graph
// is built. Both return 0; a change is refused while the graph runs.
RUVOVIDEO_API unsigned RuvoVideo_QelExtentionUnit(unsigned setting, unsigned value);
RUVOVIDEO_API unsigned RuvoVideo_GetQelExtentionUnit(unsigned setting, unsigned& value);

#endif
