#include "faxctrl/JobSocket.h"

#include <ws2tcpip.h>

#include <vector>

#include "classlib/com/Unknown.h"

namespace {

const UINT WM_JOB_SOCKET = WM_APP + 0x46;
const UINT WM_JOB_RETIRE = WM_APP + 0x47;

} // namespace

CJobSocket::~CJobSocket()
{
    Close();
}

void CJobSocket::Retire(CJobSocket* socket)
{
    if (socket == nullptr)
        return;
    socket->Close();
    if (socket->m_hWnd != nullptr && ::PostMessageW(socket->m_hWnd, WM_JOB_RETIRE, 0, 0)) {
        CUnknown::LockModule(true);
        socket->m_retiring = true;
        return;
    }
    // No window to wait on: nothing of it can be on the stack.
    socket->DestroyWindow();
    delete socket;
}

void CJobSocket::PostNcDestroy()
{
    if (!m_retiring)
        return;
    CUnknown::LockModule(false);
    delete this;
}

bool CJobSocket::Create()
{
    Close();
    if (m_hWnd == nullptr) {
        RECT none = {0, 0, 0, 0};
        if (!CreateEx(0, nullptr, L"", WS_POPUP, none, HWND_MESSAGE, 0))
            return false;
    }
    m_socket = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (m_socket == INVALID_SOCKET)
        return false;
    sockaddr_in any = {};
    any.sin_family = AF_INET;
    if (bind(m_socket, reinterpret_cast<sockaddr*>(&any), sizeof(any)) != 0
        || WSAAsyncSelect(m_socket, m_hWnd, WM_JOB_SOCKET, FD_READ | FD_WRITE | FD_OOB | FD_ACCEPT | FD_CONNECT | FD_CLOSE)
               != 0) {
        Close();
        return false;
    }
    return true;
}

bool CJobSocket::Connect(const std::string& host, unsigned short port)
{
    if (m_socket == INVALID_SOCKET)
        return false;
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = inet_addr(host.c_str());
    if (to.sin_addr.s_addr == INADDR_NONE) {
        addrinfo hints = {};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        if (host.empty() || getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
            WSASetLastError(WSAHOST_NOT_FOUND);
            return false;
        }
        to.sin_addr = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
        freeaddrinfo(found);
    }
    if (connect(m_socket, reinterpret_cast<sockaddr*>(&to), sizeof(to)) == 0)
        return true;
    return WSAGetLastError() == WSAEWOULDBLOCK;
}

int CJobSocket::Send(const JobBytes& bytes, size_t offset)
{
    if (m_socket == INVALID_SOCKET || offset > bytes.size()) {
        m_lastSend = -1;
        return -1;
    }
    int sent = send(m_socket, reinterpret_cast<const char*>(bytes.data() + offset), int(bytes.size() - offset), 0);
    m_lastSend = sent == SOCKET_ERROR ? -1 : sent;
    return m_lastSend;
}

void CJobSocket::Close()
{
    if (m_socket != INVALID_SOCKET) {
        closesocket(m_socket);
        m_socket = INVALID_SOCKET;
    }
    m_frames.Reset();
}

bool CJobSocket::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    if (message == WM_JOB_RETIRE) {
        DestroyWindow();   // PostNcDestroy deletes the object
        result = 0;
        return true;
    }
    if (message != WM_JOB_SOCKET)
        return false;
    result = 0;
    // Notifications of a socket closed meanwhile may still be queued.
    if (m_socket == INVALID_SOCKET || SOCKET(wParam) != m_socket)
        return true;
    switch (WSAGETSELECTEVENT(lParam)) {
    case FD_CONNECT:
        m_owner.OnJobConnect(*this, WSAGETSELECTERROR(lParam));
        break;
    case FD_READ:
    case FD_CLOSE:
        // A close may follow the last bytes: take what is left first. The
        // service closing is not reported further.
        Receive();
        break;
    default:
        break;
    }
    return true;
}

void CJobSocket::Receive()
{
    uint8_t buffer[JOB_MAX_BODY];
    int n = recv(m_socket, reinterpret_cast<char*>(buffer), sizeof(buffer), 0);
    if (n <= 0)
        return;
    std::vector<JobFrame> frames;
    CJobFrameReassembler::Status status = m_frames.Feed(buffer, size_t(n), frames);
    for (const JobFrame& frame : frames) {
        if (m_socket == INVALID_SOCKET)
            return;  // the owner closed this connection on an earlier frame
        m_owner.OnJobFrame(*this, frame);
    }
    // A length no frame can have: the stream cannot be followed any more.
    if (status == CJobFrameReassembler::Broken)
        Close();
}
