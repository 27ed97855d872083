/*
 * Runs one TCP connection without blocking: Create makes and binds an IPv4 socket, Connect ties it
 * to an event, and sends then take what the socket has room for. What a send leaves over waits in
 * m_unsent, which drains from the front before newer bytes go, so the stream keeps frame order.
 * Create has to come before Connect, and Close drops the socket together with its waiting bytes.
 */
#include "faxctrl/JobSocket.h"

namespace {

// Requests the control queues behind a stalled upload before it answers a
// send as failed: far more than a host sends while one chunk waits.
const size_t kMaxUnsent = 64 * 1024;

} // namespace

bool CJobSocket::Create()
{
    Close();
    m_socket.Attach(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    if (!m_socket.IsValid())
        return false;
    sockaddr_in any = {};
    any.sin_family = AF_INET;
    // Port 0 in the zeroed address lets Windows pick the local port.
    if (bind(m_socket, reinterpret_cast<sockaddr*>(&any), sizeof(any)) != 0) {
        Close();
        return false;
    }
    return true;
}

bool CJobSocket::Connect(const sockaddr_in& to, WSAEVENT event, int& error)
{
    error = 0;
    if (m_socket == INVALID_SOCKET) {
        error = WSAENOTSOCK;
        return false;
    }
    // The event is selected before connecting so that no notification is missed. It also makes the
    // socket non-blocking, so WSAEWOULDBLOCK from connect means the attempt is under way.
    if (WSAEventSelect(m_socket, event, FD_CONNECT | FD_READ | FD_WRITE | FD_CLOSE) != 0
        || (connect(m_socket, reinterpret_cast<const sockaddr*>(&to), sizeof(to)) != 0
            && WSAGetLastError() != WSAEWOULDBLOCK)) {
        error = WSAGetLastError();
        return false;
    }
    return true;
}

bool CJobSocket::SendFrame(const JobBytes& frame)
{
    if (m_socket == INVALID_SOCKET || frame.empty())
        return false;
    if (!m_unsent.empty()) {
        if (SendUnsent() < 0)
            return false;
        if (!m_unsent.empty()) {
            // With 65,000 bytes waiting, a frame of 600 would make 65,600, over 65,536, and is
            // refused whole.
            if (m_unsent.size() + frame.size() > kMaxUnsent)
                return false;
            Queue(frame);
            return true;
        }
    }
    int sent = send(m_socket, reinterpret_cast<const char*>(frame.data()), int(frame.size()), 0);
    if (sent == SOCKET_ERROR)
        return false;
    // If 60 bytes of a 100-byte frame go, the last 40 wait here; m_unsent is empty at this point,
    // so assign loses nothing.
    if (size_t(sent) < frame.size())
        m_unsent.assign(frame.begin() + sent, frame.end());
    return true;
}

size_t CJobSocket::Queue(const JobBytes& frame)
{
    m_unsent.insert(m_unsent.end(), frame.begin(), frame.end());
    return m_unsent.size();
}

int CJobSocket::SendUnsent()
{
    if (m_socket == INVALID_SOCKET)
        return -1;
    if (m_unsent.empty())
        return 0;
    int sent = send(m_socket, reinterpret_cast<const char*>(m_unsent.data()), int(m_unsent.size()), 0);
    if (sent == SOCKET_ERROR)
        return WSAGetLastError() == WSAEWOULDBLOCK ? 0 : -1;
    m_unsent.erase(m_unsent.begin(), m_unsent.begin() + sent);
    return sent;
}

int CJobSocket::Receive(uint8_t* buffer, size_t size)
{
    if (m_socket == INVALID_SOCKET)
        return -1;
    int received = recv(m_socket, reinterpret_cast<char*>(buffer), int(size), 0);
    return received == SOCKET_ERROR ? -1 : received;
}

void CJobSocket::Close()
{
    // Leftover bytes must not lead the stream of the next connection.
    m_socket.Close();
    m_unsent.clear();
}
