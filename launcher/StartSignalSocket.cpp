#include "launcher/StartSignalSocket.h"

#include <ws2tcpip.h>

#include <vector>

#include "classlib/Socket.h"
#include "foundation/StartSignal.h"

namespace {

const int kDatagramCapacity = 38400;

}  // namespace

CStartSignalSocket::~CStartSignalSocket()
{
    Stop();
}

int CStartSignalSocket::Bind(int port)
{
    if (!m_started) {
        WSADATA data;
        m_started = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }
    CSocket s(socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP));
    if (!s.IsValid())
        return 0;
    sockaddr_in at = {};
    at.sin_family = AF_INET;
    at.sin_port = htons(u_short(port));
    // The client signals on this machine: no other host may end the launcher.
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    BOOL exclusive = TRUE;
    setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive), sizeof(exclusive));
    if (bind(s, reinterpret_cast<sockaddr*>(&at), sizeof(at)) != 0)
        return 0;
    m_socket = s.Detach();
    return 1;
}

int CStartSignalSocket::StartListening(int port, DWORD timeoutMs, HWND quitWindow)
{
    if (!Bind(port))
        return 0;
    m_timeoutMs = timeoutMs;
    m_quitWindow = quitWindow;
    m_stopEvent.Reset();
    if (m_stopEvent.IsValid())
        m_thread.Attach(CreateThread(nullptr, 0, ListenThread, this, 0, nullptr));
    if (!m_thread.IsValid()) {
        Stop();
        return 0;
    }
    return 1;
}

void CStartSignalSocket::Stop()
{
    if (m_thread.IsValid()) {
        m_stopEvent.Set();
        m_thread.Wait();
        m_thread.Close();
    }
    CSocket(m_socket.exchange(INVALID_SOCKET)).Close();
    if (m_started) {
        m_started = false;
        WSACleanup();
    }
}

DWORD WINAPI CStartSignalSocket::ListenThread(void* self)
{
    static_cast<CStartSignalSocket*>(self)->Listen();
    return 0;
}

void CStartSignalSocket::Listen()
{
    DWORD start = GetTickCount();
    std::vector<char> buffer(kDatagramCapacity, 0);
    bool reset = false;
    for (;;) {
        if (m_stopEvent.Wait(10) == WAIT_OBJECT_0)
            return;
        if (GetTickCount() - start > m_timeoutMs) {
            PostMessageW(m_quitWindow, WM_QUIT, 0, 0);
            return;
        }
        SOCKET s = m_socket;
        if (s == INVALID_SOCKET || reset) {
            Sleep(1);
            continue;
        }
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(s, &readable);
        timeval wait = {1, 0};
        int ready = select(0, &readable, nullptr, nullptr, &wait);
        if (ready == 0)
            continue;
        int error = 0;
        if (ready == SOCKET_ERROR) {
            error = WSAGetLastError();
        } else {
            int got = recv(s, buffer.data(), kDatagramCapacity, 0);
            if (got > 0 && buffer[0] == kStartSignalByte) {
                PostMessageW(m_quitWindow, WM_QUIT, 0, 0);
                continue;
            }
            if (got == SOCKET_ERROR)
                error = WSAGetLastError();
        }
        if (error == WSAECONNRESET) {
            reset = true;
            PostMessageW(m_quitWindow, WM_QUIT, 0, 0);
        }
    }
}
