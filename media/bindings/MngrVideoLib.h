// The main program's wrapper over the video library: no data, each
// method forwards to the library's function of the same name.
#pragma once

#include <windows.h>

class CMngrVideoLib
{
public:
    // RuvoVideo_Init with the user record's language.
    int Init(HWND window, int mode);
    void Release();
    // Cameras in the video library's list.
    int GetCount();
    // Non-zero, with the name written, when the index is valid. name holds
    // 256 characters: the library writes at most 255 and the terminator.
    int GetName(int camera, wchar_t* name);
    int GetFormatCount(int camera);
    // Non-zero, with width and height in pixels written, when the format exists.
    int GetFormat(int camera, int format, int& width, int& height);
    // Non-zero when the camera is of the Qel kind.
    int IsQelCamera(int camera);
    // A Qel camera's extension unit setting: Get writes the value the
    // camera holds, Set changes it.
    unsigned GetQelExtentionUnit(unsigned setting, unsigned& value);
    unsigned QelExtentionUnit(unsigned setting, unsigned value);

    // The camera of the own video pane.
    int StartCapture(HWND window, RECT rect, int camera, int width, int height, int fps);
    void SetFPS(int fps);
    void SetPreviewRect(int left, int top, int right, int bottom);
    void StopCapture();
    // A remote participant's video drawn for the pane's window.
    int AddRmtUser(const wchar_t* userId, HWND window, int value);
    void RemoveAtRmtUser(const wchar_t* userId);

    void SetSelfInfo(const wchar_t* userId);
    // flag 1: the own camera's frames; 0: decoded remote frames.
    void SetCallbakFunc(void* callback, int flag);
    // Told each accepted remote frame's coded size and rotation; null clears.
    void SetCallbackRemoteResolution(void* callback);
    // Remote video.
    int Start();
    void Stop();
    // Switching on first hands the library the conference's video data
    // identifier (g_nVideoDataId).
    void SetDataSend(int on);

    // Each the export of the same name; StartRecord puts the codec names
    // in front of its arguments.
    int StartCaptureH264();
    void StopCaptureH264();
    void SendVRVideo(BITMAPINFO* header, char* bits);
    int StartRecord(wchar_t* path, HWND window, RECT rect, int camera, int width, int height, int fps);
    void StopRecord();
    // The H.264 camera's recording: each the export of the same name
    // (RuvoVideo.h tells what StopRecordH264's result means).
    int StartRecordH264(wchar_t* temporaryVideoPath, wchar_t* outputPath, wchar_t* audioDeviceName,
                        unsigned audioDeviceIndex);
    int StopRecordH264(wchar_t* text);
};

extern CMngrVideoLib g_mngrVideoLib;
