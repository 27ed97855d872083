#include "launcher/StartSignalSocket.h"

#include <ws2tcpip.h>

#include <utility>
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

void CStartSignalSocket::WatchClient(CHandle process)
{
    if (!process.IsValid() || !m_thread.IsValid() || m_clientGiven.IsSignalled())
        return;
    m_client = std::move(process);
    m_clientGiven.Set();
}

void CStartSignalSocket::Stop()
{
    if (m_thread.IsValid()) {
        m_stopEvent.Set();
        m_thread.Wait();
        m_thread.Close();
    }
    m_clientGiven.Reset();
    m_client.Close();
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

int CStartSignalSocket::ReadPending(SOCKET s, char* buffer)
{
    for (;;) {
        int got = recv(s, buffer, kDatagramCapacity, 0);
        if (got > 0 && buffer[0] == kStartSignalByte)
            return 1;
        if (got != SOCKET_ERROR)
            continue;
        int error = WSAGetLastError();
        if (error == WSAECONNRESET)
            return -1;
        // A datagram larger than the buffer was read and dropped; anything
        // else (nothing left among it) ends the round.
        if (error != WSAEMSGSIZE)
            return 0;
    }
}

void CStartSignalSocket::Listen()
{
    DWORD start = GetTickCount();
    std::vector<char> buffer(kDatagramCapacity, 0);
    SOCKET s = m_socket;
    // Readiness as an event: one wait covers the signal, the client's end
    // and the stop, so none of them waits for another's round.
    CAutoResetEvent readable;
    bool reading = readable.IsValid() && WSAEventSelect(s, readable, FD_READ) == 0;
    HANDLE client = nullptr;  // the watched client, once given
    bool watching = true;
    for (;;) {
        DWORD elapsed = GetTickCount() - start;
        if (elapsed > m_timeoutMs) {
            PostMessageW(m_quitWindow, WM_QUIT, 0, 0);
            return;
        }
        HANDLE waits[3] = {m_stopEvent, nullptr, nullptr};
        DWORD count = 1;
        // Where each waits among waits; 3, which no wait of three returns, when it is not waited on.
        DWORD readAt = 3;
        DWORD clientAt = 3;
        if (reading) {
            readAt = count;
            waits[count++] = readable;
        }
        if (watching) {
            clientAt = count;
            waits[count++] = client != nullptr ? client : HANDLE(m_clientGiven);
        }
        DWORD woke = WaitForMultipleObjects(count, waits, FALSE, m_timeoutMs - elapsed + 1);
        if (woke == WAIT_OBJECT_0)
            return;
        if (woke == WAIT_FAILED) {
            watching = false;
            Sleep(10);
            continue;
        }
        bool clientEnded = false;
        if (woke == WAIT_OBJECT_0 + clientAt) {
            if (client == nullptr) {
                client = m_client;
                continue;
            }
            watching = false;
            clientEnded = true;
        }
        if (woke != WAIT_OBJECT_0 + readAt && !clientEnded)
            continue;
        // A signal sent just before the client ended is still queued: it counts.
        int got = reading ? ReadPending(s, buffer.data()) : 0;
        if (got != 0) {
            reading = got > 0;
            watching = false;
            PostMessageW(m_quitWindow, WM_QUIT, 0, 0);
            continue;
        }
        DWORD status = 0;
        if (clientEnded && GetExitCodeProcess(client, &status) && status != 0 && status != STILL_ACTIVE) {
            // The window quits once the user has read its box; a time-out's
            // quit now would close that box unread.
            PostMessageW(m_quitWindow, WM_CLIENT_ENDED, WPARAM(status), 0);
            return;
        }
    }
}
