// RuvoVideo.dll: the video library of the conference media stack.
//
// The one header of its callers (the main program). Exports are extern "C"
// cdecl with plain names (RuvoVideo.def).
//
// The library starts with what the main program's start-up and camera list
// call; capture, encoding, remote video and the H.264 path grow here. Until
// the camera library is bound, initialisation finds no camera: the camera
// table stays empty and every camera query is refused.
#ifndef RUVOVIDEO_H
#define RUVOVIDEO_H

#include <windows.h>

#ifdef RUVOVIDEO_BUILDING
#  define RUVOVIDEO_DECL __declspec(dllexport)
#else
#  define RUVOVIDEO_DECL __declspec(dllimport)
#endif
#define RUVOVIDEO_API extern "C" RUVOVIDEO_DECL __cdecl

// 1, or 0 when the library is initialised already (a RuvoVideo_Release makes
// it possible again). Language 1033 switches the library's messages to
// English for the rest of the process. The format table is cleared first, so
// a refused call leaves it empty.
RUVOVIDEO_API int  RuvoVideo_Init(HWND parent, int mode, unsigned long languageId);
RUVOVIDEO_API void RuvoVideo_Release(void);
// Cameras in the library's table.
RUVOVIDEO_API int  RuvoVideo_GetCount(void);
// 1 with the camera's name in name, else 0 and name untouched. name holds 256
// characters: at most 255 and the terminator are written.
RUVOVIDEO_API int  RuvoVideo_GetName(int displayIndex, wchar_t* name);
// Valid picture formats of the camera; 0 for cameras outside 0 to 9.
RUVOVIDEO_API int  RuvoVideo_GetFormatCount(int displayIndex);
// 1 with the format's width and height; else 0 and both left as they were.
RUVOVIDEO_API int  RuvoVideo_GetFormat(int displayIndex, int index, int& width, int& height);

#endif
