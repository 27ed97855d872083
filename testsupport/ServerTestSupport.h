// What the tests of the conference server, its library and the conference
// client share: request texts and a loopback listener. Included by tests only.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <string>
#include <vector>

#include "classlib/Socket.h"

namespace server_test {

// Fields joined by U+0001 and closed by U+0002, as a request, a reply record
// or an event text.
inline std::wstring PacketText(const std::vector<std::wstring>& fields)
{
    std::wstring text;
    for (size_t i = 0; i < fields.size(); ++i)
        text += fields[i] + (i + 1 < fields.size() ? L'\x0001' : L'\x0002');
    return text;
}

// A TCP listener on a free loopback port: a peer that connects and is never
// answered, or accepted by the test to play a server by hand.
class LoopbackListener
{
public:
    LoopbackListener()
    {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        m_socket.Attach(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int length = sizeof(address);
        if (bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 && listen(m_socket, 4) == 0
            && getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            m_port = ntohs(address.sin_port);
    }
    ~LoopbackListener()
    {
        m_socket.Close();
        WSACleanup();
    }
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    // 0 when the listener could not be opened.
    unsigned short Port() const { return m_port; }
    SOCKET Accept() { return accept(m_socket, nullptr, nullptr); }

private:
    CSocket m_socket;
    unsigned short m_port = 0;
};

}  // namespace server_test
