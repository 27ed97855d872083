// The exported functions of RuvoProxy.dll and its entry point.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <vector>

#include "foundation/LoggerBinding.h"
#include "interfaces/ruvotrelay.h"
#include "interfaces/ruvousm.h"
#include "media/proxy/MngrProxy.h"
#include "media/proxy/ProxySettings.h"
#include "media/proxy/RelayIdentity.h"
#include "media/proxy/RuvoProxy.h"

namespace {

// Both waits are in milliseconds. The longer one is for the login, the shorter one for joining and
// for leaving a conference.
const DWORD NatAnswerWait = 15000;
const DWORD ConferenceAnswerWait = 5000;
const size_t AddressMaxText = 47;

// The server address a login told, or empty: nothing goes to the server before.
std::string KnownServer()
{
    // GetNATInfo sets this address once the server has answered, and Release empties it. An empty
    // text therefore means that no login has succeeded yet.
    return g_settings.ServerAddress();
}

// Sends a command under the conference id currently in the settings, so a caller that changes the
// id must store it first. Returns 0 without sending when there is no proxy or no login.
int SendToServer(int type, const void* payload, int length)
{
    std::string server = KnownServer();
    if (!g_pProxy || server.empty())
        return 0;
    return g_pProxy->m_core.SendCommand(type, payload, length, server, g_pProxy->m_serverPort,
                                        g_settings.conferenceId);
}

bool IsChannel(int channel)
{
    return channel >= 0 && channel < RUD_CHANNEL_COUNT;
}

// Dotted IPv4 text of a server given as an address or a host name; empty when it does not resolve.
std::string ResolveServer(const std::string& server)
{
    // Text that is already a dotted address comes back unchanged, without a name lookup.
    uint32_t address = 0;
    if (ParseDottedIPv4(server.c_str(), address))
        return server;
    addrinfo hints = {};
    // Asking for IPv4 alone is what makes the cast to sockaddr_in below valid, and what lets 16
    // characters hold the longest result.
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    // An empty name is turned away before the lookup, because Windows would answer it with the
    // machine's own addresses.
    if (server.empty() || getaddrinfo(server.c_str(), nullptr, &hints, &found) != 0 || !found)
        return std::string();
    char text[16] = {};
    InetNtopA(AF_INET, &reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr, text, sizeof(text));
    freeaddrinfo(found);
    return text;
}

}  // namespace

// Creates the one proxy of the process. Returns 0 if it exists already; the socket type is stored
// even then, because that happens before the check.
RUVOPROXY_API int RuvoRUDProxy_Init(unsigned port, int socketType)
{
    LogWriteln(0, L"RuvoRUDProxy_Init 초기화 : ServerPort=%d SocketType=%d", int(port), socketType);
    g_settings.socketType = socketType;
    if (g_pProxy)
        return 0;
    // Also for the stream: host names of the server are resolved here.
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    // The UDT library is needed for socket type 0 only; type 1 sends plain datagrams.
    if (socketType == 0)
        UDT::startup();
    CMngrProxy* proxy = new CMngrProxy;
    proxy->Begin(port);
    // Set only after Begin, so the other exports, which test this pointer, never find a proxy that
    // has not begun.
    g_pProxy = proxy;
    LogWriteln(0, L"RuvoRUDProxy_Init 초기화 성공");
    return 1;
}

// Undoes Init and may be called without a proxy. No other export may still be running, since each
// works on with the pointer it read at its start.
RUVOPROXY_API void RuvoRUDProxy_Release(void)
{
    CMngrProxy* proxy = g_pProxy;
    if (!proxy)
        return;
    // The pointer is cleared first so that new calls find no proxy. The proxy is then deleted
    // while UDT and Winsock are still up, as it needs them to close its connections.
    g_pProxy = nullptr;
    delete proxy;
    UDT::cleanup();
    WSACleanup();
    // Forgetting the server makes a new login necessary after the next Init.
    g_settings.SetServerAddress(std::string());
}

// Only stores the settings. Logout looks at them to decide whether the TCP relay has to be
// disconnected as well.
RUVOPROXY_API void RuvoRUDProxy_SetUseTCPRelay(unsigned port, int on)
{
    g_settings.tcpRelayPort = port;
    g_settings.useTcpRelay = on;
}

RUVOPROXY_API int RuvoRUDProxy_GetSocketType(void)
{
    return g_settings.socketType;
}

RUVOPROXY_API void RuvoRUDProxy_UseRTPHeader(int on)
{
    g_settings.useRtpHeader = on;
}

// Needs no proxy: the test hosts set their callbacks before they start one, so no early packet is
// missed.
RUVOPROXY_API void RuvoRUDProxy_SetCallback(int index, void* callback)
{
    CReceiveCallbacks::Set(index, callback);
}

RUVOPROXY_API void RuvoRUDProxy_SetSelfInfo(const wchar_t* id)
{
    g_settings.SetSelfId(RelayIdFromWide(id));
}

// Matters to SendUDPPacket when the socket type is not 0: 0 sends peer to peer, 1 sends through
// the server, and any other value makes it refuse to send.
RUVOPROXY_API void RuvoRUDProxy_SetExchangeType(int type)
{
    g_settings.exchangeType = type;
}

RUVOPROXY_API int RuvoRUDProxy_GetExchangeType(void)
{
    return g_settings.exchangeType;
}

RUVOPROXY_API void RuvoRUDProxy_SetUseExchangeServer(wchar_t* id)
{
    if (!g_pProxy)
        return;
    // The session table m_client is shared with the other exports, so it is used under this lock
    // throughout.
    CMngrUProxy::CSyncGuard guard;
    g_pProxy->m_client.SetUseExchangeServer(RelayIdFromWide(id));
}

// The login, which has to succeed before anything else can be sent. It resolves and connects to
// the server, asks how this client's address looks from outside, and blocks for up to 15 s for the
// answer. The two outputs are written only on success.
RUVOPROXY_API int RuvoRUDProxy_GetNATInfo(const wchar_t* server, wchar_t* natAddress, unsigned& natPort)
{
    CMngrProxy* proxy = g_pProxy;
    if (!proxy)
        return 0;
    std::string address = ResolveServer(AnsiText(server, 255));
    if (address.empty())
        return 0;
    CMngrUProxy& core = proxy->m_core;
    if (!core.Connect(address, proxy->m_serverPort))
        return 0;
    // Set before the request goes out, so the core has it by the time the answer comes.
    core.SetLoginAddress(address);
    // Must come before the send. Without it, an answer left from an earlier call would end the
    // wait at once; done after the send, it could wipe out a quick answer.
    core.ResetWait(CMngrUProxy::WaitNat);
    DWORD start = GetTickCount();
    // Uses the address directly and not SendToServer, which would still refuse because no server
    // is stored until the answer is in.
    core.SendCommand(dfUPROXY_CMD_NAT_INFO, nullptr, 0, address, proxy->m_serverPort, g_settings.conferenceId);
    if (!core.Wait(CMngrUProxy::WaitNat, NatAnswerWait)) {
        LogWriteln(0, L"GetNATInfo error : wait time = %d", int(GetTickCount() - start));
        return 0;
    }
    // The answer holds a dotted IPv4 address of at most 15 characters.
    RelayNatAnswer answer = core.NatAnswer();
    WriteWide(answer.address, natAddress, RUD_NAT_ADDRESS_MAX_TEXT + 1);
    natPort = answer.port;
    // From here on the server counts as known, and the other exports begin to send.
    g_settings.SetServerAddress(address);
    if (g_settings.socketType == 1) {
        LogWriteln(0, L"IOCP 수신 스레드 구동");
        proxy->StartAliveChecker();
    }
    return 1;
}

RUVOPROXY_API int RuvoRUDProxy_ConfJoin(unsigned long conferenceId)
{
    CMngrProxy* proxy = g_pProxy;
    if (!proxy)
        return 0;
    // Stored before the send because SendToServer puts this id into the command. It stays set even
    // if the join fails.
    g_settings.conferenceId = conferenceId;
    proxy->m_core.ResetWait(CMngrUProxy::WaitJoin);
    DWORD start = GetTickCount();
    // If the command could not be sent, the second half is skipped, so the call fails at once and
    // does not wait 5 s for nothing.
    if (!SendToServer(dfUPROXY_CMD_CONF_JOIN, nullptr, 0) ||
        !proxy->m_core.Wait(CMngrUProxy::WaitJoin, ConferenceAnswerWait)) {
        LogWriteln(0, L"ConfJoin error : wait time = %d", int(GetTickCount() - start));
        return 0;
    }
    return 1;
}

RUVOPROXY_API int RuvoRUDProxy_ConfExit(void)
{
    CMngrProxy* proxy = g_pProxy;
    if (!proxy)
        return 0;
    proxy->m_core.ResetWait(CMngrUProxy::WaitExit);
    if (!SendToServer(dfUPROXY_CMD_CONF_EXIT, nullptr, 0) ||
        !proxy->m_core.Wait(CMngrUProxy::WaitExit, ConferenceAnswerWait))
        return 0;
    // The lock is taken only after the wait, so others can use the session table in the meantime.
    // The sessions are dropped only when the server has confirmed the exit; after a timeout they
    // stay.
    CMngrUProxy::CSyncGuard guard;
    proxy->m_client.Clear();
    return 1;
}

// Does not wait for an answer, and carries on with the local steps even if the command could not
// be sent. The proxy itself stays until Release.
RUVOPROXY_API void RuvoRUDProxy_Logout(void)
{
    CMngrProxy* proxy = g_pProxy;
    if (!proxy)
        return;
    proxy->m_core.ResetWait(CMngrUProxy::WaitExit);
    SendToServer(dfUPROXY_CMD_LOGOUT, nullptr, 0);
    if (g_settings.useTcpRelay)
        RuvoTRelay_Disconnect();
    if (g_settings.socketType == 0)
        proxy->m_core.End(false);
}

RUVOPROXY_API int RuvoRUDProxy_AddRmtInConf(const wchar_t* id, const wchar_t* localAddress, unsigned localPort,
                                            const wchar_t* natAddress, unsigned natPort, int sameNat,
                                            int serverRelay)
{
    CMngrProxy* proxy = g_pProxy;
    if (!proxy)
        return 0;
    CMngrUProxy::CSyncGuard guard;
    // Socket type and exchange type are passed as they stand at this moment, so both should be set
    // before participants are added.
    return proxy->m_client.AddRmtSess(RelayIdFromWide(id), AnsiText(localAddress, AddressMaxText), int(localPort),
                                      AnsiText(natAddress, AddressMaxText), int(natPort), sameNat, serverRelay,
                                      g_settings.socketType, g_settings.exchangeType);
}

RUVOPROXY_API void RuvoRUDProxy_RemoveRmtFromConf(const wchar_t* id)
{
    CMngrProxy* proxy = g_pProxy;
    if (!proxy)
        return;
    CMngrUProxy::CSyncGuard guard;
    proxy->m_client.RemoveRmtSess(RelayIdFromWide(id));
}

// Sends one payload to the conference, either as a single packet to the server or to each
// participant separately. An empty payload is allowed and may come with a null pointer; one above
// RUD_MAX_PAYLOAD is refused.
RUVOPROXY_API int RuvoRUDProxy_SendUDPPacket(int channel, char* data, int length)
{
    CMngrProxy* proxy = g_pProxy;
    if (!proxy || !IsChannel(channel) || length < 0 || length > RUD_MAX_PAYLOAD || (length > 0 && !data))
        return 0;
    std::string server = KnownServer();
    if (server.empty())
        return 0;
    CMngrUProxy& core = proxy->m_core;
    if (g_settings.socketType == 0 || g_settings.exchangeType == 1) {
        if (channel == dfUPROXY_CH_CHAT)
            LogWriteln(0, L"=================================================SendUDPPacket");
        return core.SendCommand(RudDirectType(channel), data, length, server, proxy->m_serverPort,
                                g_settings.conferenceId);
    }
    if (g_settings.exchangeType != 0)
        return 0;

    // Peer to peer: one fan-out through the server for those behind a relay,
    // one direct packet for each of the others.
    struct Direct
    {
        // A copy of the text, not a pointer into the session, which may change once the lock is
        // released.
        std::string address;
        int port;
    };
    std::vector<RelayFanOutTarget> relayed;
    std::vector<Direct> direct;
    {
        // Held only while the targets are collected. Sending happens after this block, so a slow
        // send does not keep others from the session table.
        CMngrUProxy::CSyncGuard guard;
        for (int i = 0; i < CMngrClient::Capacity; ++i) {
            const CMngrRmtSess& session = proxy->m_client.At(i);
            // Entries in any other state are not sent to.
            if (session.state != 2)
                continue;
            // The path is chosen per participant: behind a relay, the outside address goes into
            // the fan-out; behind the same NAT, the local address is used directly; otherwise the
            // outside address is. A relayed participant whose address is not dotted IPv4 is left
            // out.
            if (session.relay) {
                RelayFanOutTarget target;
                if (ParseDottedIPv4(session.natAddress, target.address)) {
                    target.port = uint16_t(session.natPort);
                    relayed.push_back(target);
                }
            } else if (session.sameNat) {
                direct.push_back({session.localAddress, session.localPort});
            } else {
                direct.push_back({session.natAddress, session.natPort});
            }
        }
    }
    // The result is that of the last send made, so a direct packet's result replaces the
    // fan-out's. It stays 0 when there was no one to send to.
    int result = 0;
    if (!relayed.empty()) {
        std::vector<unsigned char> payload;
        // One fan-out names a limited number of targets; those further back in the table are cut
        // off.
        if (relayed.size() > RUD_FANOUT_MAX_TARGETS)
            relayed.resize(RUD_FANOUT_MAX_TARGETS);
        if (BuildFanOutPayload(relayed.data(), relayed.size(), data, size_t(length), payload))
            result = core.SendCommand(RudFanOutType(channel), payload.data(), int(payload.size()), server,
                                      proxy->m_serverPort, g_settings.conferenceId);
    }
    for (const Direct& target : direct)
        result = core.SendCommand(RudDirectType(channel), data, length, target.address, unsigned(target.port),
                                  g_settings.conferenceId);
    return result;
}

// Sends to a single endpoint by way of the server, as a fan-out with one target and under
// conference id 0. Without data the command goes out empty, and then address and port are not
// looked at.
RUVOPROXY_API int RuvoRUDProxy_SendUDPPacketDx(int channel, char* address, unsigned port, char* data, int length)
{
    CMngrProxy* proxy = g_pProxy;
    if (!proxy || !IsChannel(channel) || length > RUD_MAX_PAYLOAD)
        return 0;
    std::string server = KnownServer();
    if (server.empty())
        return 0;
    std::vector<unsigned char> payload;
    if (data && length > 0) {
        // The target holds 16 bits of the port, so 65536 would become 0 and is refused like 0
        // itself.
        RelayFanOutTarget target;
        // The server can pass packets on only to an IPv4 endpoint.
        if (!address || !ParseDottedIPv4(address, target.address) || (port & 0xFFFF) == 0)
            return 0;
        target.port = uint16_t(port);
        if (!BuildFanOutPayload(&target, 1, data, size_t(length), payload))
            return 0;
    }
    return proxy->m_core.SendCommand(RudFanOutType(channel), payload.empty() ? nullptr : payload.data(),
                                     int(payload.size()), server, proxy->m_serverPort, 0);
}

// Writes the first suitable IPv4 address of this machine. The caller's buffer must hold 16
// characters; it is left empty when nothing is found.
RUVOPROXY_API int RuvoRUDProxy_GetLocalIP(wchar_t* address)
{
    if (!address)
        return 0;
    address[0] = 0;
    // Callable before any proxy exists, so Winsock is started here.
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0)
        return 0;
    int found = 0;
    // One byte more than gethostname may fill, and zeroed, so the name is terminated even at full
    // length.
    char host[129] = {};
    addrinfo hints = {};
    hints.ai_family = AF_INET;
    addrinfo* list = nullptr;
    if (gethostname(host, 128) == 0 && getaddrinfo(host, nullptr, &hints, &list) == 0) {
        int index = 0;
        for (addrinfo* entry = list; entry && index < 10 && !found; entry = entry->ai_next, ++index) {
            char text[16] = {};
            InetNtopA(AF_INET, &reinterpret_cast<sockaddr_in*>(entry->ai_addr)->sin_addr, text, sizeof(text));
            if (strlen(text) > 7) {
                WriteWide(text, address, 16);
                found = 1;
            }
        }
        freeaddrinfo(list);
    }
    // Balances the startup above. Winsock counts these calls, so a running proxy keeps its own.
    WSACleanup();
    return found;
}

RUVOPROXY_API void RuvoRUDProxy_SCBNetworkStatus(void* callback)
{
    g_settings.networkStatus = reinterpret_cast<RUDProxyNetworkStatusCallback>(callback);
}

// The setting is kept in any case, and a proxy that is already running is switched over at once.
RUVOPROXY_API void RuvoRUDProxy_UseSendQueue(int on)
{
    g_settings.useSendQueue = on;
    if (g_pProxy)
        g_pProxy->m_core.SetUseSendQueue(on != 0);
}

// Mind the order of the counters: channel 2 comes before channel 1. Without a proxy no output is
// touched; for an unknown id only the address is emptied, so the caller should preset the others.
RUVOPROXY_API void RuvoRUDProxy_GetNetworkStatus(const wchar_t* id, unsigned& channel0, unsigned& channel2,
                                                 unsigned& channel1, unsigned& otherChannels, long& path,
                                                 wchar_t* address, unsigned& port)
{
    CMngrProxy* proxy = g_pProxy;
    if (!proxy)
        return;
    std::string key = RelayIdFromWide(id);
    CMngrUProxy::CSyncGuard guard;
    // Points into the session table, so it is valid only while the guard lives. Everything needed
    // is copied out before returning.
    const CMngrRmtSess* session = proxy->m_client.Find(key);
    if (!session) {
        if (address)
            address[0] = 0;
        return;
    }
    channel0 = session->counters[0];
    channel2 = session->counters[2];
    channel1 = session->counters[1];
    otherChannels = 0;
    // Adds up the six counters 3 to 8, those that have no output of their own.
    for (int i = 3; i < 9; ++i)
        otherChannels += session->counters[i];
    const char* text = session->natAddress;
    int textPort = session->natPort;
    // path is 1 for a participant reached through the relay and 0 for a direct one. The address
    // reported is the one SendUDPPacket would use for that session.
    if (session->relay) {
        path = 1;
    } else {
        path = 0;
        if (session->sameNat) {
            text = session->localAddress;
            textPort = session->localPort;
        }
    }
    WriteWide(text, address, 48);
    port = unsigned(textPort);
}

RUVOPROXY_API int RuvoRUDProxy_ConfJoinAudio(unsigned long conferenceId)
{
    return 0;
}

RUVOPROXY_API int RuvoRUDProxy_ConfExitAudio(void)
{
    return 0;
}

RUVOPROXY_API int RuvoRUDProxy_GetNATInfoAudio(const wchar_t* server, wchar_t* natAddress, unsigned& natPort)
{
    return 0;
}

RUVOPROXY_API int RuvoRUDProxy_IsReceivedPacket(wchar_t* id)
{
    return 0;
}

RUVOPROXY_API int RuvoRUDProxy_AddRmtInConfAudio(const wchar_t* id, const wchar_t* localAddress, unsigned localPort,
                                                 const wchar_t* natAddress, unsigned natPort, int sameNat,
                                                 int serverRelay)
{
    return 1;
}

RUVOPROXY_API void RuvoRUDProxy_RemoveRmtFromConfAudio(const wchar_t* id) {}

// Handles loading and unloading of the Logger only. It does not release a proxy, so the host has
// to call RuvoRUDProxy_Release before it unloads the DLL.
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        // Turns off the thread notifications, which is why the switch has no cases for them.
        DisableThreadLibraryCalls(instance);
        // Has to come before the first log line below, just as the unload line is written before
        // the Logger is freed.
        LoadLoggerLibrary();
        LogWriteln(0, L"RuvoProxy DLL load");
        break;
    case DLL_PROCESS_DETACH:
        LogWriteln(0, L"RuvoProxy DLL unload");
        // At process exit the Logger may be gone already; leave it to the system.
        if (!reserved)
            FreeLoggerLibrary();
        break;
    }
    return TRUE;
}
