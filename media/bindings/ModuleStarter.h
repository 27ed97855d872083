// The conference media modules (relay proxy, video, audio) as the main
// program starts and releases them, the relay's meeting-room calls, and
// the calls of the camera view.
//
// The modules are libraries of their own, linked by import. The program goes
// through this one interface, whose default form calls the libraries and logs
// each start and release with its result (the voice library logs nothing
// itself); tests that check the order of the calls, or stand in for a
// library, install their own starter instead.
#pragma once

#include <windows.h>

class CModuleStarter
{
public:
    virtual ~CModuleStarter() {}

    // RuvoRUDProxy_Init(port, socket type) / RuvoRUDProxy_Release().
    virtual int ProxyInit(unsigned short port, int socketType);
    virtual void ProxyRelease();
    // RuvoRUDProxy_ConfJoin(room) / RuvoRUDProxy_ConfExit(): the relay
    // conference of a meeting room.
    virtual int ProxyConfJoin(unsigned long room);
    virtual int ProxyConfExit();
    // RuvoRUDProxy_Logout(): the relay server forgets this host.
    virtual void ProxyLogout();
    // The relay's login, each the export of the same name: RuvoRUDProxy_SetSelfInfo,
    // RuvoRUDProxy_SetExchangeType and RuvoRUDProxy_GetNATInfo (1 with this
    // host's address as the relay server sees it).
    virtual void ProxySetSelfInfo(const wchar_t* userId);
    virtual void ProxySetExchangeType(int type);
    virtual int ProxyGetNATInfo(const wchar_t* server, wchar_t* publicAddress, unsigned& publicPort);
    // RuvoRUDProxy_SetCallback(slot, callback): a channel's receive callback,
    // or the broken-stream slot; null clears it.
    virtual void ProxySetCallback(int slot, void* callback);
    // RuvoVideo_Init(window, mode, language) / RuvoVideo_Release().
    virtual int VideoInit(HWND window, int mode, int langId);
    virtual void VideoRelease();
    // RuvoVideo_Start() / RuvoVideo_Stop(): remote video.
    virtual int VideoStart();
    virtual void VideoStop();
    // The video library's camera list: RuvoVideo_GetCount, RuvoVideo_GetName
    // (at most 255 characters and the terminator into name), RuvoVideo_GetFormatCount
    // and RuvoVideo_GetFormat.
    virtual int VideoGetCount();
    virtual int VideoGetName(int camera, wchar_t* name);
    virtual int VideoGetFormatCount(int camera);
    virtual int VideoGetFormat(int camera, int format, int& width, int& height);
    // RuvoAudio_Init() / RuvoAudio_Release().
    virtual int AudioInit();
    virtual void AudioRelease();

    // What the video panes call, each the export of the same name.
    virtual int VideoStartCapture(HWND window, RECT rect, int camera, int width, int height, int fps);
    virtual void VideoSetFPS(int fps);
    virtual void VideoStopCapture();
    virtual void VideoSetPreviewRect(RECT rect);
    virtual int VideoAddRmtUser(const wchar_t* userId, HWND window, int value);
    virtual void VideoRemoveAtRmtUser(const wchar_t* userId);
    virtual void VideoRotateView(int degrees);
    virtual int VideoIsQelCamera(int camera);
    virtual int VideoIsZedCamera(int camera);
    virtual void AudioSetCallbackDeviceUse(void* callback);
    virtual int AudioStart(unsigned input, unsigned output, bool echoCancel);
    virtual void AudioStop();
    virtual int AudioUserAdd(const wchar_t* userId);
    virtual void AudioUserRemoveAt(const wchar_t* userId);
    virtual int ProxyAddRmtInConf(const wchar_t* userId, const wchar_t* localAddress, unsigned relayPort,
                                  const wchar_t* publicAddress, unsigned publicPort, int sameNetwork,
                                  int serverRelay);
    virtual void ProxyRemoveRmtFromConf(const wchar_t* userId);
    virtual int ProxySendUDPPacket(int channel, char* data, int length);
};

// The starter the program uses; never null.
CModuleStarter& GetModuleStarter();
// Installs another starter (tests); null restores the default. Returns the previous one.
CModuleStarter* SetModuleStarter(CModuleStarter* starter);
