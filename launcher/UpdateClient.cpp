/*
 * Carries one request at a time over the connection: Request lends the caller's buffer through
 * m_reply, and the receive thread copies the next whole packet into it and sets m_replyEvent.
 * m_replyLock covers both sides, so the buffer is either filled whole or withdrawn. m_stopEvent
 * ends the thread from the destructor; a closed, reset or unreadable stream ends it from inside,
 * and that path closes the socket itself.
 */
#include "launcher/UpdateClient.h"

#include <cstring>
#include <vector>

CUpdateClient::~CUpdateClient()
{
    if (m_thread.IsValid()) {
        m_stopEvent.Set();
        m_thread.Wait();
    }
}

int CUpdateClient::Connect(const char* host, int port)
{
    if (!CTcpClientSocket::Connect(host, port))
        return 0;
    if (!m_stopEvent.IsValid() || !m_replyEvent.IsValid())
        return 0;
    if (!m_thread.IsValid())
        m_thread.Attach(CreateThread(nullptr, 0, ReceiveThread, this, 0, nullptr));
    return m_thread.IsValid() ? 1 : 0;
}

bool CUpdateClient::IsReceiving() const
{
    return m_thread.IsValid() && m_thread.Wait(0) == WAIT_TIMEOUT;
}

int CUpdateClient::QueryServerVersion(const std::string& productFolder, char* buffer, int& length)
{
    std::string query = BuildVersionQuery(productFolder);
    if (query.empty())
        return 0;
    std::vector<unsigned char> request(kUpdatePacketCapacity, 0);
    // The header's length field tells Request how much of this buffer to send, so the zeros behind
    // the query stay here: for the folder "ABC" it sends 4 + 8 = 12 bytes.
    std::memcpy(request.data(), query.data(), query.size());
    std::vector<unsigned char> reply(kUpdatePacketCapacity, 0);
    if (!Request(request.data(), reply.data(), 1, replyTimeoutMs))
        return 0;
    UpdatePacketHeader header = ReadUpdateHeader(reply.data());
    if (header.wKind != kUpdateKindReply)
        return 0;
    // wLength is at most kUpdateMaxPayload here, because Receive drops a longer packet before it
    // reaches the reply buffer.
    std::memcpy(buffer, reply.data() + kUpdateHeaderSize, header.wLength);
    length = header.wLength;
    return 1;
}

int CUpdateClient::Request(const unsigned char* packet, unsigned char* reply, int wait, DWORD timeoutMs)
{
    {
        // The buffer goes in and the event is reset before the send; the other way round a fast
        // reply could find no buffer or have its signal wiped.
        CCriticalSectionLock hold(m_replyLock);
        m_reply = wait ? reply : nullptr;
        m_replyEvent.Reset();
    }
    UpdatePacketHeader header = ReadUpdateHeader(packet);
    int sent = Send(packet, header.wLength + kUpdateHeaderSize);
    // A receive thread that ended (connection closed or reset) brings no reply.
    HANDLE waitFor[] = {m_replyEvent, m_thread};
    // m_replyEvent stands first, so WAIT_OBJECT_0 means a reply even when the thread has ended as
    // well.
    bool answered = sent && wait && WaitForMultipleObjects(2, waitFor, FALSE, timeoutMs) == WAIT_OBJECT_0;
    CCriticalSectionLock hold(m_replyLock);
    m_reply = nullptr;
    if (!sent)
        return 0;
    return !wait || answered ? 1 : 0;
}

int CUpdateClient::Send(const unsigned char* data, int length)
{
    SOCKET s = m_socket;
    fd_set writable;
    FD_ZERO(&writable);
    FD_SET(s, &writable);
    timeval wait = {3, 0};
    int ready = select(0, nullptr, &writable, nullptr, &wait);
    if (ready == SOCKET_ERROR)
        return 0;
    if (ready == 0)
        return 1;  // nothing sent: the reply's time-out ends the exchange
    return send(s, reinterpret_cast<const char*>(data), length, 0) == SOCKET_ERROR ? 0 : 1;
}

DWORD WINAPI CUpdateClient::ReceiveThread(void* self)
{
    static_cast<CUpdateClient*>(self)->Receive();
    return 0;
}

bool CUpdateClient::ReadExactly(unsigned char* into, int size, bool& stopped)
{
    int have = 0;
    while (have < size) {
        if (m_stopEvent.IsSignalled()) {
            stopped = true;
            return false;
        }
        SOCKET s = m_socket;
        if (s == INVALID_SOCKET) {
            Sleep(1);
            continue;
        }
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(s, &readable);
        // The short wait of 10 ms brings the loop back to the stop check, so the destructor does
        // not wait long for the thread.
        timeval wait = {0, 10000};
        int ready = select(0, &readable, nullptr, nullptr, &wait);
        if (ready == 0)
            continue;
        if (ready == SOCKET_ERROR) {
            if (WSAGetLastError() == WSAECONNRESET)
                return false;
            m_stopEvent.Wait(10);
            continue;
        }
        int got = recv(s, reinterpret_cast<char*>(into + have), size - have, 0);
        if (got == 0)
            return false;  // orderly close by the server
        if (got == SOCKET_ERROR) {
            if (WSAGetLastError() == WSAECONNRESET)
                return false;
            m_stopEvent.Wait(10);
            continue;
        }
        // A TCP read may bring a part of what was asked for: an 8-byte header can come as 3 and
        // then 5 bytes.
        have += got;
    }
    return true;
}

void CUpdateClient::Receive()
{
    bool stopped = false;
    for (;;) {
        std::memset(m_packet, 0, kUpdateHeaderSize);
        if (!ReadExactly(m_packet, kUpdateHeaderSize, stopped))
            break;
        UpdatePacketHeader header = ReadUpdateHeader(m_packet);
        // More than a packet can hold: the stream cannot be followed further.
        if (header.wLength > kUpdateMaxPayload)
            break;
        if (!ReadExactly(m_packet + kUpdateHeaderSize, header.wLength, stopped))
            break;
        CCriticalSectionLock hold(m_replyLock);
        if (m_reply != nullptr) {
            std::memcpy(m_reply, m_packet, size_t(kUpdateHeaderSize) + header.wLength);
            // Cleared after one packet, so a further packet that comes before the next request is
            // dropped.
            m_reply = nullptr;
            m_replyEvent.Set();
        }
    }
    if (stopped) {
        m_stopEvent.Reset();
        return;
    }
    // Connection closed, reset or out of step.
    Close();
}
