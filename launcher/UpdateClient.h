// The update protocol client: one request at a time from the caller's
// thread, replies read by a receive thread and handed over through the
// current reply buffer.
#pragma once

#include <winsock2.h>

#include <string>

#include "classlib/Sync.h"
#include "launcher/TcpClientSocket.h"
#include "launcher/UpdateProtocol.h"

class CUpdateClient : public CTcpClientSocket
{
public:
    CUpdateClient() = default;
    // Stops the receive thread; the caller closes the socket first.
    ~CUpdateClient() override;

    // Connects and starts the receive thread; 0 when either fails.
    int Connect(const char* host, int port);
    // Asks for the server's version; 1 with the reply's payload in buffer
    // (kUpdateMaxPayload bytes) and its length, 0 on no answer within
    // replyTimeoutMs, a send error or a reply of another kind.
    int QueryServerVersion(const std::string& productFolder, char* buffer, int& length);

    // Sends a packet; with wait set, waits for the next packet to arrive
    // into reply (kUpdatePacketCapacity bytes).
    int Request(const unsigned char* packet, unsigned char* reply, int wait, DWORD timeoutMs);
    int Send(const unsigned char* data, int length);

    // Whether the receive thread still runs (it ends on a closed or reset
    // connection and on a protocol error).
    bool IsReceiving() const;

    DWORD replyTimeoutMs = 5000;

private:
    static DWORD WINAPI ReceiveThread(void* self);
    void Receive();
    // Reads exactly size bytes; false when the thread is to end.
    bool ReadExactly(unsigned char* into, int size, bool& stopped);

    CHandle m_thread;
    CManualResetEvent m_stopEvent;
    CManualResetEvent m_replyEvent;
    // Guards m_reply: the caller sets and clears it, the receive thread
    // fills it, so a late reply never lands in a buffer the caller gave up.
    CCriticalSection m_replyLock;
    unsigned char* m_reply = nullptr;
    unsigned char m_packet[kUpdatePacketCapacity];  // the receive thread's own
};
