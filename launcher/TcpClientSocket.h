// A blocking IPv4 TCP client socket whose connect waits a bounded time.
#pragma once

#include <winsock2.h>

#include <atomic>

class CTcpClientSocket
{
public:
    CTcpClientSocket() = default;
    virtual ~CTcpClientSocket() = default;
    CTcpClientSocket(const CTcpClientSocket&) = delete;
    CTcpClientSocket& operator=(const CTcpClientSocket&) = delete;

    // Initialises the socket library, accepting version 2.2 only.
    int Startup();
    // host: dotted IPv4 text or a host name. A refused connection fails at
    // once; no answer at all fails after connectTimeoutMs.
    int Connect(const char* host, int port);
    // Closes the socket when one is open and releases the socket library once.
    void Close();

    int connectTimeoutMs = 30000;

protected:
    // The open socket, or INVALID_SOCKET; read by the owner's other threads.
    std::atomic<SOCKET> m_socket{INVALID_SOCKET};

private:
    bool m_started = false;
};
