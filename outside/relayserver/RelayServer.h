// The relay server stand-in: the server end of RuvoProxy's relay packets.
//
// One thread serves three endpoints, all speaking relay packets:
// - the stream (TCP, the product file's SERVER host : FTP port), packets back
//   to back;
// - UDP on the same port number, one packet per datagram;
// - the TCP relay (7085 unless told otherwise).
// It answers NAT information, join, exit and logout, forwards direct media to
// the other members of the sender's current room and passes fan-out packets
// on to their targets. Each connection (each UDP endpoint) is bound to the
// sender identifier of its first packet: later packets claiming another are
// dropped, so nobody can speak in another participant's name.
//
// Hostile or broken clients cost bounded memory and end no one else's
// service: sockets are polled without a fixed set; a connection that has not
// logged in (sent its first packet) within the login time is closed; a UDP
// endpoint becomes known only by its NAT request (the relay login) and is
// forgotten when it has not been heard for the UDP idle time (clients send a
// keep-alive every 15 s), so a crashed client's endpoint is free again for
// the next user; only stream connections get a framer; the bytes queued for
// all receivers together stay under the backlog limit, past which the
// receiver with the longest queue is disconnected; a failed allocation
// closes the one connection it served.
//
// A control port (off unless asked for) takes test commands, one per line:
//   nat normal|none|onefield|longaddress   how type 1 is answered
//   delay <ms>                             join and exit answers come late
//   drop <n>                               every n-th media packet is lost (0: none)
//   inject <id> <hex>                      raw bytes to every link bound to id
//   close <id>                             closes the streams bound to id
//   stats                                  "links <n> udp <n> framers <n> backlog <bytes>"
// Each command is answered "ok" or "error <why>".
#pragma once

#include <winsock2.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "classlib/Sync.h"
#include "media/proxy/RelayPacket.h"
#include "outside/include/standin_server.h"

struct RelayServerSettings
{
    std::string address = "127.0.0.1";   // address of every endpoint
    unsigned short port = 0;             // stream and UDP; 0: a free port
    int relayPort = 7085;                // TCP relay; 0: a free port; -1: none
    int controlPort = -1;                // control commands; 0: a free port; -1: none
    bool udp = true;
    std::wstring transcriptPath;         // empty: no transcript
    unsigned loginTimeoutMs = 30000;     // a stream connection's first packet is due within this
    unsigned udpIdleMs = 60000;          // a UDP endpoint not heard for this long is forgotten
    size_t backlogLimit = 64u << 20;     // bytes queued for all stream receivers together
};

class CRelayServer : public CStandInServer
{
public:
    CRelayServer();
    ~CRelayServer();

    // Opens the endpoints and starts serving. False (with a transcript line)
    // when an endpoint cannot be opened.
    bool Start(const RelayServerSettings& settings);
    // Stops serving and closes every connection.
    void Stop();

    unsigned short GetPort() const { return m_port; }
    unsigned short GetRelayPort() const { return m_relayPort; }
    unsigned short GetControlPort() const { return m_controlPort; }

private:
    enum Kind { StreamLink, RelayLink, UdpLink, ControlLink };

    struct Link
    {
        int number = 0;
        Kind kind = StreamLink;
        CSocket socket;                   // none for UDP links
        sockaddr_in peer = {};            // TCP peer, or the UDP endpoint
        bool bound = false;               // id holds the identity of this link
        bool loggedIn = false;            // a first packet came (a logout does not undo it)
        std::string id;
        bool joined = false;
        uint32_t room = 0;
        unsigned mediaCount = 0;
        bool closing = false;
        std::string pending;              // bytes not yet written
        CEvent news;                      // set by the socket when it has news, reset by the wait (links with a socket)
        bool watchingWrite = false;       // news also when the socket can take bytes again
        std::string controlLine;          // control links: text of the current line
        std::unique_ptr<CPacketVerifier> framer;   // stream and relay links, from their first bytes
        ULONGLONG opened = 0;             // tick of the accept
        ULONGLONG heard = 0;              // UDP links: tick of the last packet taken
    };

    struct DelayedSend
    {
        ULONGLONG due;
        int linkNumber;
        std::vector<unsigned char> packet;
    };

    void Serve();
    // The socket sets event when one of events happens.
    void WatchSocket(SOCKET s, HANDLE event, long events);
    // Waits for a link's news and serves that link; the poll time-out of a
    // sweep over every socket instead (-1: none).
    int ServeSignalledLink();
    // Polls every socket (waiting up to timeoutMs) and serves those with news.
    void Sweep(int timeoutMs);
    // A listener whose connections wake the serving thread, as
    // OpenOptionalListener opens it.
    bool OpenWatchedListener(CSocket& s, int wanted, unsigned short& port, const char* what);
    void Accept(SOCKET listener, Kind kind);
    void ServeLink(Link& link, short events);
    void ExpireLinks();
    bool MakeRoom(Link& link, size_t length);
    void ReadLink(Link& link);
    void ReadUdp();
    void ReadControl(Link& link, const char* data, int length);
    void FlushLink(Link& link);
    void HandlePacket(Link& link, const unsigned char* packet, size_t length);
    void HandleRelayPacket(Link& link, const RelayPacketInfo& info, const unsigned char* packet, size_t length);
    void Forward(Link& from, const unsigned char* packet, size_t length, Kind audience);
    void FanOut(Link& from, const RelayPacketInfo& info);
    void Answer(Link& link, int type, uint32_t conference, const std::vector<unsigned char>& payload, bool late);
    // Queues packet for link; now: written at once, else by FlushQueued at
    // the end of the serving round.
    void SendTo(Link& link, const unsigned char* packet, size_t length, bool now = true);
    void FlushQueued();
    void CloseLink(Link& link, const char* why);
    Link* FindLink(int number);
    std::string Execute(const std::string& line);
    void RunDelayedSends();
    void TranscriptPacket(const Link& link, const char* direction, const RelayPacketInfo& info);

    RelayServerSettings m_settings;
    unsigned short m_port = 0;
    unsigned short m_relayPort = 0;
    unsigned short m_controlPort = 0;
    CSocket m_streamListener;
    CSocket m_relayListener;
    CSocket m_controlListener;
    CSocket m_udp;
    // Set by the endpoints (listeners and UDP) when they have news; each
    // link with a socket has an event of its own.
    CManualResetEvent m_wake;

    // Serving thread only.
    std::vector<std::unique_ptr<Link>> m_links;
    std::deque<DelayedSend> m_delayed;
    int m_nextLink = 1;
    size_t m_backlog = 0;          // pending bytes of every link
    ULONGLONG m_lastExpiry = 0;
    ULONGLONG m_lastSweep = 0;     // tick of the last poll over every socket
    size_t m_turn = 0;             // which link is first in line for the next wait
    std::vector<WSAPOLLFD> m_polled;
    std::vector<Link*> m_polledLinks;   // the link of each entry past the endpoints
    std::vector<HANDLE> m_waited;
    std::vector<Link*> m_waitedLinks;   // the link of each event past m_wake
    std::string m_natMode = "normal";
    unsigned m_answerDelay = 0;
    unsigned m_dropEvery = 0;
};
