/*
 * Forwards calls to the proxy, video and voice libraries through one object, which the rest of the
 * program obtains from GetModuleStarter and which SetModuleStarter can exchange. The methods keep
 * no state and hand arguments and results on unchanged, apart from a cast of the language. The
 * three Init and Release pairs and the joining and leaving of a conference also write a log line.
 * The pointer to the current starter is the only thing shared, and it is never null.
 */
#include "media/bindings/ModuleStarter.h"

#include "foundation/LoggerBinding.h"
#include "media/audio/RuvoAudio.h"
#include "media/proxy/RuvoProxy.h"
#include "media/video/RuvoVideo.h"

namespace {

// Static, so it is there for the whole run and can be returned to at any time.
CModuleStarter g_defaultStarter;
CModuleStarter* g_starter = &g_defaultStarter;  // UI thread only

}  // namespace

int CModuleStarter::ProxyInit(unsigned short port, int socketType)
{
    int result = RuvoRUDProxy_Init(port, socketType);
    // Logged after the call, because the line includes the result.
    LogWriteln(0, L"RuvoRUDProxy_Init(%u, %d) : %d", port, socketType, result);
    return result;
}

void CModuleStarter::ProxyRelease()
{
    // Logged before the call, so that a release that hangs or crashes still leaves its line in the
    // log.
    LogWriteln(0, L"RuvoRUDProxy_Release");
    RuvoRUDProxy_Release();
}

int CModuleStarter::ProxyConfJoin(unsigned long room)
{
    int result = RuvoRUDProxy_ConfJoin(room);
    LogWriteln(0, L"RuvoRUDProxy_ConfJoin(%lu) : %d", room, result);
    return result;
}

int CModuleStarter::ProxyConfExit()
{
    int result = RuvoRUDProxy_ConfExit();
    LogWriteln(0, L"RuvoRUDProxy_ConfExit : %d", result);
    return result;
}

void CModuleStarter::ProxyLogout()
{
    RuvoRUDProxy_Logout();
}

void CModuleStarter::ProxySetSelfInfo(const wchar_t* userId)
{
    RuvoRUDProxy_SetSelfInfo(userId);
}

void CModuleStarter::ProxySetExchangeType(int type)
{
    RuvoRUDProxy_SetExchangeType(type);
}

int CModuleStarter::ProxyGetNATInfo(const wchar_t* server, wchar_t* publicAddress, unsigned& publicPort)
{
    // The size of publicAddress is not passed along, so the caller has to provide as much room as
    // the library writes.
    return RuvoRUDProxy_GetNATInfo(server, publicAddress, publicPort);
}

void CModuleStarter::ProxySetCallback(int slot, void* callback)
{
    RuvoRUDProxy_SetCallback(slot, callback);
}

int CModuleStarter::VideoInit(HWND window, int mode, int langId)
{
    // The library takes the language as unsigned long, hence the cast. The log line below leaves
    // out the window and gives mode, language and result.
    int result = RuvoVideo_Init(window, mode, static_cast<unsigned long>(langId));
    LogWriteln(0, L"RuvoVideo_Init(%d, %d) : %d", mode, langId, result);
    return result;
}

void CModuleStarter::VideoRelease()
{
    LogWriteln(0, L"RuvoVideo_Release");
    RuvoVideo_Release();
}

int CModuleStarter::VideoStart()
{
    return RuvoVideo_Start();
}

void CModuleStarter::VideoStop()
{
    RuvoVideo_Stop();
}

int CModuleStarter::VideoGetCount()
{
    return RuvoVideo_GetCount();
}

int CModuleStarter::VideoGetName(int camera, wchar_t* name)
{
    return RuvoVideo_GetName(camera, name);
}

int CModuleStarter::VideoGetFormatCount(int camera)
{
    return RuvoVideo_GetFormatCount(camera);
}

int CModuleStarter::VideoGetFormat(int camera, int format, int& width, int& height)
{
    return RuvoVideo_GetFormat(camera, format, width, height);
}

int CModuleStarter::AudioInit()
{
    int result = RuvoAudio_Init();
    LogWriteln(0, L"RuvoAudio_Init : %d", result);
    return result;
}

void CModuleStarter::AudioRelease()
{
    LogWriteln(0, L"RuvoAudio_Release");
    RuvoAudio_Release();
}

int CModuleStarter::VideoStartCapture(HWND window, RECT rect, int camera, int width, int height, int fps)
{
    return RuvoVideo_StartCapture(window, rect, camera, width, height, fps);
}

void CModuleStarter::VideoSetFPS(int fps)
{
    RuvoVideo_SetFPS(fps);
}

void CModuleStarter::VideoStopCapture()
{
    RuvoVideo_StopCapture();
}

void CModuleStarter::VideoSetPreviewRect(RECT rect)
{
    RuvoVideo_SetPreviewRect(rect);
}

int CModuleStarter::VideoAddRmtUser(const wchar_t* userId, HWND window, int value)
{
    return RuvoVideo_AddRmtUser(userId, window, value);
}

void CModuleStarter::VideoRemoveAtRmtUser(const wchar_t* userId)
{
    RuvoVideo_RemoveAtRmtUser(userId);
}

void CModuleStarter::VideoRotateView(int degrees)
{
    RuvoVideo_RotateView(degrees);
}

int CModuleStarter::VideoIsQelCamera(int camera)
{
    return RuvoVideo_IsQelCamera(camera);
}

int CModuleStarter::VideoIsZedCamera(int camera)
{
    return RuvoVideo_IsZedCamera(camera);
}

void CModuleStarter::AudioSetCallbackDeviceUse(void* callback)
{
    // Takes effect for the library as a whole and not for this object, so a callback set here
    // stays registered when the starter is exchanged.
    RuvoAudio_SetCallbackDeviceUse(callback);
}

int CModuleStarter::AudioStart(unsigned input, unsigned output, bool echoCancel)
{
    return RuvoAudio_Start(input, output, echoCancel);
}

void CModuleStarter::AudioStop()
{
    RuvoAudio_Stop();
}

int CModuleStarter::AudioUserAdd(const wchar_t* userId)
{
    return RuvoAudio_UserAdd(userId);
}

void CModuleStarter::AudioUserRemoveAt(const wchar_t* userId)
{
    RuvoAudio_UserRemoveAt(userId);
}

int CModuleStarter::ProxyAddRmtInConf(const wchar_t* userId, const wchar_t* localAddress, unsigned relayPort,
                                      const wchar_t* publicAddress, unsigned publicPort, int sameNetwork,
                                      int serverRelay)
{
    return RuvoRUDProxy_AddRmtInConf(userId, localAddress, relayPort, publicAddress, publicPort, sameNetwork,
                                     serverRelay);
}

void CModuleStarter::ProxyRemoveRmtFromConf(const wchar_t* userId)
{
    RuvoRUDProxy_RemoveRmtFromConf(userId);
}

int CModuleStarter::ProxySendUDPPacket(int channel, char* data, int length)
{
    return RuvoRUDProxy_SendUDPPacket(channel, data, length);
}

CModuleStarter& GetModuleStarter()
{
    // Callers should fetch the reference for each call, as the wrapper classes do: one that is
    // kept would go on pointing to the old starter after an exchange.
    return *g_starter;
}

CModuleStarter* SetModuleStarter(CModuleStarter* starter)
{
    // Remembered before the pointer is overwritten, so that the caller can put the former starter
    // back.
    CModuleStarter* previous = g_starter;
    // Null selects the default, which keeps GetModuleStarter from dereferencing a null pointer.
    // Only the address is stored: the caller still owns the object and must keep it alive until
    // another is set. If a first call with &a returns the default's address, a second call with
    // that address restores it and returns &a.
    g_starter = starter != nullptr ? starter : &g_defaultStarter;
    return previous;
}
