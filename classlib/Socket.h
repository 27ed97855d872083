// Owner of a Windows Sockets socket: closesocket when the object goes, when it
// is given another, or on Close. As with CHandle, the socket is public so that
// any Winsock call can take it, and Attach and Detach hand ownership over.
//
// Include it before windows.h (winsock2.h must come first).
#pragma once

#include <winsock2.h>

class CSocket
{
public:
    CSocket() : m_socket(INVALID_SOCKET) {}
    explicit CSocket(SOCKET socket) : m_socket(socket) {}
    ~CSocket() { Close(); }
    CSocket(const CSocket&) = delete;
    CSocket& operator=(const CSocket&) = delete;
    CSocket(CSocket&& other) noexcept : m_socket(other.Detach()) {}
    CSocket& operator=(CSocket&& other) noexcept
    {
        Attach(other.Detach());
        return *this;
    }

    // INVALID_SOCKET when nothing is owned.
    SOCKET m_socket;

    operator SOCKET() const { return m_socket; }
    bool IsValid() const { return m_socket != INVALID_SOCKET; }

    // closesocket. True when the socket was closed or nothing was owned.
    bool Close()
    {
        if (!IsValid())
            return true;
        const int result = ::closesocket(m_socket);
        m_socket = INVALID_SOCKET;
        return result == 0;
    }
    void Attach(SOCKET socket)
    {
        if (socket != m_socket)
            Close();
        m_socket = socket;
    }
    SOCKET Detach()
    {
        const SOCKET socket = m_socket;
        m_socket = INVALID_SOCKET;
        return socket;
    }
};
