// UDP endpoint of the relay proxy on a CIocp worker pool.
//
// The socket is bound to one port on every local address; one receive is
// outstanding at a time, so datagrams reach the receiver one after the
// other. Sends come from any thread. Optionally each outgoing packet is kept
// in a CCircularQueue slot until its send completes.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include "classlib/Socket.h"
#include "classlib/Sync.h"
#include "foundation/CritSection.h"
#include "media/proxy/CircularQueue.h"
#include "media/proxy/Iocp.h"

#include <atomic>
#include <memory>

// What the endpoint hands each received datagram to; called on a worker
// thread with no lock of the endpoint held.
class CIocpReceiver
{
public:
    virtual ~CIocpReceiver() {}
    virtual void OnReceive(const char* packet, int length, const char* address, unsigned short port) = 0;
};

class CIocpServer : public CIocp
{
public:
    // The receive buffer, and so the largest datagram taken in.
    enum { ReceiveBytes = 38400, MaxSendBytes = 38400 + 34 };

    explicit CIocpServer(CIocpReceiver* owner);
    ~CIocpServer() override;

    // Starts the pool and opens the socket on port; 1 on success (the step
    // that failed is logged, and everything started is stopped again).
    int Begin(unsigned short port);
    // Sends one datagram to a dotted IPv4 address; 1 when the send was
    // started, 0 when refused or failed.
    int SendTo(const char* packet, int length, const char* address, unsigned port);
    // Closes the socket, lets its operations finish and stops the pool.
    void End();

    void SetUseSendQueue(bool on) { m_useSendQueue = on; }
    bool IsOpen();
    // The port the socket is bound to (host order), 0 when closed.
    unsigned short LocalPort();

protected:
    void OnRecvCompleted(void* endpoint, Context* context, DWORD bytes) override;
    void OnSendCompleted(void* endpoint, Context* context, DWORD bytes) override;
    void OnGeneralFailed(void* endpoint, Context* context) override {}
    void OnIoFailed(void* endpoint, Context* context, DWORD error) override;

private:
    // A send outside the queue owns its copy of the packet until completion.
    struct SendContext
    {
        Context context;
        int slot;  // queue slot, or -1 for a copy of its own
        char* data;
    };

    bool OpenSocket(unsigned short port);
    void CloseSocket();
    bool ArmReceive();
    void SendFinished(SendContext* send);
    // SendTo's work under m_endpointLock; overflow tells that the send
    // queue was full.
    int SendUnderLock(const char* packet, int length, const sockaddr_in& destination, bool& overflow);
    void OperationStarted();
    void OperationFinished();

    CIocpReceiver* m_owner;
    CCritSection m_endpointLock;  // guards m_socket, the receive buffer and every socket call
    CCritSection m_queueLock;     // guards m_CircularQueue and m_slotContexts
    CSocket m_socket;
    Context m_recvContext;
    char m_recvBuffer[ReceiveBytes];
    char m_delivery[ReceiveBytes];  // the datagram being handed to the owner
    sockaddr_in m_source;
    int m_sourceLength;
    // Two megabytes: on the heap, so an engine may live on a stack.
    std::unique_ptr<CCircularQueue> m_CircularQueue;
    std::unique_ptr<SendContext[]> m_slotContexts;
    std::atomic<bool> m_useSendQueue;
    // Operations posted and not yet completed; End waits for 0 so no
    // completion writes into memory that is gone.
    volatile LONG m_pending;
    CManualResetEvent m_idle{true};  // set while m_pending is 0
};
