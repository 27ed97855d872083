// TSCREC3: the screen-capture SDK behind VantRecoder (TSCRec3.dll in the
// system folder). Every function returns non-zero on success; h is the
// capture handle from CamCreateCaptureA.
#ifndef TSCREC3_H
#define TSCREC3_H

#include <windows.h>

#include "interfaces/outside_abi.h"

// CamGetCaptureState: the SDK has finished a capture (and before the first).
#define CAM_STATE_STOPPED 8

// Object.
OUTSIDE_API int CamCreateCaptureA();  // 0 = failure
OUTSIDE_API int CamDestroyCapture(int h);

// Input and timing.
OUTSIDE_API int CamSetInput(int h, int kind /* 2 = rectangle */, HWND owner, int left, int top, int right, int bottom);
OUTSIDE_API int CamSetOptimalCaptureFrameRate(int h, int on);
OUTSIDE_API int CamSetOptimalFrameRateProperties(int h, int minFps, int step, int percent, int periodMs);
OUTSIDE_API int CamSetCaptureFrameRate(int h, int fps, int frames, int seconds /* 1, 60, 3600 */);
OUTSIDE_API int CamSetStartPaused(int h, int on);
OUTSIDE_API int CamSetCaptureLayeredWindows(int h, int on);
OUTSIDE_API int CamSetCaptureMode(int h, int mode);

// Cursor and the capture rectangle.
OUTSIDE_API int CamSetCursorHighlight(int h, int on);
OUTSIDE_API int CamSetClickHighlight(int h, int button /* 0, 1, 2 */, int on);
OUTSIDE_API int CamSetRecordCursor(int h, int on);
OUTSIDE_API int CamSetHideCaptureRectangle(int h, int on);
OUTSIDE_API int CamSetCaptureRectanglePan(int h, int on);
OUTSIDE_API int CamSetCaptureRectangleOpacity(int h, int percent);
OUTSIDE_API int CamSetRoundFrameSize(int h, int on);  // even width and height
OUTSIDE_API int CamSetBoostPriority(int h, int on);

// Callbacks (the recorder sets none).
OUTSIDE_API int CamSetVideoCallback(int h, void* callback, void* context, int format);
OUTSIDE_API int CamSetAudioCallback(int h, void* callback, void* context);
OUTSIDE_API int CamSetCompressedVideoCallback(int h, void* callback, void* context);

// Output.
OUTSIDE_API int CamSetOutput(int h, int output);
OUTSIDE_API int CamSetAudioSource(int h, int on);
OUTSIDE_API int CamSetAudioCaptureDevice(int h, int device);
OUTSIDE_API int CamGetTempFolderA(int h, char* folder /* 260 */, int flags);
OUTSIDE_API int CamSetTempFolderA(int h, const char* folder, int flags);
OUTSIDE_API int CamSetFileSaveDialog(int h, int on);
OUTSIDE_API int CamSetFileSaveDialogOwnerWindow(int h, HWND owner);
OUTSIDE_API int CamSetFileNameA(int h, const char* aviPath);
OUTSIDE_API int CamSetSaveAudioFile(int h, int on);
OUTSIDE_API int CamSetAviInterleave(int h, int mode, int every);
OUTSIDE_API int CamSetAviCustomPlaybackFrameRate(int h, int on);
OUTSIDE_API int CamSetAviPlaybackFrameRate(int h, int fps, int frames, int seconds);

// Codec.
OUTSIDE_API int CamSetAviVideoCodec(int h, DWORD fourcc);
OUTSIDE_API int CamSetAviKeyframeRate(int h, int rate);
OUTSIDE_API int CamSetAviDataRate(int h, int rate);
OUTSIDE_API int CamSetAviQuality(int h, int quality);
OUTSIDE_API int CamSetAviVideoCodecState(int h, int size, const void* state /* null with 0 */);
OUTSIDE_API int CamGetAviVideoCodec(int h, DWORD* fourcc);
OUTSIDE_API int CamGetAviKeyframeRate(int h, int* rate);
OUTSIDE_API int CamGetAviDataRate(int h, int* rate);
OUTSIDE_API int CamGetAviQuality(int h, int* quality);
// With a null buffer, the size of the state; otherwise copies at most *size bytes.
OUTSIDE_API int CamGetAviVideoCodecState(int h, void* state, int* size);
OUTSIDE_API int CamGetAviAudioFormat(int h, void* format, int* size);
OUTSIDE_API int CamSetAviAudioFormat(int h, const void* format, int size);

// Run.
OUTSIDE_API int CamStartCapture(int h);
OUTSIDE_API int CamGetLastError(int h);  // 1 to 23 after a failure
OUTSIDE_API int CamStopCapture(int h);
OUTSIDE_API int CamGetCaptureState(int h);
OUTSIDE_API int CamPauseCapture(int h);
OUTSIDE_API int CamResumeCapture(int h);

#endif
