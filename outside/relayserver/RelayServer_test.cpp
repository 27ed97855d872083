// The relay server against raw stream, UDP and relay clients on loopback.
//
// "Receives nothing" is shown without waiting on a clock: after the packet
// that must not arrive, the client asks the server for its NAT answer, and
// the answer has to be the next packet on its stream.
#include "outside/relayserver/RelayServer.h"

#include <gtest/gtest.h>

#include <psapi.h>
#include <stdio.h>
#include <string.h>

#include <memory>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "classlib/Handle.h"
#include "classlib/Socket.h"
#include "testsupport/TestFolders.h"
#include "testsupport/WaitUntil.h"

namespace {

typedef std::vector<unsigned char> Bytes;

struct Received
{
    int type = 0;
    int direction = 0;
    uint32_t conference = 0;
    std::string sender;
    Bytes payload;
    Bytes raw;       // stream packets only

    void Take(const RelayPacketInfo& info)
    {
        type = info.type;
        direction = info.direction;
        conference = info.conferenceId;
        sender = info.senderId;
        payload.assign(info.payload, info.payload + info.payloadLength);
    }
};

Bytes Text(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

Bytes MakePacket(int type, uint32_t conference, const std::string& sender, const Bytes& payload, int direction = 1)
{
    Bytes packet;
    EXPECT_TRUE(BuildRelayPacket(type, direction, conference, sender.c_str(), payload.data(), payload.size(), packet));
    return packet;
}

sockaddr_in Loopback(unsigned short port)
{
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    return a;
}

unsigned short BoundPort(SOCKET socket)
{
    sockaddr_in a = {};
    int length = sizeof(a);
    getsockname(socket, reinterpret_cast<sockaddr*>(&a), &length);
    return ntohs(a.sin_port);
}

void SetReceiveGuard(SOCKET s)
{
    // Only a guard against a hang: a packet that is due arrives at once.
    DWORD ms = 10000;
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), sizeof(ms));
}

// A client of the stream or of the TCP relay: raw TCP with a framer.
class StreamClient
{
public:
    // receiveBuffer > 0: a client that reads slowly, with a small window.
    StreamClient(unsigned short port, const std::string& id, int receiveBuffer = 0) : m_id(id)
    {
        m_socket.Attach(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
        if (receiveBuffer > 0)
            setsockopt(m_socket, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&receiveBuffer),
                       sizeof(receiveBuffer));
        sockaddr_in a = Loopback(port);
        EXPECT_EQ(0, connect(m_socket, reinterpret_cast<sockaddr*>(&a), sizeof(a)));
        SetReceiveGuard(m_socket);
    }
    void SendRaw(const Bytes& bytes)
    {
        ASSERT_EQ(static_cast<int>(bytes.size()),
                  send(m_socket, reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()), 0));
    }
    void Send(int type, uint32_t conference = 0, const Bytes& payload = Bytes())
    {
        SendRaw(MakePacket(type, conference, m_id, payload));
    }

    // The next packet; false when the stream ended or nothing came.
    bool Receive(Received& out)
    {
        for (;;) {
            const unsigned char* packet;
            size_t length;
            CPacketVerifier::Result result = m_framer.NextPacket(packet, length);
            if (result == CPacketVerifier::Packet) {
                RelayPacketInfo info;
                if (!ReadRelayPacket(packet, length, info))
                    return false;
                out.Take(info);
                out.raw.assign(packet, packet + length);
                return true;
            }
            if (result == CPacketVerifier::Broken)
                return false;
            char buffer[38400];
            int n = recv(m_socket, buffer, sizeof(buffer), 0);
            if (n <= 0 || !m_framer.Append(buffer, static_cast<size_t>(n)))
                return false;
        }
    }

    // Logs in: the NAT answer (address and port as the server sees us).
    RelayNatAnswer Login()
    {
        RelayNatAnswer answer;
        Send(dfUPROXY_CMD_NAT_INFO);
        Received r;
        EXPECT_TRUE(Receive(r));
        EXPECT_EQ(dfUPROXY_CMD_NAT_INFO, r.type);
        EXPECT_EQ(RUD_DIRECTION_ANSWER, r.direction);
        EXPECT_TRUE(ReadNatAnswer(r.payload.data(), r.payload.size(), answer));
        return answer;
    }

    void Join(uint32_t room)
    {
        Send(dfUPROXY_CMD_CONF_JOIN, room);
        ExpectAnswer(dfUPROXY_CMD_CONF_JOIN);
    }

    void Exit()
    {
        Send(dfUPROXY_CMD_CONF_EXIT, 0);
        ExpectAnswer(dfUPROXY_CMD_CONF_EXIT);
    }

    void ExpectAnswer(int type)
    {
        Received r;
        ASSERT_TRUE(Receive(r));
        EXPECT_EQ(type, r.type);
        EXPECT_EQ(RUD_DIRECTION_ANSWER, r.direction);
    }

    // Nothing was queued for us before this point.
    void ExpectNothingPending()
    {
        Send(dfUPROXY_CMD_NAT_INFO);
        Received r;
        ASSERT_TRUE(Receive(r));
        EXPECT_EQ(dfUPROXY_CMD_NAT_INFO, r.type) << "a packet of type " << r.type << " from " << r.sender
                                                  << " came first";
    }

    // The server closed the stream (orderly, or reset when our bytes were
    // still unread); a receive that merely timed out is no end.
    bool StreamEnded()
    {
        char byte;
        int n = recv(m_socket, &byte, 1, 0);
        return n == 0 || (n < 0 && WSAGetLastError() != WSAETIMEDOUT);
    }

    unsigned short LocalPort() const { return BoundPort(m_socket); }

    const std::string m_id;

private:
    CSocket m_socket;
    CPacketVerifier m_framer;
};

class UdpClient
{
public:
    UdpClient(unsigned short serverPort, const std::string& id) : m_id(id), m_server(Loopback(serverPort))
    {
        m_socket.Attach(socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP));
        sockaddr_in a = Loopback(0);
        bind(m_socket, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        SetReceiveGuard(m_socket);
    }
    void Send(int type, uint32_t conference = 0, const Bytes& payload = Bytes(), const std::string& sender = "")
    {
        Bytes packet = MakePacket(type, conference, sender.empty() ? m_id : sender, payload);
        sendto(m_socket, reinterpret_cast<const char*>(packet.data()), static_cast<int>(packet.size()), 0,
               reinterpret_cast<const sockaddr*>(&m_server), sizeof(m_server));
    }

    bool Receive(Received& out)
    {
        std::vector<unsigned char> buffer(65536);
        int n = recv(m_socket, reinterpret_cast<char*>(buffer.data()), static_cast<int>(buffer.size()), 0);
        RelayPacketInfo info;
        if (n <= 0 || !ReadRelayDatagram(buffer.data(), static_cast<size_t>(n), info))
            return false;
        out.Take(info);
        return true;
    }

    RelayNatAnswer Login()
    {
        Send(dfUPROXY_CMD_NAT_INFO);
        Received r;
        RelayNatAnswer answer;
        EXPECT_TRUE(Receive(r));
        EXPECT_TRUE(ReadNatAnswer(r.payload.data(), r.payload.size(), answer));
        return answer;
    }

    void ExpectNext(int type)
    {
        Received r;
        ASSERT_TRUE(Receive(r));
        EXPECT_EQ(type, r.type) << "from " << r.sender;
    }

    unsigned short LocalPort() const { return BoundPort(m_socket); }

    const std::string m_id;

private:
    CSocket m_socket;
    sockaddr_in m_server;
};

class RelayServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        ASSERT_TRUE(Restart(RelayServerSettings()));
    }

    bool Restart(RelayServerSettings settings)
    {
        settings.relayPort = 0;
        settings.transcriptPath = m_transcript;
        return m_server.Start(settings);
    }

    // A number of the "stats" answer: links, udp, framers or backlog.
    size_t Stat(const std::string& name)
    {
        std::istringstream answer(m_server.Command("stats"));
        std::string word;
        size_t value = 0;
        while (answer >> word >> value) {
            if (word == name)
                return value;
        }
        ADD_FAILURE() << "no " << name << " in the stats";
        return 0;
    }

    // How often text stands in the transcript.
    size_t TranscriptCount(const std::string& text)
    {
        std::string transcript = TranscriptText();
        size_t count = 0;
        for (size_t at = transcript.find(text); at != std::string::npos; at = transcript.find(text, at + 1))
            ++count;
        return count;
    }

    // Waits up to 12 s for text to stand in the transcript: the way to know a
    // packet that is not answered has been handled.
    bool WaitForTranscript(const std::string& text)
    {
        return testsupport::WaitUntil([&] { return TranscriptText().find(text) != std::string::npos; }, 12000);
    }

    void TearDown() override
    {
        m_server.Stop();
        WSACleanup();
    }

    std::string TranscriptText()
    {
        std::ifstream in(m_transcript.c_str(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    unsigned short Port() const { return m_server.GetPort(); }

    testsupport::ScratchFolder m_scratch{L"relayserver_test"};
    const std::wstring m_transcript = m_scratch.File(L"transcript.log");
    CRelayServer m_server;
};

TEST_F(RelayServerTest, NatAnswerIsTheAddressAndPortTheServerSees)
{
    StreamClient a(Port(), "alice");
    RelayNatAnswer answer = a.Login();
    EXPECT_STREQ("127.0.0.1", answer.address);
    EXPECT_EQ(a.LocalPort(), answer.port);
}

TEST_F(RelayServerTest, MediaReachesOtherMembersOfTheSendersRoomOnly)
{
    StreamClient a(Port(), "alice"), b(Port(), "bob"), c(Port(), "carol");
    a.Login();
    b.Login();
    c.Login();
    a.Join(5);
    b.Join(5);
    c.Join(6);

    // Every media channel, forwarded byte for byte.
    for (int channel = 0; channel < RUD_CHANNEL_COUNT; ++channel) {
        Bytes payload = Text("payload of channel " + std::to_string(channel));
        Bytes sent = MakePacket(RudDirectType(channel), 5, "alice", payload);
        a.SendRaw(sent);
        Received r;
        ASSERT_TRUE(b.Receive(r));
        EXPECT_EQ(sent, r.raw);
    }
    b.Send(dfUPROXY_PKT_DIRECT_FIRST + dfUPROXY_CH_VOICE, 5, Text("voice"));
    Received r;
    ASSERT_TRUE(a.Receive(r));
    EXPECT_EQ("bob", r.sender);
    // Never back to the sender, never to another room.
    a.ExpectNothingPending();
    c.ExpectNothingPending();

    // The header's conference identifier does not route: carol stays in 6.
    c.Send(15, 5, Text("chat for room 5?"));
    c.ExpectNothingPending();
    a.ExpectNothingPending();
    b.ExpectNothingPending();
}

// A burst of many reads' worth reaches a reader with the usual window and
// one with a small window, both reading only once it is sent: each gets
// every packet, whole and in order. The server reads several full blocks a turn,
// is woken again for bytes that come after its last read, and writes what
// the slow reader's window could not take as soon as there is room.
TEST_F(RelayServerTest, BurstReachesFastAndSlowReadersWholeAndInOrder)
{
    StreamClient a(Port(), "alice"), usual(Port(), "bob"), small(Port(), "carol", 4096);
    for (StreamClient* client : { &a, &usual, &small }) {
        client->Login();
        client->Join(5);
    }
    const int kPackets = 200;
    const size_t kSize = 10000;
    auto payload = [&](int sequence) {
        Bytes bytes(kSize, static_cast<unsigned char>(sequence * 7));
        memcpy(bytes.data(), &sequence, sizeof(sequence));
        return bytes;
    };
    // One send for all: the server finds many packets per read.
    Bytes burst;
    for (int i = 0; i < kPackets; ++i) {
        Bytes packet = MakePacket(RudDirectType(dfUPROXY_CH_VIDEO), 5, "alice", payload(i));
        burst.insert(burst.end(), packet.begin(), packet.end());
    }
    a.SendRaw(burst);
    for (StreamClient* reader : { &usual, &small }) {
        for (int i = 0; i < kPackets; ++i) {
            Received r;
            ASSERT_TRUE(reader->Receive(r)) << reader->m_id << " packet " << i;
            ASSERT_EQ(payload(i), r.payload) << reader->m_id << " packet " << i;
        }
        reader->ExpectNothingPending();
    }
}

TEST_F(RelayServerTest, TranscriptDecodesMediaPayloads)
{
    StreamClient a(Port(), "alice"), b(Port(), "bob");
    a.Login();
    b.Login();
    a.Join(5);
    b.Join(5);
    Bytes chat(200, 0);
    for (wchar_t c : std::wstring(L"hi \xD55C")) {   // UTF-16 text after the 200-byte head
        chat.push_back(static_cast<unsigned char>(c));
        chat.push_back(static_cast<unsigned char>(c >> 8));
    }
    Bytes voice = { 7, 0, 0, 0, 90, 0, 40, 0 };
    Bytes draw = { 2, 0, 1, 0, 4, 0, 0, 0, 1, 2, 3, 4, 0, 0, 0, 0 };
    a.Send(15, 5, chat);
    a.Send(12, 5, voice);
    a.Send(14, 5, draw);
    Received r;
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(b.Receive(r));
    std::string transcript = TranscriptText();
    EXPECT_NE(std::string::npos, transcript.find("chat \"hi \xED\x95\x9C\"")) << transcript;
    EXPECT_NE(std::string::npos, transcript.find("voice seq 7 length 40"));
    EXPECT_NE(std::string::npos, transcript.find("draw type 2 pane 1 length 4"));
}

TEST_F(RelayServerTest, ExitEndsMembershipWhileTheHeaderKeepsTheRoom)
{
    StreamClient a(Port(), "alice"), b(Port(), "bob");
    a.Login();
    b.Login();
    a.Join(5);
    b.Join(5);
    a.Exit();
    b.Send(13, 5, Text("video"));
    b.ExpectNothingPending();
    a.ExpectNothingPending();
    a.Send(13, 5, Text("video after exit"));   // the proxy keeps the old conference in its header
    a.ExpectNothingPending();
    b.ExpectNothingPending();
    a.Join(5);
    b.Send(14, 5, Text("draw"));
    Received r;
    ASSERT_TRUE(a.Receive(r));
    EXPECT_EQ(14, r.type);
}

TEST_F(RelayServerTest, ConnectionKeepsTheIdentityOfItsFirstPacket)
{
    StreamClient a(Port(), "alice"), b(Port(), "bob");
    a.Login();
    b.Login();
    a.Join(5);
    b.Join(5);
    a.SendRaw(MakePacket(15, 5, "bob", Text("spoofed")));
    a.SendRaw(MakePacket(dfUPROXY_CMD_CONF_EXIT, 5, "bob", Bytes()));
    a.ExpectNothingPending();   // the claimed exit was not answered either
    b.ExpectNothingPending();
    EXPECT_NE(std::string::npos, TranscriptText().find("claims bob, bound to alice"));
    a.Send(15, 5, Text("genuine"));
    Received r;
    ASSERT_TRUE(b.Receive(r));
    EXPECT_EQ("alice", r.sender);
}

TEST_F(RelayServerTest, LogoutForgetsMembershipAndIdentity)
{
    StreamClient a(Port(), "alice"), b(Port(), "bob");
    a.Login();
    b.Login();
    a.Join(5);
    b.Join(5);
    a.Send(dfUPROXY_CMD_LOGOUT);
    // The logout is not answered, and the two connections are read in no
    // set order: only once it has been handled is bob's voice after it.
    ASSERT_TRUE(WaitForTranscript("logged out"));
    b.Send(12, 5, Text("voice"));
    b.ExpectNothingPending();
    // The connection belongs to nobody now: its next first packet names its
    // user, here another one. What it gets first is that login's answer:
    // none to the logout, and no more media of the room it left.
    a.SendRaw(MakePacket(dfUPROXY_CMD_NAT_INFO, 0, "carol", Bytes()));
    Received r;
    ASSERT_TRUE(a.Receive(r)) << "a login on the same connection under another name is answered";
    EXPECT_EQ(dfUPROXY_CMD_NAT_INFO, r.type);
    EXPECT_NE(std::string::npos, TranscriptText().find("bound to carol"));
    a.SendRaw(MakePacket(dfUPROXY_CMD_CONF_JOIN, 5, "carol", Bytes()));
    ASSERT_TRUE(a.Receive(r));
    EXPECT_EQ(dfUPROXY_CMD_CONF_JOIN, r.type);
    a.SendRaw(MakePacket(12, 5, "carol", Text("carol speaks")));
    ASSERT_TRUE(b.Receive(r));
    EXPECT_EQ("carol", r.sender);
    EXPECT_EQ(Text("carol speaks"), r.payload);
}

TEST_F(RelayServerTest, FanOutReachesListedClientsWithTheBareMedia)
{
    StreamClient a(Port(), "alice"), b(Port(), "bob"), c(Port(), "carol");
    a.Login();
    RelayNatAnswer nb = b.Login(), nc = c.Login();
    RelayFanOutTarget targets[3];
    ParseDottedIPv4(nb.address, targets[0].address);
    targets[0].port = static_cast<uint16_t>(nb.port);
    ParseDottedIPv4(nc.address, targets[1].address);
    targets[1].port = static_cast<uint16_t>(nc.port);
    ParseDottedIPv4("10.9.8.7", targets[2].address);   // nobody there: the server relays to no stranger
    targets[2].port = 9;
    Bytes media = Text("whiteboard record");
    Bytes payload;
    ASSERT_TRUE(BuildFanOutPayload(targets, 3, media.data(), media.size(), payload));
    a.Send(43, 0, payload);
    for (StreamClient* to : { &b, &c }) {
        Received r;
        ASSERT_TRUE(to->Receive(r));
        EXPECT_EQ(43, r.type);
        EXPECT_EQ("alice", r.sender);
        EXPECT_EQ(media, r.payload);
    }
    a.ExpectNothingPending();
    EXPECT_NE(std::string::npos, TranscriptText().find("10.9.8.7:9 is no client"));

    Bytes bad = { 0, 1, 2 };
    a.Send(44, 0, bad);   // a count of 0 is no fan-out
    a.ExpectNothingPending();
    b.ExpectNothingPending();
}

TEST_F(RelayServerTest, BrokenStreamIsClosedAndOthersGoOn)
{
    StreamClient a(Port(), "alice"), b(Port(), "bob"), c(Port(), "carol");
    a.Login();
    b.Login();
    c.Login();
    b.Join(5);
    c.Join(5);
    Bytes hostile(RUD_HEADER_SIZE, 0);
    hostile[0] = 15;
    hostile[1] = 1;
    hostile[32] = 0x40;   // 40000 bytes announced
    hostile[33] = 0x9C;
    a.SendRaw(hostile);
    a.SendRaw(MakePacket(15, 5, "alice", Text("framed afresh?")));
    EXPECT_TRUE(a.StreamEnded());
    b.Send(15, 5, Text("still here"));
    Received r;
    ASSERT_TRUE(c.Receive(r));
    EXPECT_EQ(Text("still here"), r.payload);
    EXPECT_NE(std::string::npos, TranscriptText().find("broken stream"));
}

TEST_F(RelayServerTest, UdpClientsLoginJoinForwardAndFanOut)
{
    UdpClient a(Port(), "alice"), b(Port(), "bob");
    StreamClient s(Port(), "sam");
    UdpClient stranger(Port(), "eve");
    RelayNatAnswer na = a.Login();
    EXPECT_EQ(a.LocalPort(), na.port);
    RelayNatAnswer nb = b.Login();
    s.Login();
    a.Send(dfUPROXY_CMD_CONF_JOIN, 3);
    a.ExpectNext(dfUPROXY_CMD_CONF_JOIN);
    b.Send(dfUPROXY_CMD_CONF_JOIN, 3);
    b.ExpectNext(dfUPROXY_CMD_CONF_JOIN);
    s.Join(3);
    a.Send(dfUPROXY_CMD_ALIVE);

    // Unknown endpoints are not heard, whatever they claim.
    stranger.Send(12, 3, Text("let me in"), "alice");
    a.Send(12, 3, Text("voice"));
    Received r;
    ASSERT_TRUE(b.Receive(r));
    EXPECT_EQ(Text("voice"), r.payload);
    EXPECT_EQ("alice", r.sender);
    ASSERT_TRUE(s.Receive(r));   // stream members of the room hear UDP members
    EXPECT_EQ(Text("voice"), r.payload);
    s.ExpectNothingPending();

    RelayFanOutTarget target;
    ParseDottedIPv4(nb.address, target.address);
    target.port = static_cast<uint16_t>(nb.port);
    Bytes payload;
    Bytes media = Text("chat");
    ASSERT_TRUE(BuildFanOutPayload(&target, 1, media.data(), media.size(), payload));
    a.Send(44, 0, payload);
    ASSERT_TRUE(b.Receive(r));
    EXPECT_EQ(44, r.type);
    EXPECT_EQ(media, r.payload);
    EXPECT_NE(std::string::npos, TranscriptText().find("type 12 from an unknown endpoint"));
}

TEST_F(RelayServerTest, RelayLinksAnswerAndCarryOnlyWhiteboardAndChat)
{
    StreamClient a(m_server.GetRelayPort(), "alice"), b(m_server.GetRelayPort(), "bob");
    StreamClient s(Port(), "sam");
    a.Login();
    b.Login();
    s.Login();
    a.Join(8);
    b.Join(8);
    s.Join(8);
    a.Send(15, 8, Text("chat"));
    Received r;
    ASSERT_TRUE(b.Receive(r));
    EXPECT_EQ(15, r.type);
    a.Send(12, 8, Text("voice is not relayed"));
    RelayFanOutTarget target;   // the relay ignores the list and serves the room
    Bytes media = Text("draw");
    Bytes payload;
    ASSERT_TRUE(BuildFanOutPayload(&target, 1, media.data(), media.size(), payload));
    a.Send(43, 8, payload);
    ASSERT_TRUE(b.Receive(r));
    EXPECT_EQ(43, r.type);
    EXPECT_EQ(media, r.payload);
    b.ExpectNothingPending();
    s.ExpectNothingPending();   // relay traffic stays among relay links
}

TEST_F(RelayServerTest, ControlCommandsDriveNatAnswersDelaysInjectionAndClosing)
{
    StreamClient a(Port(), "alice"), b(Port(), "bob");
    a.Login();
    b.Login();
    struct Case { const char* mode; int fields; } cases[] = { { "onefield", 1 }, { "longaddress", 2 } };
    for (const Case& c : cases) {
        EXPECT_EQ("ok", m_server.Command(std::string("nat ") + c.mode));
        a.Send(dfUPROXY_CMD_NAT_INFO);
        Received r;
        ASSERT_TRUE(a.Receive(r));
        CRelayPktParser parser;
        EXPECT_EQ(c.fields, parser.Parse(reinterpret_cast<const char*>(r.payload.data()), r.payload.size())) << c.mode;
        RelayNatAnswer answer;
        EXPECT_FALSE(ReadNatAnswer(r.payload.data(), r.payload.size(), answer)) << c.mode;
    }
    EXPECT_EQ("ok", m_server.Command("nat none"));
    StreamClient d(Port(), "dave");
    d.Send(dfUPROXY_CMD_NAT_INFO);   // unanswered
    // Nothing comes back to show it was handled: wait for its transcript line.
    EXPECT_TRUE(WaitForTranscript("sender dave"));
    EXPECT_EQ("ok", m_server.Command("nat normal"));
    d.ExpectNothingPending();

    EXPECT_EQ("ok", m_server.Command("delay 300"));
    a.Join(1);   // still answered, only later
    EXPECT_EQ("ok", m_server.Command("delay 0"));

    Bytes odd = MakePacket(18, 0, "bob", Text("type 18"));
    std::string hex;
    for (unsigned char byte : odd) {
        char two[3];
        sprintf(two, "%02x", byte);
        hex += two;
    }
    EXPECT_EQ("ok 1", m_server.Command("inject alice " + hex));
    Received r;
    ASSERT_TRUE(a.Receive(r));
    EXPECT_EQ(odd, r.raw);
    EXPECT_EQ("error no link bound to nobody", m_server.Command("close nobody"));
    EXPECT_EQ("ok 1", m_server.Command("close bob"));
    EXPECT_TRUE(b.StreamEnded());
    EXPECT_EQ("error unknown command", m_server.Command("reboot"));
    EXPECT_EQ("error inject <id> <hex bytes>", m_server.Command("inject alice 0g"));
}

// The program as run.sh and the proxy tests start it: ports from its transcript.
TEST(RelayServerProgram, ServesOnThePortsItReports)
{
    wchar_t exe[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring folder(exe, n);
    folder.resize(folder.find_last_of(L"\\/") + 1);
    testsupport::ScratchFolder scratch(L"relayserver_program");
    const std::wstring file = scratch.File(L"transcript.log");
    SetEnvironmentVariableW(L"OUTSIDE_RELAYSERVER_LOG", file.c_str());
    std::wstring command = L"\"" + folder + L"RelayServer.exe\" 127.0.0.1 0 --relay-port 0 --control-port 0";
    CProcess server;
    ASSERT_TRUE(server.Create(nullptr, &command[0]));
    SetEnvironmentVariableW(L"OUTSIDE_RELAYSERVER_LOG", nullptr);

    unsigned port = 0, control = 0;
    for (int tries = 0; tries < 600 && port == 0; ++tries) {
        std::ifstream in(file.c_str());
        std::string line;
        while (std::getline(in, line)) {
            unsigned relay;
            if (sscanf(line.c_str(), "listening 127.0.0.1 stream %u udp %*u relay %u control %u", &port, &relay,
                       &control) == 3)
                break;
            port = 0;
        }
        if (port == 0)
            Sleep(50);
    }
    ASSERT_NE(0u, port);
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    {
        StreamClient a(static_cast<unsigned short>(port), "alice");
        RelayNatAnswer answer = a.Login();
        EXPECT_EQ(a.LocalPort(), answer.port);

        CSocket s(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
        sockaddr_in address = Loopback(static_cast<unsigned short>(control));
        ASSERT_EQ(0, connect(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)));
        SetReceiveGuard(s);
        send(s, "nat onefield\r\n", 14, 0);
        char reply[16] = {};
        EXPECT_EQ(3, recv(s, reply, sizeof(reply) - 1, 0));
        EXPECT_STREQ("ok\n", reply);
    }
    server.Terminate(0);
    server.Wait();
    WSACleanup();
}

// Connections that never log in are closed after the login time; a UDP
// endpoint whose client went silent is forgotten after the idle time, and
// only then does the next user at that endpoint get in.
TEST_F(RelayServerTest, SilentConnectionsAndEndpointsTimeOut)
{
    RelayServerSettings settings;
    settings.loginTimeoutMs = 300;
    settings.udpIdleMs = 1500;
    ASSERT_TRUE(Restart(settings));
    StreamClient idle(Port(), "idle"), a(Port(), "alice");
    a.Login();
    EXPECT_TRUE(idle.StreamEnded());
    a.ExpectNothingPending();
    EXPECT_EQ(1u, TranscriptCount("closed: no login in time"));

    // A client that crashed after joining, and the next user of its address
    // and port: not heard while the link lives, which that does not prolong.
    UdpClient endpoint(Port(), "ghost");
    endpoint.Login();
    endpoint.Send(dfUPROXY_CMD_CONF_JOIN, 3);
    endpoint.ExpectNext(dfUPROXY_CMD_CONF_JOIN);
    endpoint.Send(dfUPROXY_CMD_NAT_INFO, 0, Bytes(), "bob");
    for (int tries = 0; tries < 400 && TranscriptCount("forgotten: udp") == 0; ++tries)
        Sleep(25);
    std::string transcript = TranscriptText();
    size_t forgotten = transcript.find("forgotten: udp");
    ASSERT_NE(std::string::npos, forgotten);
    EXPECT_LT(transcript.find("claims bob, bound to ghost"), forgotten);
    endpoint.Send(dfUPROXY_CMD_NAT_INFO, 0, Bytes(), "bob");
    endpoint.ExpectNext(dfUPROXY_CMD_NAT_INFO);
    endpoint.Send(dfUPROXY_CMD_CONF_JOIN, 3, Bytes(), "bob");
    endpoint.ExpectNext(dfUPROXY_CMD_CONF_JOIN);
    a.ExpectNothingPending();
}

size_t WorkingSet()
{
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof(counters);
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters));
    return counters.WorkingSetSize;
}

// Hostile load: logins from 2,000 UDP sources, 600 connections that never
// log in (more than one select() could watch) and receivers that never read.
// A well-formed client still logs in, joins and exchanges packets, and the
// server holds no framer per source and no backlog past its limit. About
// ten seconds: thousands of sockets under Wine.
TEST_F(RelayServerTest, HostileLoadLeavesTheServerBoundedAndServing)
{
    RelayServerSettings settings;
    settings.backlogLimit = 4u << 20;
    ASSERT_TRUE(Restart(settings));
    const size_t before = WorkingSet();

    // The sources stay open: a port used again would be a known endpoint.
    const int kSources = 2000, kBatch = 250;
    std::vector<std::unique_ptr<UdpClient>> sources;
    for (int first = 0; first < kSources; first += kBatch) {
        for (int i = 0; i < kBatch; ++i) {
            sources.emplace_back(new UdpClient(Port(), "u" + std::to_string(first + i)));
            sources.back()->Send(dfUPROXY_CMD_NAT_INFO);
        }
        // A datagram the full socket buffer lost is sent again.
        for (size_t i = first; i < sources.size(); ++i) {
            UdpClient* source = sources[i].get();
            Received r;
            if (!source->Receive(r)) {
                source->Send(dfUPROXY_CMD_NAT_INFO);
                ASSERT_TRUE(source->Receive(r));
            }
        }
    }
    EXPECT_EQ(size_t(kSources), Stat("udp"));
    EXPECT_EQ(0u, Stat("framers"));

    std::vector<std::unique_ptr<StreamClient>> idle;
    for (int i = 0; i < 600; ++i)
        idle.emplace_back(new StreamClient(Port(), "idle"));

    StreamClient sender(Port(), "mallory");
    sender.Login();
    sender.Join(7);
    std::vector<std::unique_ptr<StreamClient>> stalled;
    for (int i = 0; i < 4; ++i) {
        stalled.emplace_back(new StreamClient(Port(), "stalled" + std::to_string(i), 4096));
        stalled.back()->Login();
        stalled.back()->Join(7);
    }
    const Bytes media(RUD_MAX_PAYLOAD, 0x5A);
    for (int sent = 0; sent < 20000; ++sent) {
        sender.Send(13, 7, media);
        if (sent % 16 == 15) {
            ASSERT_LE(Stat("backlog"), settings.backlogLimit);
            if (TranscriptCount("the slowest receiver") == stalled.size())
                break;
        }
    }
    EXPECT_EQ(stalled.size(), TranscriptCount("the slowest receiver"));

    StreamClient a(Port(), "alice"), b(Port(), "bob");
    a.Login();
    b.Login();
    a.Join(9);
    b.Join(9);
    a.Send(15, 9, Text("hello"));
    Received r;
    ASSERT_TRUE(b.Receive(r));
    EXPECT_EQ(Text("hello"), r.payload);
    b.Send(12, 9, Text("voice"));
    ASSERT_TRUE(a.Receive(r));
    EXPECT_EQ("bob", r.sender);

    // Framers only for the streams that spoke.
    EXPECT_EQ(3u, Stat("framers"));
    EXPECT_LE(Stat("backlog"), settings.backlogLimit);
    EXPECT_LT(WorkingSet(), before + (64u << 20));
}

} // namespace
