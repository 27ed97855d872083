// vantcamx: camera preview and capture to AVI for the device wizard and
// outside callers. Every function is stdcall with ANSI strings; the DLL
// exports them under decorated names (_TVR_Initialize@8 …). MinGW callers
// link through libvantcamx.a, made from vantcamx_import.def.
//
// Output buffers: device and capability lists take 2,048 bytes, dialog
// names 200; the library writes whole entries only and always terminates.
#pragma once

#include <windows.h>

#ifdef VANTCAMX_BUILDING
#define VANTCAMX_API extern "C"  // exported under the decorated names of the .def
#else
#define VANTCAMX_API extern "C" __declspec(dllimport)
#endif

// One call per previewed 24-bit RGB frame (rows bottom-up), on the
// streaming thread; header and bits are valid during the call only.
typedef void(__stdcall* TVRFrameCallback)(const BITMAPINFOHEADER* header, const BYTE* bits);

VANTCAMX_API BOOL __stdcall TVR_Initialize(HWND parent, UINT id);
VANTCAMX_API BOOL __stdcall TVR_Finalize();
VANTCAMX_API int __stdcall TVR_SelectDevices(int videoIndex, int audioIndex, char* dialogNames);
VANTCAMX_API void __stdcall TVR_UnselectDevices();
VANTCAMX_API void __stdcall TVR_ReleaseDevices();
VANTCAMX_API void __stdcall TVR_SetCapFile(const char* path);
VANTCAMX_API void __stdcall TVR_SetPreviewParent(HWND window);
VANTCAMX_API void __stdcall TVR_ShowPreviewWindow(BOOL show);
VANTCAMX_API void __stdcall TVR_SetPreviewRect(int x, int y, int width, int height);
VANTCAMX_API void __stdcall TVR_GetPreviewRect(int* x, int* y, int* width, int* height);
VANTCAMX_API void __stdcall TVR_SetVideoFormat(int width, int height);
VANTCAMX_API void __stdcall TVR_StartPreview(int ignored, double fps, TVRFrameCallback callback);
VANTCAMX_API void __stdcall TVR_StopPreview();
VANTCAMX_API void __stdcall TVR_StartCapture(double fps, TVRFrameCallback callback);
VANTCAMX_API void __stdcall TVR_StartCaptureEx(const char* videoCodecName, int ignored, double fps,
                                               TVRFrameCallback callback);
VANTCAMX_API void __stdcall TVR_StopCapture();
VANTCAMX_API int __stdcall TVR_EnumVideoDev(char* out);
VANTCAMX_API int __stdcall TVR_EnumAudioDev(char* out);
VANTCAMX_API int __stdcall TVR_EnumVideoResolution(int videoIndex, char* out);
VANTCAMX_API void __stdcall TVR_ShowVideoConfigDialog(int dialogIndex, HWND parent);
VANTCAMX_API BOOL __stdcall TVR_VCodecExistence();
VANTCAMX_API BOOL __stdcall TVR_ACodecExistence();
VANTCAMX_API void __stdcall TVR_ShowVideoCodecList();
VANTCAMX_API void __stdcall TVR_ShowAudioCodecList();
VANTCAMX_API int __stdcall TVR_DumpGraph();
