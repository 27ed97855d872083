// Receive handling of the proxy core, fed packets directly as the UDP
// engine would hand them over: which sources are heard and what reaches
// the callbacks.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "media/proxy/MngrProxy.h"
#include "media/proxy/ProxySettings.h"

namespace {

typedef std::vector<unsigned char> Bytes;

std::vector<std::string> g_seen;  // "slot sender payload", on the calling thread only

// The slot number is a template argument because a callback is not told which slot called it. Each
// instance is a function of its own, registered under its own index.
template <int Slot>
int __stdcall Seen(const char* sender, const void* payload, unsigned short length)
{
    // The payload carries no terminator, so the given length bounds the string.
    g_seen.push_back(std::to_string(Slot) + " " + (sender ? sender : "(null)") + " " +
                     std::string(static_cast<const char*>(payload), length));
    return 0;
}

// A failed build is recorded as a test failure and leaves the packet empty, since BuildRelayPacket
// clears it first.
Bytes Packet(int type, const std::string& sender, const std::string& payload, int direction = 1)
{
    Bytes packet;
    EXPECT_TRUE(BuildRelayPacket(type, direction, 0, sender.c_str(), payload.data(), payload.size(), packet));
    return packet;
}

class MngrProxyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_seen.clear();
        g_settings.socketType = 0;  // no UDP engine: packets are fed by hand
        g_settings.SetSelfId("alice");
        g_settings.SetServerAddress("127.0.0.1");
        CReceiveCallbacks::Set(1, reinterpret_cast<void*>(&Seen<1>));
        CReceiveCallbacks::Set(4, reinterpret_cast<void*>(&Seen<4>));
        m_proxy.reset(new CMngrProxy);
        m_proxy->Begin(7000);
        CMngrUProxy::CSyncGuard guard;
        m_proxy->m_client.AddRmtSess("bob", "192.168.0.2", 7000, "203.0.113.5", 41000, 0, 0, 1, 1);
    }

    void TearDown() override
    {
        // Settings and callback slots belong to the process, not to the proxy, so they are emptied
        // here or the next test would start with them.
        m_proxy.reset();
        CReceiveCallbacks::Set(1, nullptr);
        CReceiveCallbacks::Set(4, nullptr);
        g_settings.SetServerAddress(std::string());
        g_settings.SetSelfId(std::string());
    }

    void Datagram(const Bytes& packet, const char* address, unsigned short port)
    {
        // Enters just below the UDP engine. The path FromUdp matters: it is the one for which the
        // core compares the source address.
        m_proxy->m_core.HandlePacket(packet.data(), packet.size(), address, port, CMngrUProxy::FromUdp);
    }

    std::unique_ptr<CMngrProxy> m_proxy;
};

// Anyone could otherwise inject media under any name by UDP.
TEST_F(MngrProxyTest, DatagramsAreHeardOnlyFromTheServerAndListedParticipants)
{
    // The refused rows with a known address change only the port, so a match on the address alone
    // would show up as a failure.
    struct Case
    {
        const char* source;
        const char* address;
        unsigned short port;
        bool heard;
    } cases[] = {
        {"server", "127.0.0.1", 7000, true},
        {"participant's NAT endpoint", "203.0.113.5", 41000, true},
        {"participant's local endpoint", "192.168.0.2", 7000, true},
        {"server address, other port", "127.0.0.1", 7001, false},
        {"participant's NAT address, other port", "203.0.113.5", 41001, false},
        {"stranger", "198.51.100.7", 7000, false},
    };
    for (const Case& c : cases) {
        // Cleared for each row, so a count of 0 or 1 speaks of this row's packet alone.
        g_seen.clear();
        Datagram(Packet(12, "bob", c.source), c.address, c.port);
        EXPECT_EQ(c.heard ? 1u : 0u, g_seen.size()) << c.source;
    }
}

TEST_F(MngrProxyTest, NatAnswerEndsTheWaitOnlyWithAShortDottedAddress)
{
    struct Case
    {
        const char* fault;
        // The literals are split after \x01 because a hex escape takes in every hex digit that
        // follows; unsplit, the digits of 4242 would become part of the escape.
        std::string payload;
        int direction;
        bool answered;
    } cases[] = {
        {"valid answer", "127.0.0.1\x01" "4242\x01", 2, true},
        {"address of 47 characters", std::string(47, '1') + "\x01" "4242\x01", 2, false},
        {"host name", "relay.example\x01" "4242\x01", 2, false},
        {"one field", "127.0.0.1\x01", 2, false},
        {"direction 1", "127.0.0.1\x01" "4242\x01", 1, false},
    };
    for (const Case& c : cases) {
        // The event stays set once an answer came. Without this reset the valid first row would
        // make the later rows look answered.
        m_proxy->m_core.ResetWait(CMngrUProxy::WaitNat);
        Datagram(Packet(1, "server", c.payload, c.direction), "127.0.0.1", 7000);
        // The packet was handled on this thread, so the event has its final state already and a
        // timeout of 0 just reads it.
        EXPECT_EQ(c.answered, m_proxy->m_core.Wait(CMngrUProxy::WaitNat, 0)) << c.fault;
    }
    // Four refused answers followed the valid one, and the stored answer must still be the first
    // row's.
    RelayNatAnswer answer = m_proxy->m_core.NatAnswer();
    EXPECT_STREQ("127.0.0.1", answer.address);
    EXPECT_EQ(4242u, answer.port);
}

TEST_F(MngrProxyTest, OwnPacketsAndRelayNoticesAreHandledInTheTable)
{
    Datagram(Packet(15, "ALICE", "own"), "127.0.0.1", 7000);
    EXPECT_TRUE(g_seen.empty()) << "own identifier, any case";

    Datagram(Packet(4, "bob", ""), "127.0.0.1", 7000);
    {
        // The block gives the table back before the next datagram, so that its callback does not
        // run with the lock held.
        CMngrUProxy::CSyncGuard guard;
        const CMngrRmtSess* bob = m_proxy->m_client.Find("BOB");
        ASSERT_NE(nullptr, bob);
        EXPECT_EQ(1, bob->relay);
        EXPECT_EQ(1, bob->relayNotice);
        EXPECT_EQ(1, bob->connected);
    }
    Datagram(Packet(44, "bob", "fan-out chat"), "127.0.0.1", 7000);
    ASSERT_EQ(1u, g_seen.size());
    // Type 44 is the fan-out type of channel 4, hence the 4 in front of the sender.
    EXPECT_EQ("4 bob fan-out chat", g_seen[0]);
    CMngrUProxy::CSyncGuard guard;
    EXPECT_EQ(1u, m_proxy->m_client.Find("bob")->counters[4]);
}

TEST_F(MngrProxyTest, ConnectRequestIsAnsweredAtTheRightAddress)
{
    struct Case
    {
        const char* why;
        int sameNat;
        const char* address;
        int port;
    } cases[] = {{"behind the same NAT: local address", 1, "192.168.0.2", 7000},
                 {"elsewhere: NAT address", 0, "203.0.113.5", 41000}};
    for (const Case& c : cases) {
        // A new table for each row, used without a core: the answer is only computed here, nothing
        // is sent.
        CMngrClient table;
        table.AddRmtSess("bob", "192.168.0.2", 7000, "203.0.113.5", 41000, c.sameNat, 0, 1, 0);
        HandshakeAnswer answer;
        ASSERT_TRUE(table.OnConnectPacket("bob", 2, "198.51.100.7", 5555, answer));
        EXPECT_TRUE(answer.send) << c.why;
        EXPECT_EQ(c.address, answer.address) << c.why;
        EXPECT_EQ(c.port, answer.port) << c.why;
        EXPECT_EQ(1, table.Find("bob")->answered);
        // Carol is not in the table, so her request must leave the answer unsent.
        HandshakeAnswer none;
        EXPECT_FALSE(table.OnConnectPacket("carol", 2, "198.51.100.7", 5555, none));
        EXPECT_FALSE(none.send);
    }
}

}  // namespace
