// The relay proxy: at most one per process, created by RuvoRUDProxy_Init.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <string>

#include "classlib/Sync.h"
#include "media/proxy/MngrClient.h"
#include "media/proxy/MngrUProxy.h"

// What the dispatch of one received packet asks for once the receive lock
// is released.
struct DispatchResult
{
    int channel = -1;          // media to deliver on this channel
    HandshakeAnswer answer;    // a type 3 to send
};

class CMngrProxy
{
public:
    CMngrProxy();
    virtual ~CMngrProxy();

    int Begin(unsigned port);
    // Under the receive lock: own packets dropped, handshake steps run,
    // media counted and their channel named.
    void DispatchPacket(const RelayPacketInfo& info, const char* address, unsigned short port, DispatchResult& result);
    void StartAliveChecker();

    CMngrUProxy m_core;
    CMngrClient m_client;   // under the receive lock
    unsigned m_serverPort;

private:
    static DWORD WINAPI ThreadAliveChecker(void* parameter);
    void RunAliveChecker();

    CHandle m_aliveThread;
    CManualResetEvent m_aliveStop;
    volatile LONG m_aliveStopFlag;
};

extern CMngrProxy* g_pProxy;
