/*
 * Receives and sends UDP datagrams through overlapped calls whose completions arrive on the CIocp
 * workers. Begin starts the pool, opens and associates the socket, then arms the single receive;
 * each receive completion copies the datagram out, hands it to the owner and arms the next. SendTo
 * checks its arguments and posts a send whose bytes live in a queue slot or a heap copy until
 * SendFinished releases them. Both directions count their posted operations in m_pending, which
 * End uses to let them drain between closing the socket and stopping the workers.
 */
#include "media/proxy/IocpServer.h"

#include <ws2tcpip.h>
#include <mswsock.h>
#include <string.h>

#include "foundation/LoggerBinding.h"

namespace {

// Errors after which the socket is no use any more; every other error of a
// receive (a reset from an earlier send, a datagram too large) only loses
// that datagram.
bool SocketIsGone(DWORD error)
{
    switch (error) {
    case WSAENOTSOCK:
    case WSAEBADF:
    case WSAEINVAL:
    case WSAESHUTDOWN:
    case WSAENETDOWN:
    case WSANOTINITIALISED:
    case WSA_OPERATION_ABORTED:
    case ERROR_INVALID_HANDLE:
        return true;
    default:
        return false;
    }
}

// A dotted IPv4 address and nothing else.
bool ParseIPv4(const char* text, in_addr* address)
{
    if (!text || strlen(text) > 15)
        return false;
    return InetPtonA(AF_INET, text, address) == 1;
}

}  // namespace

CIocpServer::CIocpServer(CIocpReceiver* owner)
    : m_owner(owner), m_sourceLength(0), m_CircularQueue(new CCircularQueue),
      m_slotContexts(new SendContext[CCircularQueue::SlotCount]()), m_useSendQueue(false), m_pending(0)
{
    memset(&m_recvContext, 0, sizeof(m_recvContext));
    m_recvContext.operation = OpReceive;
    m_recvContext.endpoint = this;
    memset(&m_source, 0, sizeof(m_source));
}

CIocpServer::~CIocpServer()
{
    End();
}

int CIocpServer::Begin(unsigned short port)
{
    if (!CIocp::Begin()) {
        LogWriteln(0, L"IOCP 초기화 실패");
        End();
        return 0;
    }
    {
        bool open = false;
        {
            CCriticalSectionLock lock(m_endpointLock);
            open = m_socket != INVALID_SOCKET;
            if (!open) {
                memset(m_recvBuffer, 0, sizeof(m_recvBuffer));
                memset(&m_source, 0, sizeof(m_source));
            }
        }
        if (open) {
            LogWriteln(0, L"IOCP 네트웍 초기화 실패");
            End();
            return 0;
        }
    }
    if (!OpenSocket(port)) {
        End();
        return 0;
    }
    // Must come before the first receive is posted, or its completion would not be queued to the
    // port. The key is not used for dispatch; the workers take the endpoint from the operation's
    // Context.
    if (!Associate(reinterpret_cast<HANDLE>(m_socket.m_socket), reinterpret_cast<ULONG_PTR>(this))) {
        LogWriteln(0, L"IOCP 등록 실패");
        End();
        return 0;
    }
    if (!ArmReceive()) {
        LogWriteln(0, L"IOCP 네트웍 초기화 실패");
        End();
        return 0;
    }
    LogWriteln(0, L"IOCP 초기화 성공");
    return 1;
}

bool CIocpServer::OpenSocket(unsigned short port)
{
    CSocket s(WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_OVERLAPPED));
    if (!s.IsValid()) {
        LogWriteln(0, L"IOCP 네트웍 초기화 실패");
        return false;
    }
    int size = ReceiveBytes;
    // The results are ignored: if the system refuses a size, the socket simply keeps its previous
    // buffer.
    setsockopt(s, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&size), sizeof(size));
    setsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&size), sizeof(size));
    sockaddr_in local = {};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = htons(port);
    if (bind(s, reinterpret_cast<sockaddr*>(&local), sizeof(local)) == SOCKET_ERROR) {
        LogWriteln(0, L"IOCP 네트웍 바인딩 실패");
        return false;
    }
    // Otherwise a send to a closed port fails the next receive on Windows.
    BOOL report = FALSE;
    DWORD returned = 0;
    if (WSAIoctl(s, SIO_UDP_CONNRESET, &report, sizeof(report), nullptr, 0, &returned, nullptr, nullptr) ==
        SOCKET_ERROR) {
        LogWriteln(0, L"IOCP 네트웍 바인딩 실패");
        return false;
    }
    // The socket is published only once it is bound and configured, so SendTo and IsOpen never
    // meet a half-prepared one.
    CCriticalSectionLock lock(m_endpointLock);
    m_socket.Attach(s.Detach());
    return true;
}

void CIocpServer::CloseSocket()
{
    CCriticalSectionLock lock(m_endpointLock);
    m_socket.Close();
}

bool CIocpServer::IsOpen()
{
    CCriticalSectionLock lock(m_endpointLock);
    return m_socket != INVALID_SOCKET;
}

// Asks the socket instead of remembering Begin's argument, so after a Begin with port 0 it reports
// the port the system picked. A failing getsockname also gives 0.
unsigned short CIocpServer::LocalPort()
{
    unsigned short port = 0;
    CCriticalSectionLock lock(m_endpointLock);
    sockaddr_in local = {};
    int length = sizeof(local);
    if (m_socket != INVALID_SOCKET && getsockname(m_socket, reinterpret_cast<sockaddr*>(&local), &length) == 0)
        port = ntohs(local.sin_port);
    return port;
}

void CIocpServer::OperationStarted()
{
    if (InterlockedIncrement(&m_pending) == 1)
        m_idle.Reset();
}

void CIocpServer::OperationFinished()
{
    if (InterlockedDecrement(&m_pending) == 0)
        m_idle.Set();
}

bool CIocpServer::ArmReceive()
{
    CCriticalSectionLock lock(m_endpointLock);
    bool armed = false;
    // Resets from earlier sends may be reported here one by one; each only
    // costs a datagram, so try again a few times before giving up.
    for (int attempt = 0; attempt < 16 && m_socket != INVALID_SOCKET; ++attempt) {
        // The one receive context is reused for every receive, which is possible because only one
        // is outstanding; its OVERLAPPED must be cleared before each use.
        memset(&m_recvContext.overlapped, 0, sizeof(m_recvContext.overlapped));
        WSABUF buffer = {ReceiveBytes, m_recvBuffer};
        DWORD flags = 0;
        DWORD received = 0;
        // An in/out value that the system overwrites with the sender's address size, so it is set
        // again for each attempt. Like m_source, it is written when the receive completes, after
        // this method has returned, so neither may be a local.
        m_sourceLength = sizeof(m_source);
        // Counted before the call, because another worker may handle the completion before
        // WSARecvFrom returns and would then lower a count that was never raised.
        OperationStarted();
        int result = WSARecvFrom(m_socket, &buffer, 1, &received, &flags, reinterpret_cast<sockaddr*>(&m_source),
                                 &m_sourceLength, &m_recvContext.overlapped, nullptr);
        int error = result == 0 ? 0 : WSAGetLastError();
        // Data received at once is not handled here: a completion is still queued to the port, and
        // OnRecvCompleted picks it up.
        if (error == 0 || error == WSA_IO_PENDING || error == WSAEWOULDBLOCK) {
            armed = true;
            break;
        }
        // A receive that did not start brings no completion, so its count is taken back here.
        OperationFinished();
        if (SocketIsGone(DWORD(error))) {
            LogWriteln(0, L"IOCP receive failed (%d): socket closed", error);
            m_socket.Close();
            break;
        }
    }
    return armed;
}

void CIocpServer::OnRecvCompleted(void* endpoint, Context* context, DWORD bytes)
{
    // Room for the 15 characters of the longest dotted address and its terminator.
    char address[16] = {};
    unsigned short port = 0;
    int length = 0;
    {
        CCriticalSectionLock lock(m_endpointLock);
        // When a check fails, length stays 0: nothing is delivered, but the next receive is still
        // armed.
        if (bytes <= ReceiveBytes && m_sourceLength >= int(sizeof(sockaddr_in)) && m_source.sin_family == AF_INET) {
            length = int(bytes);
            memcpy(m_delivery, m_recvBuffer, size_t(length));
            InetNtopA(AF_INET, &m_source.sin_addr, address, sizeof(address));
            port = ntohs(m_source.sin_port);
        }
    }
    // The operation is over once its bytes are copied, so a slow OnReceive does not hold back
    // m_idle. An End on another thread still waits for this worker in CIocp::End.
    OperationFinished();
    // The next receive is armed only after delivery, so m_delivery stays put.
    if (length > 0 && m_owner)
        m_owner->OnReceive(m_delivery, length, address, port);
    // Once the socket is closed ArmReceive posts nothing, which ends the chain of receives.
    ArmReceive();
}

void CIocpServer::OnIoFailed(void* endpoint, Context* context, DWORD error)
{
    if (context->operation == OpSend) {
        // Only a send's Context sits inside a SendContext; m_recvContext does not, so the
        // operation must be checked before this conversion.
        SendFinished(CONTAINING_RECORD(context, SendContext, context));
        return;
    }
    OperationFinished();
    // A datagram larger than the buffer, or a reset reported for an earlier
    // send, fails this one receive only: drop it and listen on. Anyone could
    // otherwise silence the proxy with one large datagram.
    if (SocketIsGone(error)) {
        CloseSocket();
        return;
    }
    ArmReceive();
}

void CIocpServer::OnSendCompleted(void* endpoint, Context* context, DWORD bytes)
{
    SendFinished(CONTAINING_RECORD(context, SendContext, context));
}

// Runs once for each counted send, whether it completed, failed later or never started. The slot
// or heap copy is released before the count drops, so End does not see the endpoint idle while a
// send still holds its buffer.
void CIocpServer::SendFinished(SendContext* send)
{
    if (send->slot >= 0) {
        CCriticalSectionLock lock(m_queueLock);
        m_CircularQueue->Complete(send->slot);
    } else {
        delete[] send->data;
        delete send;
    }
    OperationFinished();
}

int CIocpServer::SendTo(const char* packet, int length, const char* address, unsigned port)
{
    in_addr destinationAddress;
    // Only the low 16 bits of port count: 65536 becomes 0 and is refused.
    if (!packet || length <= 0 || length > MaxSendBytes || (port & 0xFFFF) == 0 ||
        !ParseIPv4(address, &destinationAddress))
        return 0;
    sockaddr_in destination = {};
    destination.sin_family = AF_INET;
    destination.sin_addr = destinationAddress;
    destination.sin_port = htons(u_short(port & 0xFFFF));

    bool overflow = false;
    int ok = 0;
    {
        CCriticalSectionLock lock(m_endpointLock);
        ok = SendUnderLock(packet, length, destination, overflow);
    }
    // Logged after m_endpointLock is released, so writing the log does not hold up other socket
    // calls.
    if (overflow)
        LogWriteln(0, L"[m_CircularQueue Buffer Overflow...........]");
    return ok;
}

int CIocpServer::SendUnderLock(const char* packet, int length, const sockaddr_in& destination, bool& overflow)
{
    if (m_socket == INVALID_SOCKET)
        return 0;
    SendContext* send = nullptr;
    // A packet larger than a slot takes the heap path even when the queue is switched on.
    if (m_useSendQueue && length <= CCircularQueue::SlotBytes) {
        {
            // The lock order is m_endpointLock, then m_queueLock. SendFinished may also take the
            // queue lock with the endpoint lock held, so taking them the other way round anywhere
            // could deadlock.
            CCriticalSectionLock queueLock(m_queueLock);
            int slot = m_CircularQueue->Push(this, packet, length);
            if (slot >= 0) {
                send = &m_slotContexts[slot];
                send->slot = slot;
                send->data = m_CircularQueue->At(slot).data;
            }
        }
        // A full queue refuses the packet; it does not fall back to a heap copy.
        if (!send) {
            overflow = true;
            return 0;
        }
    } else {
        // Without the queue the packet still needs a home until the send completes.
        send = new (std::nothrow) SendContext;
        char* copy = send ? new (std::nothrow) char[size_t(length)] : nullptr;
        // Covers both failed allocations: send is null when the first one failed, and deleting
        // null does nothing.
        if (!copy) {
            delete send;
            return 0;
        }
        memcpy(copy, packet, size_t(length));
        send->slot = -1;
        send->data = copy;
    }
    // Slot contexts are reused, so the previous send's OVERLAPPED must be wiped. slot and data lie
    // outside context and keep the values set above.
    memset(&send->context, 0, sizeof(send->context));
    send->context.operation = OpSend;
    send->context.endpoint = this;
    WSABUF buffer = {ULONG(length), send->data};
    DWORD sent = 0;
    // Counted first for the same reason as in ArmReceive; SendFinished takes it back if the send
    // does not start.
    OperationStarted();
    int result = WSASendTo(m_socket, &buffer, 1, &sent, 0, reinterpret_cast<const sockaddr*>(&destination),
                           sizeof(destination), &send->context.overlapped, nullptr);
    int error = result == 0 ? 0 : WSAGetLastError();
    int ok = (error == 0 || error == WSA_IO_PENDING || error == WSAEWOULDBLOCK) ? 1 : 0;
    if (!ok) {
        // No completion will come for a send that did not start.
        SendFinished(send);
        if (SocketIsGone(DWORD(error)))
            m_socket.Close();
    }
    return ok;
}

void CIocpServer::End()
{
    CloseSocket();
    // Closing cancels what is still posted; wait for those completions while
    // the workers still run, so no buffer is written after it is gone.
    if (!IsWorkerThread())
        m_idle.Wait(2000);
    CIocp::End();
}
