#include "outside/relayserver/RelayServer.h"

#include "outside/include/standin_server.h"

#include <ws2tcpip.h>

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <cctype>
#include <new>

namespace {

// A link that does not read its stream is cut off rather than buffered forever.
const size_t kMaxPending = 32 * 1024 * 1024;
// Time-outs are checked this often.
const ULONGLONG kExpiryPeriod = 100;
// The serving thread waits no longer: commands, delayed answers, time-outs
// and Stop stay responsive.
const DWORD kWaitPeriod = 20;
// Every socket is polled at least this often. The links' own events bring
// their news; a poll of every socket costs the wineserver a good part of a
// millisecond, and a packet that comes meanwhile waits for it, so it is a
// rare safety net and not a round of its own.
const DWORD kSweepPeriod = 1000;

std::string EndpointText(const sockaddr_in& a)
{
    return FormatDottedIPv4(ntohl(a.sin_addr.s_addr)) + ":" + std::to_string(ntohs(a.sin_port));
}

// Sender fields and texts are shown whole, each on one line.
std::string Printable(const std::string& text)
{
    return PrintableText(text, std::string::npos);
}

bool SameEndpoint(const sockaddr_in& a, uint32_t address, uint16_t port)
{
    return ntohl(a.sin_addr.s_addr) == address && ntohs(a.sin_port) == port;
}

bool ParseHex(const std::string& text, std::vector<unsigned char>& bytes)
{
    if (text.size() % 2 != 0)
        return false;
    bytes.clear();
    for (size_t i = 0; i < text.size(); i += 2) {
        int value = 0;
        for (int k = 0; k < 2; ++k) {
            char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i + k])));
            int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
            if (digit < 0)
                return false;
            value = value * 16 + digit;
        }
        bytes.push_back(static_cast<unsigned char>(value));
    }
    return true;
}

// The chat text of a ChatPacket (UTF-16 from offset 200) as UTF-8.
std::string ChatText(const unsigned char* payload, size_t length)
{
    if (length <= 200)
        return std::string();
    std::wstring text;
    for (size_t i = 200; i + 1 < length; i += 2)
        text += static_cast<wchar_t>(payload[i] | payload[i + 1] << 8);
    int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(bytes > 0 ? bytes : 0), '\0');
    if (bytes > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &utf8[0], bytes, nullptr, nullptr);
    return Printable(utf8);
}

} // namespace

CRelayServer::CRelayServer()
{
}

CRelayServer::~CRelayServer()
{
    Stop();
}

void CRelayServer::WatchSocket(SOCKET s, HANDLE event, long events)
{
    WSAEventSelect(s, event, events);
}

bool CRelayServer::OpenWatchedListener(CSocket& s, int wanted, unsigned short& port, const char* what)
{
    if (!OpenOptionalListener(s, wanted, port, what))
        return false;
    if (s.IsValid())
        WatchSocket(s, m_wake, FD_ACCEPT);
    return true;
}

bool CRelayServer::Start(const RelayServerSettings& settings)
{
    Stop();
    m_settings = settings;
    if (!BeginRun(settings.address, settings.transcriptPath))
        return false;
    uint32_t address;
    if (!ParseDottedIPv4(settings.address.c_str(), address)) {
        Transcript("listen address %s is not a dotted IPv4 address", Printable(settings.address).c_str());
        Stop();
        return false;
    }

    // A free stream port may be taken for UDP: then another free one is
    // tried, when the port was left to the server.
    bool ok = false;
    for (int tries = 0; tries < 20 && !ok; ++tries) {
        m_streamListener.Close();
        if (!OpenWatchedListener(m_streamListener, settings.port, m_port, "stream"))
            break;
        ok = true;
        if (!settings.udp)
            break;
        m_udp.Attach(socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP));
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(address);
        a.sin_port = htons(m_port);
        if (!m_udp.IsValid() || bind(m_udp, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
            int error = WSAGetLastError();
            Transcript("cannot open the UDP endpoint %s:%u: error %d", settings.address.c_str(), m_port, error);
            m_udp.Close();
            ok = false;
            if (settings.port != 0 || error != WSAEADDRINUSE)
                break;
        } else {
            SetSocketNonBlocking(m_udp);
            WatchSocket(m_udp, m_wake, FD_READ);
        }
    }
    ok = ok && OpenWatchedListener(m_relayListener, settings.relayPort, m_relayPort, "TCP relay")
         && OpenWatchedListener(m_controlListener, settings.controlPort, m_controlPort, "control");
    if (!ok) {
        Stop();
        return false;
    }
    Transcript("listening %s stream %u udp %s relay %s control %s", settings.address.c_str(), m_port,
               settings.udp ? std::to_string(m_port).c_str() : "none",
               settings.relayPort >= 0 ? std::to_string(m_relayPort).c_str() : "none",
               settings.controlPort >= 0 ? std::to_string(m_controlPort).c_str() : "none");
    StartServing([this] { Serve(); });
    return true;
}

void CRelayServer::Stop()
{
    StopServing();
    CloseConnections(m_links);
    m_delayed.clear();
    m_backlog = 0;
    EndRun({&m_streamListener, &m_relayListener, &m_controlListener, &m_udp});
}

std::string CRelayServer::Execute(const std::string& line)
{
    std::string verb, argument, rest;
    size_t space = line.find(' ');
    verb = line.substr(0, space);
    if (space != std::string::npos) {
        argument = line.substr(space + 1);
        size_t second = argument.find(' ');
        if (second != std::string::npos) {
            rest = argument.substr(second + 1);
            argument.resize(second);
        }
    }
    Transcript("control %s", PrintableText(line).c_str());
    unsigned number = 0;
    if (verb == "nat") {
        if (argument != "normal" && argument != "none" && argument != "onefield" && argument != "longaddress")
            return "error nat normal|none|onefield|longaddress";
        m_natMode = argument;
        return "ok";
    }
    if (verb == "delay" || verb == "drop") {
        if (!ParseUnsigned(argument, number))
            return "error " + verb + " needs a number";
        (verb == "delay" ? m_answerDelay : m_dropEvery) = number;
        return "ok";
    }
    if (verb == "inject" || verb == "close") {
        std::vector<unsigned char> bytes;
        if (verb == "inject" && (!ParseHex(rest, bytes) || bytes.empty()))
            return "error inject <id> <hex bytes>";
        int count = 0;
        for (auto& link : m_links) {
            if (link->closing || !link->bound || link->id != argument || link->kind == ControlLink)
                continue;
            if (verb == "inject") {
                SendTo(*link, bytes.data(), bytes.size());
                ++count;
            } else if (link->kind != UdpLink) {
                CloseLink(*link, "closed by control");
                ++count;
            }
        }
        return count > 0 ? "ok " + std::to_string(count) : "error no link bound to " + argument;
    }
    if (verb == "stats") {
        size_t udp = 0, framers = 0;
        for (auto& link : m_links) {
            udp += link->kind == UdpLink && !link->closing;
            framers += link->framer != nullptr;
        }
        return "links " + std::to_string(m_links.size()) + " udp " + std::to_string(udp) + " framers "
               + std::to_string(framers) + " backlog " + std::to_string(m_backlog);
    }
    return "error unknown command";
}

void CRelayServer::Serve()
{
    while (!m_stop) {
        try {
            int sweep = ServeSignalledLink();
            if (sweep >= 0)
                Sweep(sweep);
        } catch (const std::bad_alloc&) {
            Transcript("out of memory while serving; the round is dropped");
        }
        m_commands.RunPending([this](const std::string& line) { return Execute(line); });
        RunDelayedSends();
        ExpireLinks();
        m_links.erase(std::remove_if(m_links.begin(), m_links.end(),
                                     [](const std::unique_ptr<Link>& link) { return link->closing; }),
                      m_links.end());
    }
}

// Under Wine a waiting WSAPoll costs the wineserver several times the work
// of waiting on events, and even a poll that does not wait costs more than
// asking one socket what happened. So while the links fit into one wait,
// the serving thread sleeps on their events and the endpoints' one, and the
// wake-up names the link to serve.
int CRelayServer::ServeSignalledLink()
{
    if (GetTickCount64() - m_lastSweep >= kSweepPeriod)
        return 0;
    m_waitedLinks.clear();
    for (auto& link : m_links) {
        if (link->socket.IsValid() && !link->closing)
            m_waitedLinks.push_back(link.get());
    }
    if (m_waitedLinks.size() + 1 > MAXIMUM_WAIT_OBJECTS)
        return static_cast<int>(kWaitPeriod);
    // The wait names the first link in line with news: the line turns each
    // round, so that a busy link does not keep the others waiting.
    if (!m_waitedLinks.empty())
        std::rotate(m_waitedLinks.begin(), m_waitedLinks.begin() + m_turn++ % m_waitedLinks.size(),
                    m_waitedLinks.end());
    m_waited.assign(1, m_wake);
    for (Link* link : m_waitedLinks)
        m_waited.push_back(link->news);
    DWORD waited = WaitForMultipleObjects(static_cast<DWORD>(m_waited.size()), m_waited.data(), FALSE, kWaitPeriod);
    // A failed wait would fail again at once: the sweep waits in the poll instead.
    if (waited == WAIT_FAILED)
        return static_cast<int>(kWaitPeriod);
    // A time-out: only the round's timers are due.
    if (waited == WAIT_TIMEOUT)
        return -1;
    // The endpoints' news: every socket is polled.
    if (waited <= WAIT_OBJECT_0 || waited >= WAIT_OBJECT_0 + m_waited.size())
        return 0;
    // The wait has reset the link's event. The link is not asked what
    // happened (under Wine WSAEnumNetworkEvents costs three wineserver
    // requests): reading tells it all. A read, or its end of stream, is what
    // a read event or a close brings; the bytes that wait are written when
    // there is room again. Each receive enables the read event anew, so
    // bytes that come after this turn's last receive set the event again.
    Link& link = *m_waitedLinks[waited - WAIT_OBJECT_0 - 1];
    short events = POLLRDNORM;
    if (link.watchingWrite)
        events |= POLLWRNORM;
    ServeLink(link, events);
    FlushQueued();
    return -1;
}

void CRelayServer::Sweep(int timeoutMs)
{
    m_lastSweep = GetTickCount64();
    m_wake.Reset();
    // The open endpoints first, then every open link.
    m_polled.clear();
    m_polledLinks.clear();
    SOCKET endpoints[] = { m_streamListener, m_relayListener, m_controlListener, m_udp };
    for (SOCKET s : endpoints) {
        if (s != INVALID_SOCKET) {
            WSAPOLLFD entry = { s, POLLRDNORM, 0 };
            m_polled.push_back(entry);
        }
    }
    const size_t linksAt = m_polled.size();
    for (auto& link : m_links) {
        if (!link->socket.IsValid() || link->closing)
            continue;
        WSAPOLLFD entry = { link->socket, POLLRDNORM, 0 };
        if (!link->pending.empty())
            entry.events |= POLLWRNORM;
        m_polled.push_back(entry);
        m_polledLinks.push_back(link.get());
    }
    int ready = WSAPoll(m_polled.data(), static_cast<ULONG>(m_polled.size()), timeoutMs);
    if (ready <= 0)
        return;
    const short readable = POLLRDNORM | POLLHUP | POLLERR;
    for (size_t i = 0; i < linksAt; ++i) {
        if (!(m_polled[i].revents & readable))
            continue;
        SOCKET s = m_polled[i].fd;
        if (s == m_udp)
            ReadUdp();
        else
            Accept(s, s == m_streamListener ? StreamLink : s == m_relayListener ? RelayLink : ControlLink);
    }
    // Links added meanwhile wait for the next round; closed ones
    // stay in m_links until its end.
    for (size_t i = 0; i < m_polledLinks.size(); ++i) {
        if (m_polled[linksAt + i].revents != 0)
            ServeLink(*m_polledLinks[i], m_polled[linksAt + i].revents);
    }
    FlushQueued();
}

// One connection's turn: a failed allocation ends that connection only.
void CRelayServer::ServeLink(Link& link, short events)
{
    try {
        if (link.closing || !link.socket.IsValid())
            return;
        if (events & POLLWRNORM)
            FlushLink(link);
        if (!link.closing && (events & (POLLRDNORM | POLLHUP | POLLERR)))
            ReadLink(link);
    } catch (const std::bad_alloc&) {
        CloseLink(link, "out of memory");
    }
}

void CRelayServer::ExpireLinks()
{
    ULONGLONG now = GetTickCount64();
    if (now - m_lastExpiry < kExpiryPeriod)
        return;
    m_lastExpiry = now;
    for (auto& link : m_links) {
        if (link->closing)
            continue;
        if (link->kind == UdpLink && now - link->heard >= m_settings.udpIdleMs) {
            Transcript("link %d forgotten: udp %s not heard for %u ms", link->number,
                       EndpointText(link->peer).c_str(), m_settings.udpIdleMs);
            link->closing = true;
        } else if ((link->kind == StreamLink || link->kind == RelayLink) && !link->loggedIn
                   && now - link->opened >= m_settings.loginTimeoutMs) {
            CloseLink(*link, "no login in time");
        }
    }
}

void CRelayServer::Accept(SOCKET listener, Kind kind)
{
    sockaddr_in peer;
    CSocket s = AcceptStandInConnection(listener, peer, true);
    if (!s.IsValid())
        return;
    std::unique_ptr<Link> link(new (std::nothrow) Link);
    // Reset by the wait that it ends.
    if (link == nullptr || !link->news.Create(false, false))
        return;
    WatchSocket(s, link->news, FD_READ | FD_CLOSE);
    // Bytes that came before the watch may not set the event: the next round polls.
    m_lastSweep = 0;
    link->number = m_nextLink++;
    link->kind = kind;
    link->socket = std::move(s);
    link->peer = peer;
    link->opened = GetTickCount64();
    static const char* const kinds[] = { "stream", "relay", "udp", "control" };
    Transcript("link %d open %s %s", link->number, kinds[kind], EndpointText(peer).c_str());
    m_links.push_back(std::move(link));
}

void CRelayServer::CloseLink(Link& link, const char* why)
{
    if (link.closing)
        return;
    link.closing = true;
    m_backlog -= link.pending.size();
    link.pending.clear();
    link.pending.shrink_to_fit();
    link.socket.Close();
    Transcript("link %d closed: %s", link.number, why);
}

CRelayServer::Link* CRelayServer::FindLink(int number)
{
    for (auto& link : m_links) {
        if (link->number == number && !link->closing)
            return link.get();
    }
    return nullptr;
}

void CRelayServer::FlushLink(Link& link)
{
    while (!link.pending.empty() && !link.closing) {
        int n = send(link.socket, link.pending.data(), static_cast<int>(std::min<size_t>(link.pending.size(), 1 << 20)), 0);
        if (n == SOCKET_ERROR) {
            if (WSAGetLastError() != WSAEWOULDBLOCK) {
                CloseLink(link, "send failed");
            } else if (!link.watchingWrite) {
                // Room to write is news only while bytes wait: Wine reports
                // it after every send, which would wake each round twice.
                link.watchingWrite = true;
                WatchSocket(link.socket, link.news, FD_READ | FD_WRITE | FD_CLOSE);
                // News from before the new watch may not set the event.
                m_lastSweep = 0;
            }
            return;
        }
        link.pending.erase(0, static_cast<size_t>(n));
        m_backlog -= static_cast<size_t>(n);
    }
    if (link.watchingWrite && !link.closing) {
        link.watchingWrite = false;
        WatchSocket(link.socket, link.news, FD_READ | FD_CLOSE);
        m_lastSweep = 0;
    }
}

// Writes what the round's media left queued: one send per receiver for all
// the packets of a wake-up.
void CRelayServer::FlushQueued()
{
    for (auto& link : m_links) {
        if (!link->closing && !link->pending.empty())
            FlushLink(*link);
    }
}

void CRelayServer::SendTo(Link& link, const unsigned char* packet, size_t length, bool now)
{
    if (link.closing)
        return;
    if (link.kind == UdpLink) {
        sendto(m_udp, reinterpret_cast<const char*>(packet), static_cast<int>(length), 0,
               reinterpret_cast<const sockaddr*>(&link.peer), sizeof(link.peer));
        return;
    }
    if (link.pending.size() + length > kMaxPending) {
        CloseLink(link, "does not read its stream");
        return;
    }
    if (!MakeRoom(link, length))
        return;
    link.pending.append(reinterpret_cast<const char*>(packet), length);
    m_backlog += length;
    if (now)
        FlushLink(link);
}

// Disconnects the receivers with the longest queues until length more bytes
// fit under the backlog limit; false when link itself was one of them.
bool CRelayServer::MakeRoom(Link& link, size_t length)
{
    while (m_backlog + length > m_settings.backlogLimit) {
        Link* slowest = &link;
        for (auto& other : m_links) {
            if (!other->closing && other->pending.size() > slowest->pending.size())
                slowest = other.get();
        }
        Transcript("backlog of %u bytes over the limit of %u: link %d, with %u bytes queued, is dropped",
                   static_cast<unsigned>(m_backlog + length), static_cast<unsigned>(m_settings.backlogLimit),
                   slowest->number, static_cast<unsigned>(slowest->pending.size()));
        CloseLink(*slowest, "the slowest receiver over the backlog limit");
        if (slowest == &link)
            return false;
    }
    return true;
}

// A full read means more is waiting: it is read in the same turn (a few
// times at most, so that one busy sender cannot hold the others up), which
// saves a poll per block while a stream is busy.
void CRelayServer::ReadLink(Link& link)
{
    const int kReadsPerTurn = 8;
    char buffer[RUD_MAX_PAYLOAD];
    for (int reads = 0; reads < kReadsPerTurn && !link.closing; ++reads) {
        int n = recv(link.socket, buffer, sizeof(buffer), 0);
        if (n == 0) {
            CloseLink(link, "closed by the peer");
            return;
        }
        if (n == SOCKET_ERROR) {
            if (WSAGetLastError() != WSAEWOULDBLOCK)
                CloseLink(link, "receive failed");
            return;
        }
        if (link.kind == ControlLink) {
            ReadControl(link, buffer, n);
        } else {
            if (link.framer == nullptr)
                link.framer.reset(new CPacketVerifier);
            if (!link.framer->Append(buffer, static_cast<size_t>(n))) {
                CloseLink(link, "broken stream: framer overflow");
                return;
            }
            const unsigned char* packet;
            size_t length;
            CPacketVerifier::Result result = CPacketVerifier::NoPacket;
            while (!link.closing && (result = link.framer->NextPacket(packet, length)) == CPacketVerifier::Packet)
                HandlePacket(link, packet, length);
            if (!link.closing && result == CPacketVerifier::Broken) {
                CloseLink(link, "broken stream: payload length over 38400");
                return;
            }
        }
        if (n < static_cast<int>(sizeof(buffer)))
            return;
    }
}

void CRelayServer::ReadControl(Link& link, const char* data, int length)
{
    bool fits = TakeControlLines(link.controlLine, data, static_cast<size_t>(length), 4 * RUD_MAX_PACKET,
                                 [&](const std::string& line) {
                                     std::string answer = Execute(line) + "\n";
                                     SendTo(link, reinterpret_cast<const unsigned char*>(answer.data()), answer.size());
                                 });
    if (!fits)
        CloseLink(link, "control line too long");
}

void CRelayServer::ReadUdp()
{
    std::vector<unsigned char> buffer(65536);
    for (;;) {
        sockaddr_in from = {};
        int fromLength = sizeof(from);
        int n = recvfrom(m_udp, reinterpret_cast<char*>(buffer.data()), static_cast<int>(buffer.size()), 0,
                         reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (n == SOCKET_ERROR) {
            // Would-block ends the batch; a port-unreachable report from an
            // earlier send (WSAECONNRESET) or an oversized datagram is not
            // the socket's end.
            int error = WSAGetLastError();
            if (error == WSAEWOULDBLOCK)
                return;
            Transcript("udp receive error %d ignored", error);
            continue;
        }
        Link* link = nullptr;
        for (auto& candidate : m_links) {
            if (candidate->kind == UdpLink && !candidate->closing
                && SameEndpoint(candidate->peer, ntohl(from.sin_addr.s_addr), ntohs(from.sin_port))) {
                link = candidate.get();
                break;
            }
        }
        RelayPacketInfo info;
        if (!ReadRelayDatagram(buffer.data(), static_cast<size_t>(n), info)) {
            Transcript("udp %s: datagram of %d bytes is no relay packet, dropped", EndpointText(from).c_str(), n);
            continue;
        }
        if (link == nullptr) {
            // Only a NAT information request makes an endpoint known.
            if (info.type != dfUPROXY_CMD_NAT_INFO || info.direction != RUD_DIRECTION_CLIENT) {
                Transcript("udp %s: type %d from an unknown endpoint, dropped", EndpointText(from).c_str(), info.type);
                continue;
            }
            // A link costs its few fields only: datagrams need no framer.
            try {
                std::unique_ptr<Link> added(new Link);
                added->number = m_nextLink++;
                added->kind = UdpLink;
                added->peer = from;
                added->heard = GetTickCount64();
                link = added.get();
                m_links.push_back(std::move(added));
            } catch (const std::bad_alloc&) {
                Transcript("udp %s: out of memory, login dropped", EndpointText(from).c_str());
                continue;
            }
            Transcript("link %d open udp %s", link->number, EndpointText(from).c_str());
        }
        try {
            HandlePacket(*link, buffer.data(), static_cast<size_t>(n));
        } catch (const std::bad_alloc&) {
            Transcript("link %d: out of memory, packet dropped", link->number);
        }
    }
}

void CRelayServer::TranscriptPacket(const Link& link, const char* direction, const RelayPacketInfo& info)
{
    // Decoding costs more than forwarding: none without a transcript.
    if (m_settings.transcriptPath.empty())
        return;
    std::string decoded;
    int channel = RudChannelOfType(info.type);
    const unsigned char* media = info.payload;
    size_t mediaLength = info.payloadLength;
    if (RudIsFanOutType(info.type) && strcmp(direction, "in") == 0) {
        RelayFanOut fanOut;
        if (ReadFanOutPayload(info.payload, info.payloadLength, fanOut)) {
            decoded = " targets " + std::to_string(fanOut.targets.size());
            media = fanOut.media;
            mediaLength = fanOut.mediaLength;
        }
    }
    if (channel == dfUPROXY_CH_CHAT && mediaLength >= 200)
        decoded += " chat \"" + ChatText(media, mediaLength) + "\"";
    else if (channel == dfUPROXY_CH_VOICE && mediaLength >= 8)
        decoded += " voice seq " + std::to_string(media[0] | media[1] << 8 | media[2] << 16 | uint32_t(media[3]) << 24)
                   + " length " + std::to_string(media[6] | media[7] << 8);
    else if (channel == dfUPROXY_CH_VIDEO && mediaLength >= 68)
        decoded += " video chunk " + std::to_string(media[65]) + "/" + std::to_string(media[64]) + " length "
                   + std::to_string(media[66] | media[67] << 8);
    else if (channel == dfUPROXY_CH_DRAW && mediaLength >= 8)
        decoded += " draw type " + std::to_string(int16_t(media[0] | media[1] << 8)) + " pane "
                   + std::to_string(int16_t(media[2] | media[3] << 8)) + " length "
                   + std::to_string(int32_t(media[4] | media[5] << 8 | media[6] << 16 | uint32_t(media[7]) << 24));
    Transcript("link %d %s type %d dir %d conf %u sender %s len %u%s", link.number, direction, info.type,
               info.direction, info.conferenceId, Printable(info.senderId).c_str(),
               static_cast<unsigned>(info.payloadLength), decoded.c_str());
}

void CRelayServer::HandlePacket(Link& link, const unsigned char* packet, size_t length)
{
    RelayPacketInfo info;
    if (!ReadRelayPacket(packet, length, info))
        return;
    TranscriptPacket(link, "in", info);
    if (!link.bound) {
        link.bound = true;
        link.loggedIn = true;
        link.id = info.senderId;
        Transcript("link %d bound to %s", link.number, Printable(link.id).c_str());
    } else if (info.senderId != link.id) {
        Transcript("link %d drop: claims %s, bound to %s", link.number, Printable(info.senderId).c_str(),
                   Printable(link.id).c_str());
        return;
    }
    // Only its own client keeps an endpoint known.
    if (link.kind == UdpLink)
        link.heard = GetTickCount64();
    if (link.kind == RelayLink) {
        HandleRelayPacket(link, info, packet, length);
        return;
    }
    bool request = info.direction == RUD_DIRECTION_CLIENT;
    switch (info.type) {
    case dfUPROXY_CMD_NAT_INFO:
    case dfUPROXY_CMD_CONF_JOIN:
    case dfUPROXY_CMD_CONF_EXIT:
        if (!request)
            break;
        if (info.type == dfUPROXY_CMD_CONF_JOIN) {
            link.joined = true;
            link.room = info.conferenceId;
        } else if (info.type == dfUPROXY_CMD_CONF_EXIT) {
            link.joined = false;
        }
        HandleRelayPacket(link, info, packet, length);   // the answer is the same on every path
        return;
    case dfUPROXY_CMD_LOGOUT:
        link.joined = false;
        link.bound = false;
        link.id.clear();
        if (link.kind == UdpLink)
            link.closing = true;   // the endpoint is unknown again until its next NAT request
        Transcript("link %d logged out", link.number);
        return;
    case dfUPROXY_CMD_ALIVE:
        return;
    default:
        break;
    }
    if (RudIsDirectMediaType(info.type)) {
        Forward(link, packet, length, link.kind);
        return;
    }
    if (RudIsFanOutType(info.type)) {
        FanOut(link, info);
        return;
    }
    Transcript("link %d drop: type %d", link.number, info.type);
}

void CRelayServer::HandleRelayPacket(Link& link, const RelayPacketInfo& info, const unsigned char* packet,
                                     size_t length)
{
    std::vector<unsigned char> payload;
    switch (info.type) {
    case dfUPROXY_CMD_NAT_INFO: {
        if (info.direction != RUD_DIRECTION_CLIENT || m_natMode == "none")
            return;
        std::string address = FormatDottedIPv4(ntohl(link.peer.sin_addr.s_addr));
        if (m_natMode == "longaddress")
            address = std::string(60, '1');
        BuildNatAnswerPayload(address.c_str(), ntohs(link.peer.sin_port), payload);
        if (m_natMode == "onefield")
            payload.resize(address.size() + 1);
        Answer(link, info.type, info.conferenceId, payload, false);
        return;
    }
    case dfUPROXY_CMD_CONF_JOIN:
    case dfUPROXY_CMD_CONF_EXIT:
        if (info.direction != RUD_DIRECTION_CLIENT)
            return;
        if (link.kind == RelayLink) {
            link.joined = info.type == dfUPROXY_CMD_CONF_JOIN;
            link.room = info.conferenceId;
        }
        Answer(link, info.type, info.conferenceId, payload, true);
        return;
    case dfUPROXY_CMD_LOGOUT:
        link.joined = false;
        link.bound = false;
        link.id.clear();
        return;
    case 14:
    case 15:
        Forward(link, packet, length, RelayLink);
        return;
    case 43:
    case 44: {
        // The relay has no targets: the room's relay members get the bare media.
        RelayFanOut fanOut;
        std::vector<unsigned char> bare;
        if (!ReadFanOutPayload(info.payload, info.payloadLength, fanOut)
            || !BuildRelayPacket(info.type, info.direction, info.conferenceId, link.id.c_str(), fanOut.media,
                                 fanOut.mediaLength, bare)) {
            Transcript("link %d drop: bad fan-out payload", link.number);
            return;
        }
        Forward(link, bare.data(), bare.size(), RelayLink);
        return;
    }
    default:
        Transcript("link %d drop: type %d on the relay", link.number, info.type);
        return;
    }
}

void CRelayServer::Answer(Link& link, int type, uint32_t conference, const std::vector<unsigned char>& payload,
                          bool late)
{
    std::vector<unsigned char> answer;
    BuildRelayPacket(type, RUD_DIRECTION_ANSWER, conference, "", payload.data(), payload.size(), answer);
    if (late && m_answerDelay > 0) {
        DelayedSend delayed = { GetTickCount64() + m_answerDelay, link.number, answer };
        m_delayed.push_back(delayed);
        return;
    }
    RelayPacketInfo info;
    ReadRelayPacket(answer.data(), answer.size(), info);
    TranscriptPacket(link, "out", info);
    SendTo(link, answer.data(), answer.size());
}

void CRelayServer::RunDelayedSends()
{
    ULONGLONG now = GetTickCount64();
    while (!m_delayed.empty() && m_delayed.front().due <= now) {
        DelayedSend delayed = m_delayed.front();
        m_delayed.pop_front();
        Link* link = FindLink(delayed.linkNumber);
        if (link == nullptr)
            continue;
        RelayPacketInfo info;
        ReadRelayPacket(delayed.packet.data(), delayed.packet.size(), info);
        TranscriptPacket(*link, "out", info);
        SendTo(*link, delayed.packet.data(), delayed.packet.size());
    }
}

void CRelayServer::Forward(Link& from, const unsigned char* packet, size_t length, Kind audience)
{
    if (!from.joined) {
        Transcript("link %d drop: media outside a room", from.number);
        return;
    }
    if (m_dropEvery > 0 && ++from.mediaCount % m_dropEvery == 0) {
        Transcript("link %d drop: every %u-th media packet", from.number, m_dropEvery);
        return;
    }
    // Stream and UDP members hear each other; relay members only each other.
    bool relay = audience == RelayLink;
    RelayPacketInfo info;
    ReadRelayPacket(packet, length, info);
    for (auto& link : m_links) {
        Link& to = *link;
        if (&to == &from || to.closing || !to.joined || to.room != from.room || to.kind == ControlLink
            || (to.kind == RelayLink) != relay)
            continue;
        TranscriptPacket(to, "out", info);
        SendTo(to, packet, length, false);
    }
}

void CRelayServer::FanOut(Link& from, const RelayPacketInfo& info)
{
    RelayFanOut fanOut;
    if (!ReadFanOutPayload(info.payload, info.payloadLength, fanOut)) {
        Transcript("link %d drop: bad fan-out payload", from.number);
        return;
    }
    std::vector<unsigned char> packet;
    if (!BuildRelayPacket(info.type, info.direction, info.conferenceId, from.id.c_str(), fanOut.media,
                          fanOut.mediaLength, packet))
        return;
    RelayPacketInfo out;
    ReadRelayPacket(packet.data(), packet.size(), out);
    for (const RelayFanOutTarget& target : fanOut.targets) {
        // Targets are other clients of this server only: the server is no
        // reflector that sends to any address a client names.
        Link* to = nullptr;
        for (auto& link : m_links) {
            if ((link->kind == StreamLink || link->kind == UdpLink) && !link->closing && link->bound
                && link.get() != &from && SameEndpoint(link->peer, target.address, target.port)) {
                to = link.get();
                break;
            }
        }
        if (to == nullptr) {
            Transcript("link %d fan-out target %s:%u is no client, dropped", from.number,
                       FormatDottedIPv4(target.address).c_str(), target.port);
            continue;
        }
        TranscriptPacket(*to, "out", out);
        SendTo(*to, packet.data(), packet.size(), false);
    }
}
