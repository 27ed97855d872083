/*
 * Opens an IPv4 connection within a bounded time and hands the socket to m_socket, where other
 * threads read it. The socket belongs to a local CSocket until the connection stands, so each
 * failure return leaves m_socket untouched. Startup comes first; Close gives back both the socket
 * and the library reference.
 */
#include "launcher/TcpClientSocket.h"

#include <ws2tcpip.h>

#include "classlib/Socket.h"

int CTcpClientSocket::Startup()
{
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0)
        return 0;
    if (LOBYTE(data.wVersion) != 2 || HIBYTE(data.wVersion) != 2) {
        WSACleanup();
        return 0;
    }
    m_started = true;
    return 1;
}

int CTcpClientSocket::Connect(const char* host, int port)
{
    CSocket s(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    if (!s.IsValid())
        return 0;
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(u_short(port));
    if (inet_pton(AF_INET, host, &address.sin_addr) != 1) {
        addrinfo hints = {};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        if (getaddrinfo(host, nullptr, &hints, &found) != 0 || found == nullptr)
            return 0;
        address.sin_addr = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
        freeaddrinfo(found);
    }

    u_long nonBlocking = 1;
    ioctlsocket(s, FIONBIO, &nonBlocking);
    connect(s, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    // A refused connection shows only in the error set: waiting for
    // writability alone would sit out the whole time-out.
    fd_set writable, failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(s, &writable);
    FD_SET(s, &failed);
    // Whole seconds and the rest in microseconds: 30000 ms gives {30, 0}, 1500 ms would give {1,
    // 500000}.
    timeval wait = {connectTimeoutMs / 1000, (connectTimeoutMs % 1000) * 1000};
    int ready = select(0, nullptr, &writable, &failed, &wait);
    if (ready <= 0 || FD_ISSET(s, &failed) || !FD_ISSET(s, &writable)) {
        shutdown(s, SD_SEND);
        return 0;
    }
    u_long blocking = 0;
    ioctlsocket(s, FIONBIO, &blocking);
    m_socket = s.Detach();
    return 1;
}

void CTcpClientSocket::Close()
{
    // The exchange lets one caller alone take the socket, so a second Close, from whichever
    // thread, finds INVALID_SOCKET and returns without a second WSACleanup.
    CSocket s(m_socket.exchange(INVALID_SOCKET));
    if (!s.IsValid())
        return;
    s.Close();
    if (m_started) {
        m_started = false;
        WSACleanup();
    }
}
