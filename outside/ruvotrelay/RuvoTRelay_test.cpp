// The RuvoTRelay stand-in against a plain listener and against the relay server.
#include "interfaces/ruvotrelay.h"
#include "outside/relayserver/RelayServer.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "classlib/Socket.h"
#include "classlib/Sync.h"

namespace {

// What the callback was given, shared with the test thread.
CCriticalSection g_lock;
// The pieces joined end to end. TCP may cut the stream anywhere, so the tests compare this whole
// and not the single pieces.
std::string g_bytes;
// Counts the callback's calls with null data, which is how the relay reports the end of a
// connection.
int g_ends = 0;
// Several signals before a wait collapse into one, so a woken test must look at the totals again
// and not count wake-ups.
CAutoResetEvent g_changed;  // the callback saw a packet or the end

// Runs on the relay's reader thread. The lock is released before the event is set, so the woken
// test thread can take it straight away.
int OUTSIDE_CB OnPiece(const char* data, int length)
{
    {
        CCriticalSectionLock hold(g_lock);
        if (data == nullptr)
            ++g_ends;
        else
            g_bytes.append(data, static_cast<size_t>(length));
    }
    SetEvent(g_changed);
    return 1;
}

// Waits until the callback has seen at least bytes bytes and ends ends.
// The wait is only a guard against a hang.
bool WaitFor(size_t bytes, int ends)
{
    // A hundred waits of 100 ms bound the whole at about ten seconds.
    for (int tries = 0; tries < 100; ++tries) {
        {
            // The totals are tested before the wait, so bytes that came before the call count even
            // if their signal has already been used up.
            CCriticalSectionLock hold(g_lock);
            if (g_bytes.size() >= bytes && g_ends >= ends)
                return true;
        }
        WaitForSingleObject(g_changed, 100);
    }
    return false;
}

class RuvoTRelayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        WSADATA data;
        // The fixture makes its own sockets before the first ConnectTo, so it needs Winsock
        // started here. Winsock counts startups, and TearDown gives this one back.
        WSAStartup(MAKEWORD(2, 2), &data);
        // These globals outlive a test. The last TearDown joined the reader, so nothing else
        // touches them here and they are cleared without the lock.
        g_changed.Reset();
        g_bytes.clear();
        g_ends = 0;
        m_listener.Attach(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
        // The port stays 0, which lets the system pick a free one; getsockname below reads back
        // which it was.
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_listener, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        listen(m_listener, 4);
        int length = sizeof(a);
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&a), &length);
        m_port = ntohs(a.sin_port);
    }

    void TearDown() override
    {
        // Comes first: it joins the reader, so no callback can run into the next test's counts.
        RuvoTRelay_Disconnect();
        m_peer.Close();
        m_listener.Close();
        WSACleanup();
    }

    void ConnectAndAccept()
    {
        // The connection completes in the listener's backlog, so one thread can connect first and
        // accept afterwards. A failed ASSERT here leaves this helper, not the test that called it.
        ASSERT_NE(0, RuvoTRelay_ConnectTo("127.0.0.1", m_port, OnPiece));
        m_peer.Attach(accept(m_listener, nullptr, nullptr));
        ASSERT_TRUE(m_peer.IsValid());
    }

    CSocket m_listener;
    CSocket m_peer;
    unsigned m_port = 0;
};

TEST_F(RuvoTRelayTest, PiecesReachTheCallbackInOrderAndTheEndOnce)
{
    ConnectAndAccept();
    std::string sent;
    for (int i = 0; i < 200; ++i) {
        // Lengths run from 1 to 500 and letters go round the alphabet: i = 13 gives 482 times 'n',
        // i = 14 gives 19 times 'o'. A lost or swapped piece therefore changes the text.
        std::string piece(1 + (i * 37) % 500, static_cast<char>('a' + i % 26));
        sent += piece;
        ASSERT_EQ(static_cast<int>(piece.size()), send(m_peer, piece.data(), static_cast<int>(piece.size()), 0));
    }
    ASSERT_TRUE(WaitFor(sent.size(), 0));
    // The reader's recv now returns 0, which becomes the one call with null data.
    m_peer.Close();
    ASSERT_TRUE(WaitFor(sent.size(), 1));
    RuvoTRelay_Disconnect();   // joins the reader: no second end comes after
    CCriticalSectionLock hold(g_lock);
    EXPECT_EQ(sent, g_bytes);
    EXPECT_EQ(1, g_ends);
}

TEST_F(RuvoTRelayTest, ConcurrentPacketsArriveWhole)
{
    ConnectAndAccept();
    const int threads = 4, perThread = 200;
    std::vector<std::thread> senders;
    for (int t = 0; t < threads; ++t) {
        senders.emplace_back([t] {
            for (int i = 0; i < perThread; ++i) {
                // Filled with the sender's number, so a byte of another thread inside a packet
                // shows. Sizes vary from 100 up: i = 45 gives 5995 bytes, i = 46 gives 126.
                std::vector<unsigned char> payload(100 + (i * 131) % 6000, static_cast<unsigned char>(t));
                std::vector<unsigned char> packet;
                // The loop count travels as the conference id and serves as the sender's sequence
                // number.
                BuildRelayPacket(15, 1, static_cast<uint32_t>(i), "chat", payload.data(), payload.size(), packet);
                RuvoTRelay_SendPacket(reinterpret_cast<const char*>(packet.data()), static_cast<int>(packet.size()));
            }
        });
    }
    CPacketVerifier framer;
    std::vector<int> next(threads, 0);
    int received = 0;
    char buffer[38400];
    // Reads while the senders still run. The 800 packets come to over 2 MB, and joining first
    // could leave the senders blocked in send on full socket buffers.
    while (received < threads * perThread) {
        int n = recv(m_peer, buffer, sizeof(buffer), 0);
        ASSERT_GT(n, 0);
        // One recv may hold part of a packet or several, so the framer collects the bytes and the
        // inner loop takes out what is complete.
        ASSERT_TRUE(framer.Append(buffer, static_cast<size_t>(n)));
        std::vector<unsigned char> packet;
        while (framer.GetPacket(packet) == CPacketVerifier::Packet) {
            RelayPacketInfo info;
            ASSERT_TRUE(ReadRelayPacket(packet.data(), packet.size(), info));
            int t = info.payload[0];
            ASSERT_LT(t, threads);
            // SendPacket returns after its whole packet is sent, so one thread's packets must
            // arrive as 0, 1, 2 and so on, however the threads mix.
            ASSERT_EQ(static_cast<uint32_t>(next[t]), info.conferenceId);
            ++next[t];
            for (size_t k = 0; k < info.payloadLength; ++k)
                ASSERT_EQ(t, info.payload[k]);
            ++received;
        }
        // The inner loop also ends on a framing error; this tells that from merely needing more
        // bytes.
        ASSERT_FALSE(framer.IsBroken());
    }
    for (std::thread& s : senders)
        s.join();
}

TEST_F(RuvoTRelayTest, ConnectingAgainClosesTheOldConnectionFirst)
{
    ConnectAndAccept();
    // Keeps the server end of the old connection, so that m_peer can take the new one.
    CSocket first(m_peer.Detach());
    // ConnectTo closes the old socket and joins its reader before it opens the new one, so the old
    // end is reported by the time it returns.
    ASSERT_NE(0, RuvoTRelay_ConnectTo("127.0.0.1", m_port, OnPiece));
    m_peer.Attach(accept(m_listener, nullptr, nullptr));
    char byte;
    EXPECT_EQ(0, recv(first, &byte, 1, 0));   // the old one was closed
    first.Close();
    {
        CCriticalSectionLock hold(g_lock);
        EXPECT_EQ(1, g_ends);   // told before ConnectTo returned
    }
    ASSERT_EQ(1, RuvoTRelay_SendPacket("xyz", 3));
    char buffer[8];
    EXPECT_EQ(3, recv(m_peer, buffer, sizeof(buffer), 0));
}

TEST_F(RuvoTRelayTest, FailuresReturnZero)
{
    RuvoTRelay_Disconnect();   // nothing to close
    // With no connection the stored socket is invalid, and the send is refused before any network
    // call.
    EXPECT_EQ(0, RuvoTRelay_SendPacket("x", 1));
    m_listener.Close();
    // Nobody listens on the port any more, so this fails in connect itself; the null host below is
    // turned down before that.
    EXPECT_EQ(0, RuvoTRelay_ConnectTo("127.0.0.1", m_port, OnPiece));
    EXPECT_EQ(0, RuvoTRelay_ConnectTo(nullptr, m_port, OnPiece));
    EXPECT_EQ(0, RuvoTRelay_SendPacket("x", 1));
}

TEST_F(RuvoTRelayTest, RelayServerAnswersThroughTheRelay)
{
    CRelayServer server;
    RelayServerSettings settings;
    settings.relayPort = 0;
    ASSERT_TRUE(server.Start(settings));
    // The port is read back from the running server, since 0 was asked for above.
    ASSERT_NE(0, RuvoTRelay_ConnectTo("localhost", server.GetRelayPort(), OnPiece));
    std::vector<unsigned char> request;
    BuildRelayPacket(dfUPROXY_CMD_NAT_INFO, 1, 0, "alice", nullptr, 0, request);
    ASSERT_EQ(1, RuvoTRelay_SendPacket(reinterpret_cast<const char*>(request.data()), static_cast<int>(request.size())));
    // The length bytes read below lie in the header, so the whole header must be there first.
    ASSERT_TRUE(WaitFor(RUD_HEADER_SIZE, 0));
    size_t whole;
    {
        CCriticalSectionLock hold(g_lock);
        // Bytes 32 and 33 hold the payload length, low byte first: 0x10 and 0x01 give 16 + 256 =
        // 272, added to the header size. The casts keep bytes of 0x80 and above from turning
        // negative.
        whole = RUD_HEADER_SIZE + (static_cast<unsigned char>(g_bytes[32]) | static_cast<unsigned char>(g_bytes[33]) << 8);
    }
    ASSERT_TRUE(WaitFor(whole, 0));
    // Joins the reader, so g_bytes no longer grows while it is parsed.
    RuvoTRelay_Disconnect();
    CCriticalSectionLock hold(g_lock);
    RelayPacketInfo info;
    ASSERT_TRUE(ReadRelayPacket(g_bytes.data(), g_bytes.size(), info));
    EXPECT_TRUE(RudIsRelayAnswer(info));
    server.Stop();
}

} // namespace
