// RuvoTRelay stand-in: one TCP connection to the relay server's relay port,
// a reader thread that hands each received piece to the caller's callback.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include "classlib/Handle.h"
#include "classlib/Socket.h"
#include "classlib/Sync.h"
#include "interfaces/ruvotrelay.h"
#include "outside/include/transcript.h"

#include <stdio.h>

#include <vector>

namespace {

// Guards the connection state below; never held while the callback runs or
// while the reader is joined, since the callback takes the caller's locks.
CCriticalSection g_stateLock;
SOCKET g_socket = INVALID_SOCKET;
CHandle g_reader;
DWORD g_readerId = 0;
bool g_winsock = false;

// Whole packets: the caller's threads send on the one relay stream at once.
CCriticalSection g_sendLock;

// Serialises ConnectTo and Disconnect of the caller's threads.
CCriticalSection g_connectLock;

void Transcript(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    AppendTranscriptLineToEnvV(L"OUTSIDE_RUVOTRELAY_LOG", format, args);
    va_end(args);
}

struct ReaderStart
{
    SOCKET socket;
    TRelayRecvCallback callback;
};

DWORD WINAPI Reader(void* parameter)
{
    ReaderStart start = *static_cast<ReaderStart*>(parameter);
    delete static_cast<ReaderStart*>(parameter);
    std::vector<char> buffer(38400);
    for (;;) {
        int n = recv(start.socket, buffer.data(), static_cast<int>(buffer.size()), 0);
        if (n <= 0)
            break;
        start.callback(buffer.data(), n);
    }
    Transcript("closed");
    start.callback(nullptr, 0);
    return 0;
}

// Closes the connection; joins the reader unless this is the reader.
void CloseConnection()
{
    CSocket s;
    CHandle reader;
    DWORD readerId;
    {
        CCriticalSectionLock hold(g_stateLock);
        s.Attach(g_socket);
        reader.Attach(g_reader.Detach());
        readerId = g_readerId;
        g_socket = INVALID_SOCKET;
        g_readerId = 0;
    }
    if (s.IsValid()) {
        // Closing wakes the reader blocked in recv.
        s.Close();
        Transcript("disconnect");
    }
    if (reader.IsValid() && GetCurrentThreadId() != readerId)
        reader.Wait();
}

bool Resolve(const char* host, unsigned port, sockaddr_in& address)
{
    addrinfo hints = {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &found) != 0 || found == nullptr)
        return false;
    address = *reinterpret_cast<sockaddr_in*>(found->ai_addr);
    address.sin_port = htons(static_cast<u_short>(port));
    freeaddrinfo(found);
    return true;
}

} // namespace

int RuvoTRelay_ConnectTo(const char* host, const unsigned& port, TRelayRecvCallback cb)
{
    CCriticalSectionLock serial(g_connectLock);
    CloseConnection();
    if (host == nullptr || cb == nullptr || port == 0 || port > 65535)
        return 0;
    {
        CCriticalSectionLock hold(g_stateLock);
        if (!g_winsock) {
            // Started once for the life of the process: the reader may still
            // be finishing when a caller disconnects from inside the callback.
            WSADATA data;
            if (WSAStartup(MAKEWORD(2, 2), &data) != 0)
                return 0;
            g_winsock = true;
        }
    }
    sockaddr_in address;
    if (!Resolve(host, port, address)) {
        Transcript("connect %s:%u: cannot resolve", host, port);
        return 0;
    }
    CSocket s(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    if (!s.IsValid())
        return 0;
    if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == SOCKET_ERROR) {
        Transcript("connect %s:%u failed %d", host, port, WSAGetLastError());
        return 0;
    }
    BOOL on = TRUE;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof(on));
    ReaderStart* start = new ReaderStart{ s, cb };
    CCriticalSectionLock hold(g_stateLock);
    DWORD readerId = 0;
    HANDLE reader = CreateThread(nullptr, 0, Reader, start, 0, &readerId);
    if (reader == nullptr) {
        delete start;
        return 0;
    }
    g_socket = s.Detach();
    g_reader.Attach(reader);
    g_readerId = readerId;
    Transcript("connect %s:%u", host, port);
    return 1;
}

int RuvoTRelay_SendPacket(const char* data, int length)
{
    if (data == nullptr || length <= 0)
        return 0;
    CCriticalSectionLock whole(g_sendLock);
    SOCKET s;
    {
        CCriticalSectionLock hold(g_stateLock);
        s = g_socket;
    }
    if (s == INVALID_SOCKET)
        return 0;
    int sent = 0;
    while (sent < length) {
        int n = send(s, data + sent, length - sent, 0);
        if (n == SOCKET_ERROR) {
            Transcript("send failed %d after %d of %d bytes", WSAGetLastError(), sent, length);
            return 0;
        }
        sent += n;
    }
    Transcript("send %d", length);
    return 1;
}

void RuvoTRelay_Disconnect(void)
{
    // From the callback, the reader itself: no join, and no connect lock,
    // which a ConnectTo joining this very reader may hold.
    bool fromReader;
    {
        CCriticalSectionLock hold(g_stateLock);
        fromReader = g_reader.IsValid() && GetCurrentThreadId() == g_readerId;
    }
    if (fromReader) {
        CloseConnection();
        return;
    }
    CCriticalSectionLock serial(g_connectLock);
    CloseConnection();
}
