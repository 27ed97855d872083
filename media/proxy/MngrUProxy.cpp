/*
 * Carries relay packets between the program and the relay server over a UDT stream, a UDP engine
 * or a TCP relay. Outgoing packets get a header and are routed by type and socket type. Incoming
 * bytes of the two stream links are first cut into packets by a framer, and every path then meets
 * in HandlePacket. There, under the class lock, a packet sets a wait event or goes to the owner's
 * table; answers and callbacks follow once the lock is released. Begin must come first, because it
 * sets the owner that the source check and the dispatch need, and a waiter must reset its event
 * before sending the request.
 */
#include "media/proxy/MngrUProxy.h"

#include <ws2tcpip.h>
#include <string.h>

#include <vector>

#include "foundation/LoggerBinding.h"
#include "interfaces/ruvotrelay.h"
#include "interfaces/ruvousm.h"
#include "media/proxy/MngrProxy.h"
#include "media/proxy/ProxySettings.h"

MULTITHREAD_SYNC_LOCK(CMngrUProxy);

namespace {

// Source of every packet that came over a stream.
const char StreamSource[] = "127.0.0.1";
// HandlePacket compares the source only on the UDP path, so this pair does not decide whether a
// stream packet is accepted.
const unsigned short StreamSourcePort = 7085;
// In milliseconds: SendRaw can block its caller for up to 15 seconds.
const DWORD RelayAnswerWait = 15000;

// Types that go to the owner's table. A packet of type 45, for instance, passes through
// HandlePacket without a dispatch.
bool IsDispatchedType(int type)
{
    return (type >= 2 && type <= 5) || (type >= 11 && type <= 18) || (type >= 40 && type <= 44) || type == 46 ||
           type == 48;
}

}  // namespace

CMngrUProxy::CMngrUProxy()
    : m_owner(nullptr), m_stream(0), m_receiverId(0), m_closing(0)
{
}

CMngrUProxy::~CMngrUProxy()
{
    // The receiver thread works on this object's members, so it is ended before they are
    // destroyed.
    End(true);
}

void CMngrUProxy::Begin(CMngrProxy* owner, unsigned port)
{
    m_owner = owner;
    LogWriteln(0, L"CMngrUProxy::Begin => g_nServerSocketType : %d", int(g_settings.socketType));
    // With any other socket type m_udp stays null, which is why its users test it first.
    if (g_settings.socketType == 1) {
        m_udp.reset(new CIocpServer(this));
        m_udp->SetUseSendQueue(g_settings.useSendQueue != 0);
        m_udp->Begin(static_cast<unsigned short>(port & 0xFFFF));
    }
}

void CMngrUProxy::SetUseSendQueue(bool on)
{
    if (m_udp)
        m_udp->SetUseSendQueue(on);
}

bool CMngrUProxy::HasStream()
{
    return CurrentStream() != 0;
}

int CMngrUProxy::Connect(const std::string& server, unsigned port)
{
    if (g_settings.useTcpRelay) {
        unsigned relayPort = g_settings.tcpRelayPort;
        // A partial packet or the broken mark of an earlier connection would spoil the new one.
        // The reset comes before the connect because the callback appends to this framer.
        m_relayFramer.Reset();
        if (!RuvoTRelay_ConnectTo(server.c_str(), relayPort, OnTRelatPacket))
            return 0;
    }
    if (g_settings.socketType != 0)
        return 1;
    // A repeated login keeps the stream that is already open.
    if (CurrentStream() != 0)
        return 1;

    // A receiver left over from a broken stream has ended or is ending; a
    // login from its own slot-7 callback must not wait for itself.
    EndReceiver();
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(u_short(port & 0xFFFF));
    // Takes a dotted IPv4 address only; a host name fails here, before any socket exists.
    if (InetPtonA(AF_INET, server.c_str(), &address.sin_addr) != 1)
        return 0;
    UDT::UDTSOCKET stream = UDT::socket(AF_INET, SOCK_STREAM, 0);
    // 0 is refused too, because m_stream uses 0 for "no stream".
    if (stream == UDT::ERROR || stream == 0)
        return 0;
    // Has to be set before the connect: UDT refuses to change the segment size of an open socket.
    int segment = 1472;
    UDT::setsockopt(stream, 0, UDT::UDT_MSS, &segment, sizeof(segment));
    if (UDT::connect(stream, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == UDT::ERROR) {
        UDT::close(stream);
        return 0;
    }
    // No receiver runs at this point, so its framer can be reset from this thread. Clearing
    // m_closing lets a later break be reported again.
    m_streamFramer.Reset();
    InterlockedExchange(&m_closing, 0);
    {
        // Stored before the thread starts, because RunReceiver reads the stream once, at its
        // beginning.
        CCriticalSectionLock lock(m_streamLock);
        m_stream = stream;
    }
    m_receiver.Attach(CreateThread(nullptr, 0, ThreadReceiver, this, 0, &m_receiverId));
    if (!m_receiver.IsValid()) {
        CloseStream();
        return 0;
    }
    LogWriteln(0, L"UDT 수신 스레드 구동");
    return 1;
}

DWORD WINAPI CMngrUProxy::ThreadReceiver(void* parameter)
{
    static_cast<CMngrUProxy*>(parameter)->RunReceiver();
    return 0;
}

void CMngrUProxy::RunReceiver()
{
    LogWriteln(0, L"ThreadReceiver start");
    // The loop stays with this one stream. When CloseStream closes it, the receive fails and the
    // thread ends, even if a new stream has been opened since.
    int stream = CurrentStream();
    std::vector<char> piece(RUD_MAX_PAYLOAD);
    for (;;) {
        int received = UDT::recv(stream, piece.data(), int(piece.size()), 0);
        if (received == UDT::ERROR || received <= 0) {
            // End sets the flag before it closes, so a wanted close is not reported as a break.
            if (!m_closing)
                StreamBroken(L"the stream to the relay server ended");
            break;
        }
        if (!m_streamFramer.Append(piece.data(), size_t(received))) {
            StreamBroken(L"more data than a packet can hold");
            break;
        }
        const unsigned char* packet = nullptr;
        size_t length = 0;
        CPacketVerifier::Result result;
        // One piece may hold several packets and the start of another. Each packet points into the
        // framer's buffer and must be handled before the next Append; an incomplete rest waits
        // there for more bytes.
        while ((result = m_streamFramer.NextPacket(packet, length)) == CPacketVerifier::Packet)
            HandlePacket(packet, length, StreamSource, StreamSourcePort, FromStream);
        if (result == CPacketVerifier::Broken) {
            StreamBroken(L"a packet header announced more than 38400 bytes");
            break;
        }
    }
    LogWriteln(0, L"ThreadReceiver killed");
}

void CMngrUProxy::StreamBroken(const wchar_t* why)
{
    // Framing cannot be found again mid-stream: bytes after a bad header
    // would reach the callbacks as media. Close, so a login connects anew.
    LogWriteln(0, L"Relay stream broken: %s", why);
    CloseStream();
    // The stream is already closed here, so the callback may log in again at once. Sender and
    // payload are null although the length is 1: a callback in this slot must not read the
    // payload.
    CReceiveCallbacks::Deliver(dfUPROXY_CB_STREAM_BROKEN, nullptr, nullptr, 1);
}

void CMngrUProxy::CloseStream()
{
    int stream = 0;
    {
        // Taking the value and clearing it in one step means that of two threads closing at once
        // only one gets the socket, so it is closed once.
        CCriticalSectionLock lock(m_streamLock);
        stream = m_stream;
        m_stream = 0;
    }
    // Closing wakes a receive and a send blocked on the stream.
    if (stream)
        UDT::close(stream);
}

int CMngrUProxy::CurrentStream()
{
    CCriticalSectionLock lock(m_streamLock);
    return m_stream;
}

void CMngrUProxy::EndReceiver()
{
    if (!m_receiver.IsValid())
        return;
    // A thread waiting for its own end would hang. Closing the handle afterwards does not stop a
    // thread that is still running.
    if (GetCurrentThreadId() != m_receiverId)
        m_receiver.Wait();
    m_receiver.Close();
}

void CMngrUProxy::End(bool all)
{
    // The flag must precede the close, which wakes the receiver: in the other order it could find
    // the flag clear and report a break.
    InterlockedExchange(&m_closing, 1);
    CloseStream();
    EndReceiver();
    if (all) {
        if (g_settings.useTcpRelay)
            RuvoTRelay_Disconnect();
        if (m_udp)
            m_udp->End();
    }
}

int CMngrUProxy::SendCommand(int type, const void* payload, int length, const std::string& address, unsigned port,
                             unsigned long conferenceId)
{
    // A null payload is accepted only with length 0, as for a bare acknowledgement.
    if (length < 0 || length > RUD_MAX_PAYLOAD || (length > 0 && !payload))
        return 0;
    // Each send builds its packet in a buffer of its own: voice, video and
    // UI threads send at once.
    std::vector<unsigned char> packet;
    std::string self = g_settings.SelfId();
    if (!BuildRelayPacket(type, RUD_DIRECTION_CLIENT, uint32_t(conferenceId), self.c_str(), payload,
                          size_t(length), packet))
        return 0;
    int result = SendRaw(packet.data(), int(packet.size()), address, port);
    ReportNetworkStatus(0, type, length);
    return result;
}

int CMngrUProxy::SendRaw(const unsigned char* packet, int length, const std::string& address, unsigned port)
{
    // The type is the first byte on the wire, so the caller must pass a packet with its header.
    int type = packet[0];
    if (g_settings.useTcpRelay) {
        switch (RudTcpRelayRoute(type)) {
        case RUD_ROUTE_RELAY_THEN_NORMAL:
            // Reset before sending, or an answer arriving quickly would be wiped out. The caller
            // must not hold the class lock, since HandlePacket needs it to set this event, and
            // must not be the relay's reader thread, which delivers the answer. Without an answer
            // the packet does not go out on the normal link.
            ResetWait(WaitRelay);
            RuvoTRelay_SendPacket(reinterpret_cast<const char*>(packet), length);
            if (!Wait(WaitRelay, RelayAnswerWait))
                return 0;
            break;
        case RUD_ROUTE_RELAY_AND_NORMAL:
            RuvoTRelay_SendPacket(reinterpret_cast<const char*>(packet), length);
            break;
        // Types 14, 15, 43 and 44 end here; the normal link does not get them.
        case RUD_ROUTE_RELAY_ONLY:
            RuvoTRelay_SendPacket(reinterpret_cast<const char*>(packet), length);
            return 1;
        default:
            break;
        }
    }
    if (g_settings.socketType == 0) {
        // CloseStream does not take this lock, so it can still close the stream under a blocked
        // send.
        CCriticalSectionLock sending(m_sendLock);
        int stream = CurrentStream();
        int sent = stream ? UDT::send(stream, reinterpret_cast<const char*>(packet), length, 0) : UDT::ERROR;
        return sent == UDT::ERROR ? 0 : 1;
    }
    if (!m_udp)
        return 0;
    return m_udp->SendTo(reinterpret_cast<const char*>(packet), length, address.c_str(), port);
}

void CMngrUProxy::OnReceive(const char* packet, int length, const char* address, unsigned short port)
{
    HandlePacket(reinterpret_cast<const unsigned char*>(packet), size_t(length), address, port, FromUdp);
}

// Compares addresses as text, so both must be written alike. Until a login has stored the server
// address, the address of the login under way counts. The caller holds the class lock, which
// guards m_loginAddress.
bool CMngrUProxy::IsFromServer(const char* address, unsigned short port)
{
    std::string server = g_settings.ServerAddress();
    if (server.empty())
        server = m_loginAddress;
    return m_owner && !server.empty() && server == address && port == (m_owner->m_serverPort & 0xFFFF);
}

void CMngrUProxy::HandlePacket(const unsigned char* packet, size_t length, const char* address,
                               unsigned short port, Path path)
{
    RelayPacketInfo info;
    bool ok = path == FromUdp ? ReadRelayDatagram(packet, length, info) : ReadRelayPacket(packet, length, info);
    if (!ok)
        return;
    DispatchResult dispatch;
    {
        CSyncGuard guard;
        // Anyone can send a datagram: take only the server's and the listed
        // participants' (the server binds one identity per connection).
        if (path == FromUdp && !IsFromServer(address, port) &&
            !(m_owner && m_owner->m_client.IsParticipantEndpoint(address, port)))
            return;
        if (path == FromTcpRelay) {
            // An answer over the TCP relay only releases SendRaw, which then sends the same
            // command on the normal link. It returns before the branches below, so it does not end
            // a WaitNat, WaitJoin or WaitExit.
            if (RudIsRelayAnswer(info)) {
                m_events[WaitRelay].Set();
                return;
            }
            if (!RudIsTcpRelayMedia(info.type))
                return;
        }
        if (info.type == dfUPROXY_CMD_NAT_INFO && info.direction == RUD_DIRECTION_ANSWER) {
            RelayNatAnswer answer;
            // Read into a local first, so a malformed answer leaves the last good one in place.
            // The answer is stored before the event is set, so a woken waiter finds it.
            if (ReadNatAnswer(info.payload, info.payloadLength, answer)) {
                m_nat = answer;
                m_events[WaitNat].Set();
            }
        } else if (info.type == dfUPROXY_CMD_CONF_JOIN && info.direction == RUD_DIRECTION_ANSWER) {
            m_events[WaitJoin].Set();
        } else if (info.type == dfUPROXY_CMD_CONF_EXIT && info.direction == RUD_DIRECTION_ANSWER) {
            m_events[WaitExit].Set();
        } else if (IsDispatchedType(info.type) && m_owner) {
            m_owner->DispatchPacket(info, address, port, dispatch);
        }
    }
    // Outside the receive lock: a callback may post to a thread that is
    // waiting for that lock.
    if (dispatch.answer.send)
        SendCommand(dfUPROXY_CMD_MPKT_RQST_CONNECT_ACK, nullptr, 0, dispatch.answer.address,
                    unsigned(dispatch.answer.port), g_settings.conferenceId);
    // The payload points into the receive buffer, so a callback that needs it later has to copy
    // it.
    if (dispatch.channel >= 0)
        CReceiveCallbacks::Deliver(dispatch.channel, info.senderId.c_str(), info.payload,
                                   static_cast<unsigned short>(info.payloadLength));
    ReportNetworkStatus(1, info.type, int(length) - RUD_HEADER_SIZE);
}

int __stdcall CMngrUProxy::OnTRelatPacket(const char* data, int length)
{
    LogWriteln(0, L"========================> OnTRelatPacket 데이터 수신 Size = %d", length);
    if (!data) {
        LogWriteln(0, L"========================> RuvoTRelay 소켓이 종료되었다");
        return 1;
    }
    // The relay passes no context to its callback, so the core is found through the global proxy.
    CMngrProxy* proxy = g_pProxy;
    if (!proxy || length <= 0)
        return 1;
    CMngrUProxy& core = proxy->m_core;
    if (!core.m_relayFramer.Append(data, size_t(length))) {
        LogWriteln(0, L"Relay stream broken: more data than a packet can hold");
        RuvoTRelay_Disconnect();
        return 1;
    }
    const unsigned char* packet = nullptr;
    size_t packetLength = 0;
    CPacketVerifier::Result result;
    while ((result = core.m_relayFramer.NextPacket(packet, packetLength)) == CPacketVerifier::Packet)
        core.HandlePacket(packet, packetLength, StreamSource, StreamSourcePort, FromTcpRelay);
    if (result == CPacketVerifier::Broken) {
        LogWriteln(0, L"Relay stream broken: a packet header announced more than 38400 bytes");
        RuvoTRelay_Disconnect();
    }
    return 1;
}

// The event stays set until this call, so it belongs before the request whose answer is awaited.
void CMngrUProxy::ResetWait(WaitEvent which)
{
    m_events[which].Reset();
}

bool CMngrUProxy::Wait(WaitEvent which, DWORD milliseconds)
{
    return m_events[which].Wait(milliseconds) == WAIT_OBJECT_0;
}

RelayNatAnswer CMngrUProxy::NatAnswer()
{
    // Copied under the lock, so address and port come from the same answer.
    CSyncGuard guard;
    return m_nat;
}

void CMngrUProxy::SetLoginAddress(const std::string& address)
{
    CSyncGuard guard;
    m_loginAddress = address;
}
