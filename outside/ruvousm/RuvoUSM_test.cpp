// The RuvoUSM stand-in against a plain TCP listener on loopback.
#include "interfaces/ruvousm.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "classlib/Socket.h"
#include "classlib/Sync.h"
#include "media/proxy/RelayPacket.h"

namespace {

// Takes the port in host order. With 0, bind picks a free port.
sockaddr_in Loopback(unsigned short port)
{
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

class RuvoUSMTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Has to come before the plain ::socket below, which needs the Winsock that this call
        // starts.
        ASSERT_EQ(0, UDT::startup());
        m_listener.Attach(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
        ASSERT_TRUE(m_listener.IsValid());
        sockaddr_in address = Loopback(0);
        ASSERT_EQ(0, ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)));
        ASSERT_EQ(0, ::listen(m_listener, 4));
        int length = sizeof(address);
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        // The port the system chose, kept in host order because Loopback converts it again.
        m_port = ntohs(address.sin_port);
    }

    void TearDown() override
    {
        m_peer.Close();
        m_listener.Close();
        // Last, since it gives Winsock back; it also closes UDT sockets that a test left open when
        // the startup count falls to zero.
        UDT::cleanup();
    }

    // A connected UDT socket, its server end in m_peer.
    UDT::UDTSOCKET Connect()
    {
        // The checks here are EXPECTs because a fatal ASSERT cannot be used in a function that
        // returns a value.
        UDT::UDTSOCKET u = UDT::socket(AF_INET, SOCK_STREAM, 0);
        EXPECT_GT(u, 0);
        int mss = 1472;
        // The option is accepted and has no effect on the TCP socket; the call just has to
        // succeed.
        EXPECT_EQ(0, UDT::setsockopt(u, 0, UDT::UDT_MSS, &mss, sizeof(mss)));
        sockaddr_in address = Loopback(m_port);
        EXPECT_EQ(0, UDT::connect(u, reinterpret_cast<sockaddr*>(&address), sizeof(address)));
        // The backlog has already completed the connection, so accepting after connect on the same
        // thread does not deadlock.
        m_peer.Attach(::accept(m_listener, nullptr, nullptr));
        EXPECT_TRUE(m_peer.IsValid());
        return u;
    }

    CSocket m_listener;
    CSocket m_peer;
    unsigned short m_port = 0;
};

TEST_F(RuvoUSMTest, BytesTravelBothWaysAndRecvGivesPieces)
{
    UDT::UDTSOCKET u = Connect();
    // Larger than the 38400-byte buffer, so it takes at least six reads. The pattern i * 7 runs
    // through all 256 byte values before it repeats, which makes lost or moved bytes visible.
    std::string big(200000, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7);
    ASSERT_EQ(static_cast<int>(big.size()), UDT::send(u, big.data(), static_cast<int>(big.size()), 0));
    std::string got;
    char buffer[38400];
    while (got.size() < big.size()) {
        int n = ::recv(m_peer, buffer, sizeof(buffer), 0);
        ASSERT_GT(n, 0);
        got.append(buffer, n);
    }
    EXPECT_EQ(big, got);

    ASSERT_EQ(5, ::send(m_peer, "hello", 5, 0));
    std::string back;
    // Even five bytes may come in more than one piece, so the loop goes on until they are all
    // there.
    while (back.size() < 5) {
        int n = UDT::recv(u, buffer, sizeof(buffer), 0);
        ASSERT_GT(n, 0);
        back.append(buffer, n);
    }
    EXPECT_EQ("hello", back);
    EXPECT_EQ(0, UDT::close(u));
}

TEST_F(RuvoUSMTest, ConcurrentSendsOfWholePacketsNeverInterleave)
{
    UDT::UDTSOCKET u = Connect();
    const int threads = 4, perThread = 300;
    std::vector<std::thread> senders;
    // Counted in the sender threads and checked by the test thread once they are joined.
    std::atomic<int> failures(0);
    for (int t = 0; t < threads; ++t) {
        senders.emplace_back([u, t, &failures] {
            std::string id = "sender" + std::to_string(t);
            for (int i = 0; i < perThread; ++i) {
                // Sizes from a voice packet to several TCP segments.
                std::vector<unsigned char> payload(58 + (i * 977) % 9000, static_cast<unsigned char>(t * 31 + i));
                // The id names the thread and the conference id carries i, so the receiver can
                // work out the size and fill byte to expect. For thread 3 and i = 250 the fill is
                // 93 + 250 = 343, kept as 87.
                std::vector<unsigned char> packet;
                BuildRelayPacket(12, 1, static_cast<uint32_t>(i), id.c_str(), payload.data(), payload.size(), packet);
                if (UDT::send(u, reinterpret_cast<const char*>(packet.data()), static_cast<int>(packet.size()), 0)
                    != static_cast<int>(packet.size()))
                    ++failures;
            }
        });
    }
    CPacketVerifier framer;
    std::vector<int> nextSequence(threads, 0);
    int received = 0;
    char buffer[38400];
    // The packets together are several megabytes, more than the socket buffers can be counted on
    // to hold, so they are read before the senders are joined.
    while (received < threads * perThread) {
        int n = ::recv(m_peer, buffer, sizeof(buffer), 0);
        ASSERT_GT(n, 0);
        ASSERT_TRUE(framer.Append(buffer, n));
        const unsigned char* packet;
        size_t length;
        CPacketVerifier::Result result;
        // The result is kept so that, after the loop, a need for more bytes can be told from
        // broken framing.
        while ((result = framer.NextPacket(packet, length)) == CPacketVerifier::Packet) {
            RelayPacketInfo info;
            ASSERT_TRUE(ReadRelayPacket(packet, length, info));
            // "sender2" gives 2. This reads a single digit, so it holds for up to ten threads.
            int t = info.senderId.back() - '0';
            ASSERT_TRUE(t >= 0 && t < threads);
            int i = static_cast<int>(info.conferenceId);
            ASSERT_EQ(nextSequence[t], i);   // in order per sender, none lost
            ++nextSequence[t];
            // The same formula as in the sender: i = 9 gives 58 + 8793 = 8851, i = 10 gives 58 +
            // 770 = 828.
            ASSERT_EQ(58u + (i * 977) % 9000, info.payloadLength);
            for (size_t k = 0; k < info.payloadLength; ++k)
                ASSERT_EQ(static_cast<unsigned char>(t * 31 + i), info.payload[k]);
            ++received;
        }
        ASSERT_EQ(CPacketVerifier::NoPacket, result);
    }
    for (std::thread& s : senders)
        s.join();
    EXPECT_EQ(0, failures.load());
    UDT::close(u);
}

TEST_F(RuvoUSMTest, OrderlyCloseByThePeerIsAnErrorNotZero)
{
    UDT::UDTSOCKET u = Connect();
    ::send(m_peer, "ab", 2, 0);
    m_peer.Close();
    char buffer[16];
    // TCP delivers the two bytes before the end of the stream, so this first call may still
    // succeed. The end itself must come as ERROR, because callers take 0 to mean that nothing has
    // arrived yet.
    int n = UDT::recv(u, buffer, sizeof(buffer), 0);
    if (n > 0)   // the bytes sent before the close come first
        n = UDT::recv(u, buffer, sizeof(buffer), 0);
    EXPECT_EQ(UDT::ERROR, n);
    UDT::close(u);
}

TEST_F(RuvoUSMTest, CloseWakesARecvBlockedInAnotherThread)
{
    UDT::UDTSOCKET u = Connect();
    // The peer sends nothing, so recv cannot return 1; finding it afterwards would mean the reader
    // stored no result.
    std::atomic<int> result(1);
    CManualResetEvent entered;
    std::thread reader([u, &result, &entered] {
        char buffer[64];
        // Set just before the call, as nothing can signal from inside a blocked recv; the pause
        // below covers the gap.
        entered.Set();
        result = UDT::recv(u, buffer, sizeof(buffer), 0);
    });
    entered.Wait();
    // Without the pause, close could remove the socket before recv looks it up. The call would
    // then fail as unknown and the test would pass without waking anything.
    Sleep(200);   // let the reader block inside recv
    EXPECT_EQ(0, UDT::close(u));
    reader.join();   // a close that did not wake it hangs here until ctest's time-out
    EXPECT_EQ(UDT::ERROR, result.load());
}

TEST_F(RuvoUSMTest, UnknownSocketsAndRefusedConnectFail)
{
    char buffer[4];
    // Identifiers start at 1, so 0 is unknown, as is 12345, which was not handed out here.
    EXPECT_EQ(UDT::ERROR, UDT::send(0, "x", 1, 0));
    EXPECT_EQ(UDT::ERROR, UDT::recv(12345, buffer, sizeof(buffer), 0));
    EXPECT_EQ(UDT::ERROR, UDT::close(0));

    // The listener's port once it is closed: nobody accepts there.
    m_listener.Close();
    UDT::UDTSOCKET u = UDT::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GT(u, 0);
    sockaddr_in address = Loopback(m_port);
    EXPECT_EQ(UDT::ERROR, UDT::connect(u, reinterpret_cast<sockaddr*>(&address), sizeof(address)));
    // A failed connect leaves the socket in the table, so it still has to be closed. The second
    // close finds no entry and fails.
    EXPECT_EQ(0, UDT::close(u));
    EXPECT_EQ(UDT::ERROR, UDT::close(u));
}

// Does without the fixture, whose SetUp would already have raised the startup count.
TEST(RuvoUSMStartup, CleanupWithoutStartupIsHarmless)
{
    EXPECT_EQ(0, UDT::cleanup());
    ASSERT_EQ(0, UDT::startup());
    ASSERT_EQ(0, UDT::startup());
    // The count goes from 2 to 1, so Winsock and the socket table stay in use.
    EXPECT_EQ(0, UDT::cleanup());
    // One startup still pending: sockets still work.
    UDT::UDTSOCKET u = UDT::socket(AF_INET, SOCK_STREAM, 0);
    EXPECT_GT(u, 0);
    EXPECT_EQ(0, UDT::close(u));
    EXPECT_EQ(0, UDT::cleanup());
    // The count is already 0 here, so this returns without a second WSACleanup.
    EXPECT_EQ(0, UDT::cleanup());
}

} // namespace
