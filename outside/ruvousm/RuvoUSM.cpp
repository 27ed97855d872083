// RuvoUSM stand-in: the UDT calls of RuvoProxy over plain TCP.
#include "interfaces/ruvousm.h"
#include "outside/include/transcript.h"

#include <ws2tcpip.h>

#include <stdio.h>

#include <map>
#include <memory>
#include <string>

#include "classlib/Socket.h"
#include "classlib/Sync.h"

namespace {

struct Connection
{
    explicit Connection(SOCKET s) : socket(s), owner(s) {}
    // The value every call uses; it never changes. close closes the socket
    // through owner while other threads may still be reading this value (only
    // closing wakes their blocked recv), so they never read the owner itself.
    const SOCKET socket;
    CSocket owner;
    // Whole sends: the voice, video and UI threads send on one stream, and
    // interleaved bytes would break the receiver's framing.
    CCriticalSection sendLock;
};

// Guards the socket table, the next identifier and the startup count.
CCriticalSection g_tableLock;
std::map<int, std::shared_ptr<Connection>> g_sockets;
int g_nextId = 1;
int g_startups = 0;

// Transcript lines go to OUTSIDE_RUVOUSM_LOG when it is set.
void Transcript(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    AppendTranscriptLineToEnvV(L"OUTSIDE_RUVOUSM_LOG", format, args);
    va_end(args);
}

std::shared_ptr<Connection> Find(UDT::UDTSOCKET u)
{
    CCriticalSectionLock hold(g_tableLock);
    auto it = g_sockets.find(u);
    return it == g_sockets.end() ? nullptr : it->second;
}

} // namespace

namespace UDT {

int startup()
{
    WSADATA data;
    int result = WSAStartup(MAKEWORD(2, 2), &data);
    if (result != 0) {
        Transcript("startup failed %d", result);
        return ERROR;
    }
    CCriticalSectionLock hold(g_tableLock);
    ++g_startups;
    Transcript("startup %d", g_startups);
    return 0;
}

int cleanup()
{
    std::map<int, std::shared_ptr<Connection>> left;
    {
        CCriticalSectionLock hold(g_tableLock);
        if (g_startups == 0) {
            Transcript("cleanup without startup");
            return 0;
        }
        if (--g_startups == 0)
            left.swap(g_sockets);
    }
    for (auto& entry : left)
        entry.second->owner.Close();
    Transcript("cleanup, %d socket(s) left open closed", static_cast<int>(left.size()));
    WSACleanup();
    return 0;
}

UDTSOCKET socket(int af, int type, int protocol)
{
    SOCKET s = ::socket(af, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) {
        Transcript("socket failed %d", WSAGetLastError());
        return ERROR;
    }
    // Voice packets are small and late ones are useless: no Nagle delay.
    BOOL on = TRUE;
    ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof(on));
    CCriticalSectionLock hold(g_tableLock);
    int id = g_nextId++;
    if (g_nextId <= 0)
        g_nextId = 1;
    g_sockets[id] = std::make_shared<Connection>(s);
    Transcript("socket %d", id);
    return id;
}

int setsockopt(UDTSOCKET u, int level, UDTOpt opt, const void* val, int len)
{
    if (!Find(u))
        return ERROR;
    Transcript("setsockopt %d option %d ignored", u, static_cast<int>(opt));
    return 0;
}

int connect(UDTSOCKET u, const sockaddr* name, int namelen)
{
    std::shared_ptr<Connection> c = Find(u);
    if (!c || name == nullptr)
        return ERROR;
    char text[64] = "?";
    if (name->sa_family == AF_INET && namelen >= static_cast<int>(sizeof(sockaddr_in))) {
        const sockaddr_in* in = reinterpret_cast<const sockaddr_in*>(name);
        const unsigned char* a = reinterpret_cast<const unsigned char*>(&in->sin_addr);
        _snprintf(text, sizeof(text) - 1, "%u.%u.%u.%u:%u", a[0], a[1], a[2], a[3], ntohs(in->sin_port));
    }
    if (::connect(c->socket, name, namelen) == SOCKET_ERROR) {
        Transcript("connect %d %s failed %d", u, text, WSAGetLastError());
        return ERROR;
    }
    Transcript("connect %d %s", u, text);
    return 0;
}

int send(UDTSOCKET u, const char* buf, int len, int flags)
{
    std::shared_ptr<Connection> c = Find(u);
    if (!c || buf == nullptr || len < 0)
        return ERROR;
    CCriticalSectionLock hold(c->sendLock);
    int sent = 0;
    while (sent < len) {
        int n = ::send(c->socket, buf + sent, len - sent, 0);
        if (n == SOCKET_ERROR) {
            Transcript("send %d failed %d after %d of %d bytes", u, WSAGetLastError(), sent, len);
            return ERROR;
        }
        sent += n;
    }
    return len;
}

int recv(UDTSOCKET u, char* buf, int len, int flags)
{
    std::shared_ptr<Connection> c = Find(u);
    if (!c || buf == nullptr || len <= 0)
        return ERROR;
    int n = ::recv(c->socket, buf, len, 0);
    if (n > 0)
        return n;
    // An orderly close is an error too: the caller reads 0 as "nothing yet".
    if (n == 0)
        Transcript("recv %d: stream closed by the peer", u);
    else
        Transcript("recv %d failed %d", u, WSAGetLastError());
    return ERROR;
}

int close(UDTSOCKET u)
{
    std::shared_ptr<Connection> c;
    {
        CCriticalSectionLock hold(g_tableLock);
        auto it = g_sockets.find(u);
        if (it == g_sockets.end())
            return ERROR;
        c = it->second;
        g_sockets.erase(it);
    }
    // Closed, not shut down: only closing wakes a recv blocked on the
    // socket in another thread.
    c->owner.Close();
    Transcript("close %d", u);
    return 0;
}

} // namespace UDT
