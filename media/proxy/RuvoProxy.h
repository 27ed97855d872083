// RuvoProxy.dll: the media relay of the conference stack.
//
// The one header of its callers (the main program, RuvoAudio, RuvoVideo).
// Exports are extern "C" cdecl with plain names (RuvoProxy.def); callbacks
// are stdcall. Every function may be called before RuvoRUDProxy_Init and
// then returns 0 or does nothing.
//
// Identifiers travel as ANSI text in one fixed code page (the system ANSI
// code page) on every thread, at most 23 bytes; addresses are dotted IPv4
// text. Text outputs are zero-terminated UTF-16: RuvoRUDProxy_GetNATInfo
// writes at most 16 characters, RuvoRUDProxy_GetLocalIP and
// RuvoRUDProxy_GetNetworkStatus at most 48.
#ifndef RUVOPROXY_H
#define RUVOPROXY_H

#ifdef RUVOPROXY_BUILDING
#  define RUVOPROXY_DECL __declspec(dllexport)
#else
#  define RUVOPROXY_DECL __declspec(dllimport)
#endif
#define RUVOPROXY_API extern "C" RUVOPROXY_DECL __cdecl

// The media channels (dfUPROXY_CH_VOICE, _VIDEO, _DRAW, _CHAT) and the packet format.
#include "media/proxy/RelayPacket.h"

// Receive-callback slot told (senderId null, payload null, length 1) when
// the stream to the relay server broke.
enum { dfUPROXY_CB_STREAM_BROKEN = 7 };

// A received packet of the channel the callback was registered for: the
// sender's identifier (ANSI, zero-terminated) and the payload, both valid
// only during the call. The result is not read. Callbacks run on the relay's
// receive threads, one at a time, and must return promptly.
typedef int (__stdcall *RUDProxyRecvCallback)(const char* senderId, const void* payload, unsigned short length);

// direction 0 sent, 1 received; kind 0 control, 1 voice, 2 video,
// 3 whiteboard, 4 chat; payloadBytes the payload length. The result is not read.
typedef int (__stdcall *RUDProxyNetworkStatusCallback)(int direction, int kind, int payloadBytes);

// socketType 0: one stream to the relay server; 1: own UDP socket on port.
// 1 when a proxy was created, 0 when one exists already.
RUVOPROXY_API int  RuvoRUDProxy_Init(unsigned port, int socketType);
RUVOPROXY_API void RuvoRUDProxy_Release(void);
RUVOPROXY_API void RuvoRUDProxy_SetUseTCPRelay(unsigned port, int on);
RUVOPROXY_API int  RuvoRUDProxy_GetSocketType(void);
RUVOPROXY_API void RuvoRUDProxy_UseRTPHeader(int on);
// index 0..6: media of that channel; 7: broken stream; 8: stored only.
// Once it returns, a callback that was running in that slot has returned.
RUVOPROXY_API void RuvoRUDProxy_SetCallback(int index, void* callback);
RUVOPROXY_API void RuvoRUDProxy_SetSelfInfo(const wchar_t* id);
RUVOPROXY_API void RuvoRUDProxy_SetExchangeType(int type);
RUVOPROXY_API int  RuvoRUDProxy_GetExchangeType(void);
RUVOPROXY_API void RuvoRUDProxy_SetUseExchangeServer(wchar_t* id);
// Logs in to the relay server; natAddress gets this host's address as the
// server sees it (at most 15 characters). 1 on success.
RUVOPROXY_API int  RuvoRUDProxy_GetNATInfo(const wchar_t* server, wchar_t* natAddress, unsigned& natPort);
RUVOPROXY_API int  RuvoRUDProxy_ConfJoin(unsigned long conferenceId);
RUVOPROXY_API int  RuvoRUDProxy_ConfExit(void);
RUVOPROXY_API void RuvoRUDProxy_Logout(void);
RUVOPROXY_API int  RuvoRUDProxy_AddRmtInConf(const wchar_t* id, const wchar_t* localAddress, unsigned localPort,
                                             const wchar_t* natAddress, unsigned natPort, int sameNat, int serverRelay);
RUVOPROXY_API void RuvoRUDProxy_RemoveRmtFromConf(const wchar_t* id);
// Payloads of at most 38,400 bytes; 0 before a login has made the server known.
RUVOPROXY_API int  RuvoRUDProxy_SendUDPPacket(int channel, char* data, int length);
RUVOPROXY_API int  RuvoRUDProxy_SendUDPPacketDx(int channel, char* address, unsigned port, char* data, int length);
RUVOPROXY_API int  RuvoRUDProxy_GetLocalIP(wchar_t* address);
RUVOPROXY_API void RuvoRUDProxy_SCBNetworkStatus(void* callback);
RUVOPROXY_API void RuvoRUDProxy_UseSendQueue(int on);
RUVOPROXY_API void RuvoRUDProxy_GetNetworkStatus(const wchar_t* id, unsigned& channel0, unsigned& channel2,
                                                 unsigned& channel1, unsigned& otherChannels, long& path,
                                                 wchar_t* address, unsigned& port);
// Kept for old callers; they do nothing.
RUVOPROXY_API int  RuvoRUDProxy_ConfJoinAudio(unsigned long conferenceId);
RUVOPROXY_API int  RuvoRUDProxy_ConfExitAudio(void);
RUVOPROXY_API int  RuvoRUDProxy_GetNATInfoAudio(const wchar_t* server, wchar_t* natAddress, unsigned& natPort);
RUVOPROXY_API int  RuvoRUDProxy_IsReceivedPacket(wchar_t* id);
RUVOPROXY_API int  RuvoRUDProxy_AddRmtInConfAudio(const wchar_t* id, const wchar_t* localAddress, unsigned localPort,
                                                  const wchar_t* natAddress, unsigned natPort, int sameNat,
                                                  int serverRelay);
RUVOPROXY_API void RuvoRUDProxy_RemoveRmtFromConfAudio(const wchar_t* id);

#endif
