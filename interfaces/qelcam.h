// qelcam: the camera library of RuvoVideo. It selects a camera by device
// index (the order of the system's video input devices), shows it in a parent
// window, hands every frame to a callback on its own thread, captures to a
// file, and reports each camera's picture formats as a resolution text:
// records ended by 0x02, fields split by 0x01 (width, height, media subtype
// name), narrow, at most 4,095 bytes.
#ifndef QELCAM_H
#define QELCAM_H

#include <windows.h>

#include "interfaces/outside_abi.h"

enum { QEL_RESOLUTION_TEXT_BYTES = 4096, QEL_DEVICE_NAMES_BYTES = 2048 };

// header and bits are valid during the call; header->biSizeImage is filled in.
typedef void (OUTSIDE_CB *QelFrameCallback)(BITMAPINFOHEADER* header, BYTE* bits);

OUTSIDE_API int Qel_FrameGrabMode(int mode);
OUTSIDE_API int Qel_Initialize(HWND parent, int value);
OUTSIDE_API int Qel_Finalize(void);
// Above 0 when a resolution text was written to text (4,096 bytes).
OUTSIDE_API int Qel_EnumVideoResolution(int device, char* text);
// 1 or more when the camera is selected; names (2,048 bytes) is not read.
OUTSIDE_API int Qel_SelectDevices(int video, int audio, char* names);
OUTSIDE_API int Qel_SetPreviewParent(HWND parent);
OUTSIDE_API int Qel_SetVideoFormat(int width, int height, const char* subtypeName);
OUTSIDE_API int Qel_SetPreviewRect(int left, int top, int width, int height);
OUTSIDE_API int Qel_StartPreview(int zero, double fps, QelFrameCallback callback);
OUTSIDE_API int Qel_SetCapFile(const char* path);
OUTSIDE_API int Qel_StartCaptureEx(const char* videoCodec, const char* audioCodec, double fps,
                                   QelFrameCallback callback);
// Returns once the frame thread has left the callback; harmless when nothing runs.
OUTSIDE_API int Qel_StopPreview(void);
OUTSIDE_API int Qel_ReleaseDevices(void);
OUTSIDE_API int Qel_UnselectDevices(void);

#endif
