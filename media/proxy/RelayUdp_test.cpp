// The UDP engine on loopback: two engines exchange datagrams; what ends or
// does not end reception; what a send refuses; the send queue's ring.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "classlib/Socket.h"
#include "media/proxy/CircularQueue.h"
#include "media/proxy/IocpServer.h"

namespace {

// Holds its own copies of what one OnReceive call delivered, so a test can look at a datagram
// after the callback has returned.
struct Datagram
{
    std::string data;
    std::string address;
    unsigned short port;
};

// Collects what an engine delivers. OnReceive runs on a thread other than the test's, which blocks
// in WaitFor meanwhile, so m_received is touched only under m_lock.
class RecordingReceiver : public CIocpReceiver
{
public:
    void OnReceive(const char* packet, int length, const char* address, unsigned short port) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Exactly length bytes are copied, without looking for a terminating zero, so the test
        // sees the datagram's true size.
        m_received.push_back({std::string(packet, size_t(length)), address, port});
        m_changed.notify_all();
    }

    // Waits until count datagrams arrived; false after 10 s.
    bool WaitFor(size_t count)
    {
        // The predicate is also checked before the first wait, so datagrams that came earlier
        // count. count is the total since this receiver was created, not the number of new ones.
        std::unique_lock<std::mutex> guard(m_lock);
        return m_changed.wait_for(guard, std::chrono::seconds(10), [&] { return m_received.size() >= count; });
    }

    // Returns a copy made under the lock, so later arrivals do not disturb the caller's view.
    // Tests call WaitFor before they index into it, as the list may still be empty.
    std::vector<Datagram> Received()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_received;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<Datagram> m_received;
};

// A plain socket, to send what the engine itself refuses to.
class RawSender
{
public:
    // Winsock must be running when this is constructed; the fixture's SetUp sees to that before a
    // test body starts.
    RawSender() : m_socket(socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP)) {}
    bool Send(const std::string& data, unsigned short port)
    {
        // Makes the send buffer larger than the biggest datagram sent through here, which has
        // 40000 bytes.
        int size = 70000;
        setsockopt(m_socket, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&size), sizeof(size));
        sockaddr_in to = {};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(port);
        // True means only that the local stack took the whole datagram. It does not tell whether
        // it arrived.
        return sendto(m_socket, data.data(), int(data.size()), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to)) ==
               int(data.size());
    }

private:
    CSocket m_socket;
};

// Gives each test two running engines on loopback, A and B, each with its own receiver, so a test
// can tell which side got what.
class RelayUdpTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        WSADATA data;
        ASSERT_EQ(0, WSAStartup(MAKEWORD(2, 2), &data));
        m_a.reset(new CIocpServer(&m_receivedA));
        m_b.reset(new CIocpServer(&m_receivedB));
        // Port 0: the system picks a free port for each engine.
        ASSERT_EQ(1, m_a->Begin(0));
        ASSERT_EQ(1, m_b->Begin(0));
        // With port 0 the number is known only once Begin has bound the socket, so it is read here
        // and not earlier.
        m_portA = m_a->LocalPort();
        m_portB = m_b->LocalPort();
        ASSERT_NE(0, m_portA);
        ASSERT_NE(0, m_portB);
    }

    void TearDown() override
    {
        // The engines must go before WSACleanup, because they still use Winsock. If SetUp stopped
        // early, a pointer may be null and reset does nothing.
        m_a.reset();
        m_b.reset();
        WSACleanup();
    }

    // Passes on the result of SendTo: the tests expect 1 for a packet that was accepted and 0 for
    // one that was refused.
    int Send(CIocpServer& from, const std::string& data, unsigned short port)
    {
        return from.SendTo(data.data(), int(data.size()), "127.0.0.1", port);
    }

    // The receivers are declared before the engines that hold pointers to them. Members are
    // destroyed in reverse order, so a receiver outlives its engine in any case.
    RecordingReceiver m_receivedA;
    RecordingReceiver m_receivedB;
    std::unique_ptr<CIocpServer> m_a;
    std::unique_ptr<CIocpServer> m_b;
    unsigned short m_portA = 0;
    unsigned short m_portB = 0;
};

TEST_F(RelayUdpTest, DatagramsArriveWholeWithTheirSource)
{
    ASSERT_EQ(1, Send(*m_a, "hello", m_portB));
    ASSERT_EQ(1, Send(*m_b, "back", m_portA));
    ASSERT_TRUE(m_receivedB.WaitFor(1));
    ASSERT_TRUE(m_receivedA.WaitFor(1));

    Datagram atB = m_receivedB.Received()[0];
    EXPECT_EQ("hello", atB.data);
    EXPECT_EQ("127.0.0.1", atB.address);
    // LocalPort and the port given to OnReceive must use the same byte order for this to hold.
    // Send takes that form too, so a receiver can answer to the port it was given.
    EXPECT_EQ(m_portA, atB.port);
    EXPECT_EQ("back", m_receivedA.Received()[0].data);
}

TEST_F(RelayUdpTest, DatagramOfFullBufferSizeArrivesWhole)
{
    // The first and last byte differ from the filling, so a copy that is shifted or loses its end
    // cannot pass as equal.
    std::string big(CIocpServer::ReceiveBytes, 'x');
    big[0] = 'a';
    big.back() = 'z';
    ASSERT_EQ(1, Send(*m_a, big, m_portB));
    ASSERT_TRUE(m_receivedB.WaitFor(1));
    EXPECT_EQ(big, m_receivedB.Received()[0].data);
}

// Under Wine a datagram larger than the receive buffer completes as failed;
// a receive that is not armed again after it would leave the proxy deaf.
TEST_F(RelayUdpTest, OversizedDatagramDoesNotEndReception)
{
    RawSender raw;
    ASSERT_TRUE(raw.Send(std::string(40000, 'o'), m_portB));
    ASSERT_TRUE(raw.Send(std::string(CIocpServer::ReceiveBytes + 1, 'p'), m_portB));
    ASSERT_TRUE(raw.Send("after", m_portB));
    ASSERT_TRUE(m_receivedB.WaitFor(1));
    // Whatever became of the large ones, nothing but the small one arrives as it was sent.
    std::vector<Datagram> received = m_receivedB.Received();
    EXPECT_EQ("after", received.back().data);
    for (const Datagram& d : received)
        EXPECT_LE(d.data.size(), size_t(CIocpServer::ReceiveBytes));

    // How many entries the large datagrams left behind is not fixed, so the wait counts on from
    // the snapshot: with 1 entry so far it waits for 2.
    ASSERT_EQ(1, Send(*m_a, "still listening", m_portB));
    ASSERT_TRUE(m_receivedB.WaitFor(received.size() + 1));
    EXPECT_EQ("still listening", m_receivedB.Received().back().data);
}

TEST_F(RelayUdpTest, SendToClosedPortDoesNotEndReception)
{
    // No connection reset may reach the next receive.
    RawSender unused;
    // Finds a port on which nobody listens: the system assigns one to this socket, the number is
    // read back, and the socket is closed again.
    CSocket closed(socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP));
    sockaddr_in local = {};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof(local);
    ASSERT_EQ(0, bind(closed, reinterpret_cast<sockaddr*>(&local), sizeof(local)));
    // Overwrites local with the assigned port in network byte order, which is why the send below
    // converts it with ntohs.
    ASSERT_EQ(0, getsockname(closed, reinterpret_cast<sockaddr*>(&local), &length));
    closed.Close();

    // UDP does not report a missing receiver to the sender, so this counts as sent. Windows can
    // report the ICMP answer later, as a connection reset on a receive of the same socket; that is
    // why B, whose reception is tested, is the sender.
    EXPECT_EQ(1, Send(*m_b, "nobody", ntohs(local.sin_port)));
    // Leaves time for that ICMP answer to come back before the datagram that has to get through.
    Sleep(100);
    ASSERT_EQ(1, Send(*m_a, "somebody", m_portB));
    ASSERT_TRUE(m_receivedB.WaitFor(1));
    EXPECT_EQ("somebody", m_receivedB.Received()[0].data);
}

TEST_F(RelayUdpTest, SendRefusesWhatCannotBeSent)
{
    // The cases keep bare pointers into these two strings, so both must live until the loop is
    // done.
    std::string data = "x";
    std::string tooLong(CIocpServer::MaxSendBytes + 1, 'l');
    struct Case
    {
        const char* fault;
        const char* data;
        int length;
        const char* address;
        // Wider than 16 bits on purpose: 65536 has to reach SendTo uncut, or the first case would
        // be the same as port 0.
        unsigned port;
    } cases[] = {
        {"port whose low 16 bits are 0", data.data(), 1, "127.0.0.1", 65536},
        {"port 0", data.data(), 1, "127.0.0.1", 0},
        {"length 0", data.data(), 0, "127.0.0.1", m_portB},
        {"negative length", data.data(), -1, "127.0.0.1", m_portB},
        {"null data", nullptr, 1, "127.0.0.1", m_portB},
        {"null address", data.data(), 1, nullptr, m_portB},
        {"host name instead of an address", data.data(), 1, "localhost", m_portB},
        {"IPv6 address", data.data(), 1, "::1", m_portB},
        {"address with trailing text", data.data(), 1, "127.0.0.1x", m_portB},
        {"packet over header plus 38400 bytes", tooLong.data(), int(tooLong.size()), "127.0.0.1", m_portB},
    };
    for (const Case& c : cases)
        EXPECT_EQ(0, m_a->SendTo(c.data, c.length, c.address, c.port)) << c.fault;

    // Datagrams from one socket to another on loopback arrive in the order
    // sent: a refused one that went out would come before this one.
    ASSERT_EQ(1, Send(*m_a, "valid", m_portB));
    ASSERT_TRUE(m_receivedB.WaitFor(1));
    EXPECT_EQ("valid", m_receivedB.Received()[0].data) << "a refused send went out";
}

TEST_F(RelayUdpTest, EndedEngineRefusesSends)
{
    // TearDown still destroys this engine afterwards, so an engine must also bear destruction
    // after End.
    m_a->End();
    EXPECT_FALSE(m_a->IsOpen());
    EXPECT_EQ(0, Send(*m_a, "late", m_portB));
}

TEST_F(RelayUdpTest, SecondEngineOnTheSamePortFails)
{
    RecordingReceiver receiver;
    CIocpServer third(&receiver);
    // The fixture's engine B holds the port for the whole test, so binding it again has to fail
    // and leave the new engine closed.
    EXPECT_EQ(0, third.Begin(m_portB));
    EXPECT_FALSE(third.IsOpen());
}

TEST_F(RelayUdpTest, QueuedSendsAllArriveInOrder)
{
    m_a->SetUseSendQueue(true);
    // More than the ring holds, so slots are reused; in bursts that the
    // receiver's socket buffer takes without loss.
    const int count = 1200, burst = 50;
    for (int i = 0; i < count; ++i) {
        ASSERT_EQ(1, Send(*m_a, std::to_string(i), m_portB)) << i;
        // True at i = 49, 99 and so on. At 49 the test waits until 50 datagrams have arrived, so
        // no more than one burst is ever under way.
        if (i % burst == burst - 1) {
            ASSERT_TRUE(m_receivedB.WaitFor(size_t(i + 1))) << i;
        }
    }
    std::vector<Datagram> received = m_receivedB.Received();
    // The exact count also rules out duplicates, which waiting for "at least" 1200 would let
    // through.
    ASSERT_EQ(size_t(count), received.size());
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(std::to_string(i), received[size_t(i)].data);
    // A packet larger than a slot still goes out, outside the ring.
    std::string large(CCircularQueue::SlotBytes + 1, 'L');
    ASSERT_EQ(1, Send(*m_a, large, m_portB));
    ASSERT_TRUE(m_receivedB.WaitFor(size_t(count) + 1));
    EXPECT_EQ(large, m_receivedB.Received().back().data);
}

// --- The ring itself --------------------------------------------------------

class CircularQueueTest : public ::testing::Test
{
protected:
    std::unique_ptr<CCircularQueue> m_queue{new CCircularQueue};
    // Only its address matters: Push wants an owner that is not null, and the tests never use the
    // value.
    int m_owner = 0;
    const char m_data[3] = {'a', 'b', 'c'};
};

// The ring takes one packet fewer than it has slots. The next Push returns -1 and leaves the count
// as it was.
TEST_F(CircularQueueTest, HoldsFourHundredNinetyNinePackets)
{
    for (int i = 0; i < CCircularQueue::SlotCount - 1; ++i)
        ASSERT_GE(m_queue->Push(&m_owner, m_data, 3), 0) << i;
    EXPECT_TRUE(m_queue->IsFull());
    EXPECT_EQ(-1, m_queue->Push(&m_owner, m_data, 3));
    EXPECT_EQ(CCircularQueue::SlotCount - 1, m_queue->Count());
}

TEST_F(CircularQueueTest, CompletionOnEmptyRingChangesNothing)
{
    m_queue->Complete(0);
    m_queue->Complete(1);
    EXPECT_TRUE(m_queue->IsEmpty());
    int slot = m_queue->Push(&m_owner, m_data, 3);
    // The first packet on a new ring goes to slot 1, so one of the stray completions above named
    // the very slot used here. Had it left a mark, the count below would be wrong.
    EXPECT_EQ(1, slot);
    EXPECT_EQ(1, m_queue->Count());
}

// A slot completed before an older one must not free the older one's data.
TEST_F(CircularQueueTest, OutOfOrderCompletionKeepsOlderSlotsInFlight)
{
    // Slots are given back from the oldest on. With second complete and first still open the count
    // stays 2; completing first then releases both at once.
    int first = m_queue->Push(&m_owner, m_data, 3);
    int second = m_queue->Push(&m_owner, m_data, 3);
    m_queue->Complete(second);
    EXPECT_EQ(2, m_queue->Count());
    m_queue->Complete(second);  // twice: no effect
    EXPECT_EQ(2, m_queue->Count());
    m_queue->Complete(first);
    EXPECT_TRUE(m_queue->IsEmpty());
}

TEST_F(CircularQueueTest, RefusesWhatASlotCannotHold)
{
    std::vector<char> big(CCircularQueue::SlotBytes + 1, 'b');
    struct Case
    {
        const char* fault;
        void* owner;
        const char* data;
        int length;
    } cases[] = {
        {"no owner", nullptr, m_data, 3},
        {"no data", &m_owner, nullptr, 3},
        {"length 0", &m_owner, m_data, 0},
        {"longer than a slot", &m_owner, big.data(), int(big.size())},
    };
    for (const Case& c : cases)
        EXPECT_EQ(-1, m_queue->Push(c.owner, c.data, c.length)) << c.fault;
    // A refused Push must not use up a slot, otherwise the ring would slowly fill with entries
    // that nobody completes.
    EXPECT_TRUE(m_queue->IsEmpty());
    int slot = m_queue->Push(&m_owner, m_data, 3);
    EXPECT_EQ(0, memcmp(m_queue->At(slot).data, m_data, 3));
    EXPECT_EQ(3, m_queue->At(slot).length);
}

}  // namespace
