// Core of the relay proxy: the links to the relay server (the stream through
// RuvoUSM, the UDP engine, the TCP relay through RuvoTRelay), sending one
// packet, and the handling of every received packet.
//
// The class lock (CSyncGuard) is the receive lock: it guards the wait
// answers and the owner's participant table. No callback runs under it.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <memory>
#include <string>

#include "foundation/CritSection.h"
#include "foundation/MultiThreadSync.h"
#include "media/proxy/IocpServer.h"
#include "media/proxy/RelayPacket.h"

class CMngrProxy;

class CMngrUProxy : public CMultiThreadSync<CMngrUProxy>, public CIocpReceiver
{
public:
    enum Path { FromUdp, FromStream, FromTcpRelay };
    enum WaitEvent { WaitNat, WaitJoin, WaitExit, WaitRelay, WaitCount };

    CMngrUProxy();
    virtual ~CMngrUProxy();

    // Socket type 1: starts the UDP engine on port (a failure is logged).
    void Begin(CMngrProxy* owner, unsigned port);
    // Opens the links a login needs; 1 when they are up.
    int Connect(const std::string& server, unsigned port);
    // Builds one packet in its own buffer and sends it; 1 when sent.
    int SendCommand(int type, const void* payload, int length, const std::string& address, unsigned port,
                    unsigned long conferenceId);
    int SendRaw(const unsigned char* packet, int length, const std::string& address, unsigned port);
    // Closes the stream (and with all, the UDP engine and the TCP relay) and
    // waits for the threads that read them.
    void End(bool all);

    // Received datagram of the UDP engine.
    void OnReceive(const char* packet, int length, const char* address, unsigned short port) override;
    // Received relay packet of any path, whole.
    void HandlePacket(const unsigned char* packet, size_t length, const char* address, unsigned short port,
                      Path path);

    void ResetWait(WaitEvent which);
    // True when the answer came within milliseconds.
    bool Wait(WaitEvent which, DWORD milliseconds);
    // The last NAT answer (valid after a WaitNat that came true).
    RelayNatAnswer NatAnswer();
    // The server address a login is under way with, for the datagram check.
    void SetLoginAddress(const std::string& address);
    void SetUseSendQueue(bool on);
    bool HasStream();

    // Called by RuvoTRelay on its reader thread.
    static int __stdcall OnTRelatPacket(const char* data, int length);

private:
    static DWORD WINAPI ThreadReceiver(void* parameter);
    void RunReceiver();
    // The stream is unusable: close it, log why, tell slot 7.
    void StreamBroken(const wchar_t* why);
    void CloseStream();
    // The stream under its lock; 0 when none.
    int CurrentStream();
    // Waits for the receiver thread to end (unless it is the caller) and
    // closes its handle.
    void EndReceiver();
    bool IsFromServer(const char* address, unsigned short port);

    CMngrProxy* m_owner;
    // Stream state. m_streamLock guards m_stream and m_receiver; m_sendLock
    // keeps whole packets of concurrent senders from interleaving.
    CCritSection m_streamLock;
    CCritSection m_sendLock;
    int m_stream;             // UDT socket, 0 when none
    CHandle m_receiver;       // ThreadReceiver
    DWORD m_receiverId;
    volatile LONG m_closing;  // set while End closes the stream: no report
    std::unique_ptr<CIocpServer> m_udp;
    CManualResetEvent m_events[WaitCount];  // for the proxy's life
    CPacketVerifier m_streamFramer;  // used by ThreadReceiver only
    CPacketVerifier m_relayFramer;   // used by the relay's reader thread only
    RelayNatAnswer m_nat;            // under the receive lock
    std::string m_loginAddress;      // under the receive lock
};
