/*
 * Joins the network core to the participant table and keeps the server informed that this host is
 * alive. DispatchPacket sorts a received packet into handshake or media and only records what is
 * to be done in result. A separate thread sends the alive command at intervals until the
 * destructor stops it.
 */
#include "media/proxy/MngrProxy.h"

#include "foundation/LoggerBinding.h"
#include "media/proxy/ProxySettings.h"
#include "media/proxy/RelayIdentity.h"

CMngrProxy* g_pProxy = nullptr;

CMngrProxy::CMngrProxy()
    : m_serverPort(0), m_aliveStopFlag(0)
{
}

CMngrProxy::~CMngrProxy()
{
    // The thread sends through m_core, so it has to end before the core does.
    if (m_aliveThread.IsValid()) {
        InterlockedExchange(&m_aliveStopFlag, 1);
        m_aliveStop.Set();
        // Wait for the thread itself: it uses this object until it returns.
        m_aliveThread.Wait();
        m_aliveThread.Close();
    }
    m_core.End(true);
    CMngrUProxy::CSyncGuard guard;
    m_client.Clear();
}

int CMngrProxy::Begin(unsigned port)
{
    m_core.Begin(this, port);
    m_serverPort = port;
    CMngrUProxy::CSyncGuard guard;
    m_client.Clear();
    return 1;
}

void CMngrProxy::DispatchPacket(const RelayPacketInfo& info, const char* address, unsigned short port,
                                DispatchResult& result)
{
    if (RelayIdEquals(info.senderId, g_settings.SelfId()))
        return;
    // Handshake packets return here and are never counted as media.
    if (info.type >= 2 && info.type <= 5) {
        m_client.OnConnectPacket(info.senderId, info.type, address, port, result.answer);
        return;
    }
    int channel = RudChannelOfType(info.type);
    if (channel < 0)
        return;
    m_client.CountPacket(info.senderId, channel);
    result.channel = channel;
}

void CMngrProxy::StartAliveChecker()
{
    if (m_aliveThread)
        return;
    InterlockedExchange(&m_aliveStopFlag, 0);
    m_aliveStop.Reset();
    m_aliveThread.Attach(CreateThread(nullptr, 0, ThreadAliveChecker, this, 0, nullptr));
}

DWORD WINAPI CMngrProxy::ThreadAliveChecker(void* parameter)
{
    static_cast<CMngrProxy*>(parameter)->RunAliveChecker();
    return 0;
}

void CMngrProxy::RunAliveChecker()
{
    LogWriteln(0, L"ThreadAliveChecker start");
    // The first alive command goes out 25 seconds after the start (10 + 15), later ones 15 seconds
    // apart. Setting m_aliveStop ends any of these waits at once.
    bool stop = WaitForSingleObject(m_aliveStop, 10000) == WAIT_OBJECT_0 ||
                WaitForSingleObject(m_aliveStop, 15000) == WAIT_OBJECT_0;
    while (!stop && !m_aliveStopFlag) {
        // Read again each round, so a changed address takes effect at the next one; a round
        // without an address sends nothing.
        std::string server = g_settings.ServerAddress();
        if (!server.empty())
            m_core.SendCommand(dfUPROXY_CMD_ALIVE, nullptr, 0, server, m_serverPort, g_settings.conferenceId);
        stop = WaitForSingleObject(m_aliveStop, 15000) == WAIT_OBJECT_0;
    }
    LogWriteln(0, L"ThreadAliveChecker Killed");
}
