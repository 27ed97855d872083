// The media libraries' services as the conference client and the camera view
// call them: every export with its calling signature (checked when this file
// compiles), present by name in its DLL, and the answers callers rely on
// before a library is set up.
#include <windows.h>

#include <gtest/gtest.h>

#include <type_traits>
#include <vector>

#include "media/audio/RuvoAudio.h"
#include "media/camdevice/RuvoCamDevice.h"
#include "media/proxy/RuvoProxy.h"
#include "media/video/RuvoVideo.h"

namespace {

#define EXPECT_SIGNATURE(function, type) \
    static_assert(std::is_same<decltype(&function), type>::value, #function " keeps its signature")

// Relay proxy.
EXPECT_SIGNATURE(RuvoRUDProxy_SetCallback, void (*)(int, void*));
EXPECT_SIGNATURE(RuvoRUDProxy_SendUDPPacket, int (*)(int, char*, int));
EXPECT_SIGNATURE(RuvoRUDProxy_ConfJoin, int (*)(unsigned long));
EXPECT_SIGNATURE(RuvoRUDProxy_ConfExit, int (*)());
EXPECT_SIGNATURE(RuvoRUDProxy_AddRmtInConf,
                 int (*)(const wchar_t*, const wchar_t*, unsigned, const wchar_t*, unsigned, int, int));
EXPECT_SIGNATURE(RuvoRUDProxy_RemoveRmtFromConf, void (*)(const wchar_t*));
EXPECT_SIGNATURE(RuvoRUDProxy_SetSelfInfo, void (*)(const wchar_t*));
EXPECT_SIGNATURE(RuvoRUDProxy_SetExchangeType, void (*)(int));
EXPECT_SIGNATURE(RuvoRUDProxy_GetNATInfo, int (*)(const wchar_t*, wchar_t*, unsigned&));
EXPECT_SIGNATURE(RuvoRUDProxy_Logout, void (*)());
EXPECT_SIGNATURE(RuvoRUDProxy_Release, void (*)());
static_assert(std::is_same<RUDProxyRecvCallback, int(__stdcall*)(const char*, const void*, unsigned short)>::value,
              "relay receive callback");

// Voice library.
EXPECT_SIGNATURE(RuvoAudio_Init, int (*)());
EXPECT_SIGNATURE(RuvoAudio_Release, void (*)());
EXPECT_SIGNATURE(RuvoAudio_SetSelfInfo, void (*)(const wchar_t*));
EXPECT_SIGNATURE(RuvoAudio_SetCallbackDeviceUse, void (*)(void*));
EXPECT_SIGNATURE(RuvoAudio_Start, int (*)(unsigned, unsigned, bool));
EXPECT_SIGNATURE(RuvoAudio_Stop, void (*)());
EXPECT_SIGNATURE(RuvoAudio_SetDataSend, void (*)(int));
EXPECT_SIGNATURE(RuvoAudio_UserAdd, int (*)(const wchar_t*));
EXPECT_SIGNATURE(RuvoAudio_UserRemoveAt, void (*)(const wchar_t*));
EXPECT_SIGNATURE(RuvoAudio_UserRemoveAll, void (*)());
EXPECT_SIGNATURE(RuvoAudio_StartRecording, int (*)(wchar_t*));
EXPECT_SIGNATURE(RuvoAudio_StopRecording, void (*)());
EXPECT_SIGNATURE(RuvoAudio_SetCallbackDecibel, void (*)(void*, int));
EXPECT_SIGNATURE(RuvoAudio_SetMicVolume, void (*)(int));
EXPECT_SIGNATURE(RuvoAudio_GetMicVolume, int (*)());
EXPECT_SIGNATURE(RuvoAudio_SetSpkVolume, void (*)(int));
EXPECT_SIGNATURE(RuvoAudio_GetSpkVolume, int (*)());
EXPECT_SIGNATURE(RuvoAudio_MicMute, void (*)(int));
EXPECT_SIGNATURE(RuvoAudio_IsMicMute, int (*)());
EXPECT_SIGNATURE(RuvoAudio_SpkMute, void (*)(int));
EXPECT_SIGNATURE(RuvoAudio_IsSpkMute, int (*)());
EXPECT_SIGNATURE(RuvoAudio_IsDataSend, int (*)());
EXPECT_SIGNATURE(RuvoAudio_SetAGCStatus, int (*)(int));
EXPECT_SIGNATURE(RuvoAudio_AlwaySend, void (*)(int));
EXPECT_SIGNATURE(RuvoAudio_IgnoreMicSpkMute, void (*)(int));

// Video library.
EXPECT_SIGNATURE(RuvoVideo_Init, int (*)(HWND, int, unsigned long));
EXPECT_SIGNATURE(RuvoVideo_Release, void (*)());
EXPECT_SIGNATURE(RuvoVideo_SetSelfInfo, void (*)(const wchar_t*));
EXPECT_SIGNATURE(RuvoVideo_SetCallbakFunc, void (*)(void*, int));
EXPECT_SIGNATURE(RuvoVideo_SetCallbackRemoteResolution, void (*)(void*));
EXPECT_SIGNATURE(RuvoVideo_Start, int (*)());
EXPECT_SIGNATURE(RuvoVideo_Stop, void (*)());
EXPECT_SIGNATURE(RuvoVideo_GetCount, int (*)());
EXPECT_SIGNATURE(RuvoVideo_GetName, int (*)(int, wchar_t*));
EXPECT_SIGNATURE(RuvoVideo_GetFormatCount, int (*)(int));
EXPECT_SIGNATURE(RuvoVideo_GetFormat, int (*)(int, int, int&, int&));
EXPECT_SIGNATURE(RuvoVideo_StartCapture, int (*)(HWND, RECT, int, int, int, int));
EXPECT_SIGNATURE(RuvoVideo_StopCapture, void (*)());
EXPECT_SIGNATURE(RuvoVideo_SetFPS, void (*)(int));
EXPECT_SIGNATURE(RuvoVideo_SetPreviewRect, void (*)(RECT));
EXPECT_SIGNATURE(RuvoVideo_StartCaptureH264, int (*)());
EXPECT_SIGNATURE(RuvoVideo_StopCaptureH264, void (*)());
EXPECT_SIGNATURE(RuvoVideo_SetVideoDataId, void (*)(unsigned long));
EXPECT_SIGNATURE(RuvoVideo_SetDataSend, void (*)(int));
EXPECT_SIGNATURE(RuvoVideo_AddRmtUser, int (*)(const wchar_t*, HWND, int));
EXPECT_SIGNATURE(RuvoVideo_RemoveAtRmtUser, void (*)(const wchar_t*));
EXPECT_SIGNATURE(RuvoVideo_SendVRVideo, void (*)(BITMAPINFO*, char*));
EXPECT_SIGNATURE(RuvoVideo_StartRecord,
                 int (*)(wchar_t*, wchar_t*, wchar_t*, HWND, RECT, int, int, int, int));
EXPECT_SIGNATURE(RuvoVideo_StopRecord, void (*)());
EXPECT_SIGNATURE(RuvoVideo_StartRecordH264, int (*)(wchar_t*, wchar_t*, wchar_t*, unsigned));
EXPECT_SIGNATURE(RuvoVideo_StopRecordH264, int (*)(wchar_t*));
EXPECT_SIGNATURE(RuvoVideo_RotateView, void (*)(int));
EXPECT_SIGNATURE(RuvoVideo_IsQelCamera, int (*)(int));
EXPECT_SIGNATURE(RuvoVideo_IsZedCamera, int (*)(int));
EXPECT_SIGNATURE(RuvoVideo_GetQelExtentionUnit, unsigned (*)(unsigned, unsigned&));
EXPECT_SIGNATURE(RuvoVideo_QelExtentionUnit, unsigned (*)(unsigned, unsigned));
static_assert(std::is_same<VideoFrameCallback, void(__stdcall*)(const wchar_t*, BITMAPINFOHEADER*, BYTE*)>::value,
              "frame callback");
static_assert(std::is_same<VideoRemoteResolutionCallback, void(__stdcall*)(int, int, int)>::value,
              "remote resolution callback");

// Device lists (C++ linkage: the names are checked by linking this file).
EXPECT_SIGNATURE(RuvoCamDevice_GetCount, int (*)());
static_assert(std::is_same<decltype(static_cast<const wchar_t* (*)(int)>(&RuvoCamDevice_GetDeciveName)),
                           const wchar_t* (*)(int)>::value,
              "camera name by number");
EXPECT_SIGNATURE(RuvoCamDevice_GetResCount, int (*)(int));
EXPECT_SIGNATURE(RuvoCamDevice_GetRes, int (*)(int, int, int&, int&));

// The listener base: a virtual destructor and the two operations in this
// order, with their delta types.
class Listener : public Device_Change
{
public:
    void OnCameraChange(char change) override { camera = change; }
    void OnAudioDeviceChange(bool inChanged, char inDelta, bool outChanged, char outDelta) override
    {
        audio = inDelta * 10 + outDelta;
        (void)inChanged;
        (void)outChanged;
    }
    int camera = 99;
    int audio = 99;
};
static_assert(std::has_virtual_destructor<Device_Change>::value, "listener base destructor");

TEST(MediaServices, EveryPlainExportIsInItsLibrary)
{
    struct Library {
        const wchar_t* file;
        std::vector<const char*> names;
    } libraries[] = {
        {L"RuvoProxy.dll",
         {"RuvoRUDProxy_SetCallback", "RuvoRUDProxy_SendUDPPacket", "RuvoRUDProxy_ConfJoin", "RuvoRUDProxy_ConfExit",
          "RuvoRUDProxy_AddRmtInConf", "RuvoRUDProxy_RemoveRmtFromConf", "RuvoRUDProxy_SetSelfInfo",
          "RuvoRUDProxy_SetExchangeType", "RuvoRUDProxy_GetNATInfo", "RuvoRUDProxy_Logout", "RuvoRUDProxy_Release"}},
        {L"RuvoAudio.dll",
         {"RuvoAudio_Init", "RuvoAudio_Release", "RuvoAudio_SetSelfInfo", "RuvoAudio_SetCallbackDeviceUse",
          "RuvoAudio_Start", "RuvoAudio_Stop", "RuvoAudio_SetDataSend", "RuvoAudio_UserAdd", "RuvoAudio_UserRemoveAt",
          "RuvoAudio_UserRemoveAll", "RuvoAudio_StartRecording", "RuvoAudio_StopRecording",
          "RuvoAudio_SetCallbackDecibel", "RuvoAudio_SetMicVolume", "RuvoAudio_GetMicVolume", "RuvoAudio_SetSpkVolume",
          "RuvoAudio_GetSpkVolume", "RuvoAudio_MicMute", "RuvoAudio_IsMicMute", "RuvoAudio_SpkMute",
          "RuvoAudio_IsSpkMute", "RuvoAudio_IsDataSend", "RuvoAudio_SetAGCStatus", "RuvoAudio_AlwaySend",
          "RuvoAudio_IgnoreMicSpkMute"}},
        {L"RuvoVideo.dll",
         {"RuvoVideo_Init", "RuvoVideo_Release", "RuvoVideo_SetSelfInfo", "RuvoVideo_SetCallbakFunc",
          "RuvoVideo_SetCallbackRemoteResolution", "RuvoVideo_Start", "RuvoVideo_Stop", "RuvoVideo_GetCount",
          "RuvoVideo_GetName", "RuvoVideo_GetFormatCount", "RuvoVideo_GetFormat", "RuvoVideo_StartCapture",
          "RuvoVideo_StopCapture", "RuvoVideo_SetFPS", "RuvoVideo_SetPreviewRect", "RuvoVideo_StartCaptureH264",
          "RuvoVideo_StopCaptureH264", "RuvoVideo_SetVideoDataId", "RuvoVideo_SetDataSend", "RuvoVideo_AddRmtUser",
          "RuvoVideo_RemoveAtRmtUser", "RuvoVideo_SendVRVideo", "RuvoVideo_StartRecord", "RuvoVideo_StopRecord",
          "RuvoVideo_StartRecordH264", "RuvoVideo_StopRecordH264", "RuvoVideo_RotateView", "RuvoVideo_IsQelCamera",
          "RuvoVideo_IsZedCamera", "RuvoVideo_GetQelExtentionUnit", "RuvoVideo_QelExtentionUnit"}},
    };
    for (const Library& library : libraries) {
        HMODULE module = GetModuleHandleW(library.file);
        ASSERT_NE(nullptr, module) << "imported by this test";
        for (const char* name : library.names)
            EXPECT_NE(nullptr, reinterpret_cast<void*>(GetProcAddress(module, name))) << name;
    }
}

TEST(MediaServices, RelayCallsBeforeInitialisationRefuse)
{
    EXPECT_EQ(0, RuvoRUDProxy_ConfJoin(12));
    EXPECT_EQ(0, RuvoRUDProxy_ConfExit());
    char payload[4] = {1, 2, 3, 4};
    EXPECT_EQ(0, RuvoRUDProxy_SendUDPPacket(4, payload, 4));
    EXPECT_EQ(0, RuvoRUDProxy_AddRmtInConf(L"G(a)", L"127.0.0.1", 9000, L"127.0.0.1", 9000, 1, 0));
    RuvoRUDProxy_RemoveRmtFromConf(L"G(a)");  // nothing, and no fault
}

TEST(MediaServices, VoiceLibraryInitialises)
{
    EXPECT_EQ(1, RuvoAudio_Init());
    RuvoAudio_Release();
}

TEST(MediaServices, DeviceListsAnswerUnknownNumbers)
{
    const int unknown = RuvoCamDevice_GetCount() + 50;
    EXPECT_EQ(nullptr, RuvoCamDevice_GetDeciveName(unknown));
    EXPECT_EQ(0, RuvoCamDevice_GetResCount(unknown));
    int width = 7, height = 7;
    EXPECT_EQ(0, RuvoCamDevice_GetRes(unknown, 0, width, height));
    EXPECT_EQ(0, width);
    EXPECT_EQ(0, height);
    wchar_t name[256] = L"unchanged";
    EXPECT_EQ(0, RuvoVideo_GetName(unknown, name));
    EXPECT_EQ(0, RuvoVideo_IsQelCamera(unknown));
    EXPECT_EQ(0, RuvoVideo_IsZedCamera(unknown));
    EXPECT_EQ(0, RuvoVideo_IsQelCamera(-1));
}

TEST(MediaServices, ListenerOperationsTakeSignedDeltas)
{
    Listener listener;
    Device_Change& base = listener;
    base.OnCameraChange(-1);
    base.OnAudioDeviceChange(true, 1, true, -1);
    EXPECT_EQ(-1, listener.camera);
    EXPECT_EQ(9, listener.audio);
}

}  // namespace
