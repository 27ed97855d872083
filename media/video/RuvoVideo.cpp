// The exported functions of RuvoVideo.dll, its static objects and its entry point.
#define STRSAFE_NO_DEPRECATE
#include <windows.h>
#include <dshow.h>

#include <string.h>
#include <wchar.h>

#include "foundation/LoggerBinding.h"
#include "media/video/CamDeviceSource.h"
#include "media/video/H264Graph.h"
#include "media/video/MngrVideo.h"
#include "media/video/RuvoVideo.h"
#include "media/video/VideoSettings.h"

// Static objects, in the order they must exist: the settings and every lock
// first, so that they are destroyed last, after the objects whose threads
// and destructors take them.
VideoSettings g_video = {{0}, nullptr, nullptr, nullptr, 30, 0, 0, 1, 0, 0, 0, 0, 0, 0, {0, 0, 0, 0}};
MULTITHREAD_SYNC_LOCK(CCamInterface);
CCritSection g_managerLock;
CCritSection g_slotLock;
CFormatTable g_formats;
CMngrVideo g_manager;
CH264Graph g_h264;

namespace {

const unsigned long EnglishLanguageId = 1033;
CCamDeviceSource g_devices;
// Set by RuvoVideo_Init's camera scan until the next RuvoVideo_Start: the
// program starts the video engine right after its initialisation, and a scan
// (every camera and its sizes through DirectShow) is the costliest part of
// both. The callers' thread only.
bool g_camerasJustScanned = false;

bool IsH264GraphRunning()
{
    return g_h264.IsRunning();
}

// The camera a display index names in the library's table, or null.
const CamTableEntry* CameraAt(int displayIndex)
{
    return g_manager.GetLocal().GetTable().Find(DeviceIndexOf(g_devices, displayIndex));
}

}  // namespace

RUVOVIDEO_API int RuvoVideo_Init(HWND parent, int mode, unsigned long languageId)
{
    LogWriteln(0, L"RuvoVideo_Init 초기화");
    if (languageId == EnglishLanguageId)
        g_video.english = 1;
    g_formats.Clear();
    CCamDeviceSource::Refresh();
    g_camerasJustScanned = true;
    if (!g_manager.GetLocal().Init(mode, parent, g_devices))
        return 0;
    g_manager.GetLocal().GetSupportedSize(g_formats);
    return 1;
}

RUVOVIDEO_API void RuvoVideo_Release(void)
{
    LogWriteln(0, L"RuvoVideo_Release - 1");
    g_camerasJustScanned = false;
    // First the H.264 graph: a recording still running is closed and handed
    // on to be joined, and the graph's threads end before the rest goes.
    g_h264.Release();
    g_manager.Release();
    LogWriteln(0, L"RuvoVideo_Release - 2");
    LogWriteln(0, L"RuvoVideo_Release - 3");
    g_video.selfId[0] = L'\0';
    g_video.dataSend = 1;
    g_video.localFrame = nullptr;
    g_video.remoteFrame = nullptr;
}

RUVOVIDEO_API void RuvoVideo_SetSelfInfo(const wchar_t* userId)
{
    // The frame thread reads the identifier; it is short and changes only
    // between conferences, so it is written in place.
    size_t n = userId ? wcslen(userId) : 0;
    if (n > VideoSettings::SelfIdChars - 1)
        n = VideoSettings::SelfIdChars - 1;
    wchar_t copy[VideoSettings::SelfIdChars] = {};
    if (n > 0)
        wmemcpy(copy, userId, n);
    wmemcpy(g_video.selfId, copy, VideoSettings::SelfIdChars);
    LogWriteln(0, L"RuvoVideo_SeSelfInfo => 아이디 : %s", g_video.selfId);
}

RUVOVIDEO_API void RuvoVideo_SetCallbakFunc(void* callback, int local)
{
    if (local)
        g_video.localFrame = reinterpret_cast<VideoFrameCallback>(callback);
    else
        g_video.remoteFrame = reinterpret_cast<VideoFrameCallback>(callback);
}

RUVOVIDEO_API void RuvoVideo_SetCallbackRemoteResolution(void* callback)
{
    g_video.remoteResolution = reinterpret_cast<VideoRemoteResolutionCallback>(callback);
}

RUVOVIDEO_API void RuvoVideo_SetFPS(int fps)
{
    g_video.fps = fps;
}

RUVOVIDEO_API void RuvoVideo_SetVideoDataId(unsigned long id)
{
    g_video.videoDataId = id;
}

RUVOVIDEO_API void RuvoVideo_RotateView(int rotation)
{
    g_video.rotation = rotation;
}

RUVOVIDEO_API void RuvoVideo_SetDataSend(int on)
{
    g_manager.ClearReceiving();
    g_manager.GetLocal().ResetSplitter();
    g_video.dataSend = on;
}

RUVOVIDEO_API int RuvoVideo_Start(void)
{
    if (!g_camerasJustScanned)
        CCamDeviceSource::Refresh();
    g_camerasJustScanned = false;
    return g_manager.StartVideoEngine();
}

RUVOVIDEO_API void RuvoVideo_Stop(void)
{
    g_manager.StopVideoEngine();
}

RUVOVIDEO_API int RuvoVideo_StartCapture(HWND parent, RECT rect, int displayIndex, int width, int height, int fps)
{
    return g_manager.GetLocal().StartCapture(parent, DeviceIndexOf(g_devices, displayIndex), width, height, fps);
}

RUVOVIDEO_API int RuvoVideo_StartRecord(wchar_t* videoCodec, wchar_t* audioCodec, wchar_t* file, HWND parent,
                                        RECT rect, int displayIndex, int width, int height, int fps)
{
    return g_manager.GetLocal().StartRecord(videoCodec, audioCodec, file, parent, rect,
                                            DeviceIndexOf(g_devices, displayIndex), width, height, fps);
}

RUVOVIDEO_API void RuvoVideo_StopCapture(void)
{
    g_manager.GetLocal().StopCameraCapture();
    RuvoVideo_StopCaptureH264();
}

RUVOVIDEO_API void RuvoVideo_StopRecord(void)
{
    g_manager.GetLocal().StopCameraCapture();
}

RUVOVIDEO_API void RuvoVideo_SetPreviewRect(RECT rect)
{
}

RUVOVIDEO_API void RuvoVideo_SendVRVideo(BITMAPINFO* header, char* bits)
{
    if (header == nullptr || bits == nullptr)
        return;
    g_manager.GetLocal().OnVideoFrame(&header->bmiHeader, reinterpret_cast<BYTE*>(bits));
}

RUVOVIDEO_API int RuvoVideo_StartCaptureH264(void)
{
    if (!g_video.qelChosen)
        return 0;
    if (!g_h264.IsRecording()) {
        if (!g_h264.Build())
            return 0;
        g_h264.ApplyExtensionUnit();
    }
    if (g_h264.StartSending())
        return 1;
    // A camera that stays silent is not reported as sending.
    g_h264.SetSending(false);
    if (!g_h264.IsRecording())
        g_h264.Release();
    return 0;
}

RUVOVIDEO_API void RuvoVideo_StopCaptureH264(void)
{
    g_h264.SetSending(false);
    if (!g_h264.IsRecording() && g_h264.IsRunning())
        g_h264.Stop();
    g_h264.ClearSendQueue();
    if (!g_h264.IsRecording())
        g_h264.Release();
}

RUVOVIDEO_API int RuvoVideo_StartRecordH264(wchar_t* temporaryVideoPath, wchar_t* outputPath,
                                            wchar_t* audioDeviceName, unsigned audioDeviceIndex)
{
    if (!g_video.qelChosen)
        return 0;
    if (!g_h264.IsSending()) {
        if (!g_h264.Build())
            return 0;
        g_h264.ApplyExtensionUnit();
    }
    if (g_h264.StartRecording(temporaryVideoPath, outputPath, audioDeviceIndex))
        return 1;
    if (!g_h264.IsSending())
        g_h264.Release();
    return 0;
}

RUVOVIDEO_API int RuvoVideo_StopRecordH264(wchar_t* text)
{
    int result = g_h264.StopRecording();
    if (!g_h264.IsSending())
        g_h264.Release();
    return result;
}

RUVOVIDEO_API int RuvoVideo_AddRmtUser(const wchar_t* userId, HWND window, int value)
{
    return g_manager.AddRmtUser(userId, window, value);
}

RUVOVIDEO_API void RuvoVideo_RemoveAtRmtUser(const wchar_t* userId)
{
    g_manager.RemoveAtRmtUser(userId);
}

RUVOVIDEO_API int RuvoVideo_GetCount(void)
{
    return g_manager.GetLocal().GetTable().GetCount();
}

RUVOVIDEO_API int RuvoVideo_GetName(int displayIndex, wchar_t* name)
{
    const CamTableEntry* entry = CameraAt(displayIndex);
    if (entry == nullptr || name == nullptr)
        return 0;
    CopyCameraName(entry->name, name);
    return 1;
}

RUVOVIDEO_API void RuvoVideo_RefreshFInfo(void)
{
    CCamDeviceSource::Refresh();
}

RUVOVIDEO_API int RuvoVideo_GetFormatCount(int displayIndex)
{
    return g_formats.GetCount(DeviceIndexOf(g_devices, displayIndex));
}

RUVOVIDEO_API int RuvoVideo_GetFormat(int displayIndex, int index, int& width, int& height)
{
    return g_formats.Get(DeviceIndexOf(g_devices, displayIndex), index, width, height) ? 1 : 0;
}

RUVOVIDEO_API int RuvoVideo_IsQelCamera(int displayIndex)
{
    const CamTableEntry* entry = CameraAt(displayIndex);
    return entry != nullptr && entry->kind == CamKindQel ? 1 : 0;
}

RUVOVIDEO_API int RuvoVideo_IsZedCamera(int displayIndex)
{
    const CamTableEntry* entry = CameraAt(displayIndex);
    return entry != nullptr && entry->kind == CamKindZed ? 1 : 0;
}

RUVOVIDEO_API int RuvoVideo_IsExistQelCamera(void)
{
    HRESULT init = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    int found = IsQelCameraPresent() ? 1 : 0;
    if (SUCCEEDED(init))
        CoUninitialize();
    return found;
}

RUVOVIDEO_API unsigned RuvoVideo_QelExtentionUnit(unsigned setting, unsigned value)
{
    // A running graph has its settings; changing them under it is refused.
    if (setting >= 1 && setting <= 4 && !IsH264GraphRunning())
        g_video.extensionUnit[setting - 1] = value;
    return 0;
}

RUVOVIDEO_API unsigned RuvoVideo_GetQelExtentionUnit(unsigned setting, unsigned& value)
{
    if (setting >= 1 && setting <= 4)
        value = g_video.extensionUnit[setting - 1];
    return 0;
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        DisableThreadLibraryCalls(instance);
        if (LoadLoggerLibrary()) {
            LogUseConsole(1, 200, 200);
            LogWriteln(0, L"RuvoVideo DLL load");
        }
        break;
    case DLL_PROCESS_DETACH:
        // Threads are started by RuvoVideo_Start and stopped by
        // RuvoVideo_Stop or RuvoVideo_Release: none is waited for here,
        // where the loader lock would keep it from ending.
        LogWriteln(0, L"RuvoVideo DLL unload");
        // At process exit the Logger may be gone already; leave it to the system.
        if (!reserved)
            FreeLoggerLibrary();
        break;
    }
    return TRUE;
}
