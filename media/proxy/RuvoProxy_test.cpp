// RuvoProxy.dll through its exports, against the relay server on loopback,
// with raw stream clients as the other participants.
//
// "Receives nothing" is shown without waiting on a clock: after the packets
// that must not arrive, one that must arrive is sent on the same path, and
// it has to be the next one seen.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "classlib/Handle.h"
#include "classlib/Sync.h"
#include "media/proxy/RuvoProxy.h"
#include "testsupport/LogCapture.h"
#include "testsupport/RelayTestSupport.h"

namespace {

using relay_test::Bytes;
using relay_test::MakePacket;
using relay_test::StreamParticipant;

// Copies the characters without a terminating zero, so a packet's payload length equals the
// string's length.
Bytes Text(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// Two lowercase digits per byte, so 0x0a becomes "0a". The loop variable must be unsigned: a
// sign-extended 0x9c would print as eight digits and overrun the three-character buffer.
std::string Hex(const Bytes& bytes)
{
    std::string hex;
    for (unsigned char byte : bytes) {
        char two[3];
        sprintf(two, "%02x", byte);
        hex += two;
    }
    return hex;
}

// --- What the callbacks saw ---------------------------------------------------

struct Delivery
{
    int slot;
    std::string sender;   // "(null)" for a null sender
    std::string payload;
    // Kept apart from the payload text because a broken stream is told with a null payload and
    // length 1; the text is then empty, but the length is still recorded.
    unsigned short length;
};

// Guards g_deliveries, which the relay's receive threads fill while the test thread reads it.
CCriticalSection g_lock;
std::vector<Delivery> g_deliveries;
// Several signals before a wait collapse into one, so a waiter must count the entries, not the
// signals.
CAutoResetEvent g_delivered;

void Record(int slot, const char* sender, const void* payload, unsigned short length)
{
    {
        CCriticalSectionLock guard(g_lock);
        // Sender and payload are valid only during the callback, so both are copied here.
        std::string data;
        if (payload)
            data.assign(static_cast<const char*>(payload), length);
        g_deliveries.push_back({slot, sender ? sender : "(null)", data, length});
    }
    // Signalled after the guard's scope has ended: the entry is already stored, and the woken
    // thread does not run straight into a held lock.
    SetEvent(g_delivered);
}

// The callback signature carries no slot number or context pointer, so each slot gets its own
// instantiation that knows its number.
template <int Slot>
int __stdcall Recorder(const char* sender, const void* payload, unsigned short length)
{
    Record(Slot, sender, payload, length);
    return 0;
}

// Entry n must be Recorder<n>, because SetUp registers entry n in slot n and the tests compare
// that number.
void* const g_recorders[8] = {reinterpret_cast<void*>(&Recorder<0>), reinterpret_cast<void*>(&Recorder<1>),
                              reinterpret_cast<void*>(&Recorder<2>), reinterpret_cast<void*>(&Recorder<3>),
                              reinterpret_cast<void*>(&Recorder<4>), reinterpret_cast<void*>(&Recorder<5>),
                              reinterpret_cast<void*>(&Recorder<6>), reinterpret_cast<void*>(&Recorder<7>)};

// Hands over everything recorded so far and leaves the list empty; a later delivery goes into the
// next batch.
std::vector<Delivery> TakeDeliveries()
{
    CCriticalSectionLock guard(g_lock);
    std::vector<Delivery> taken;
    taken.swap(g_deliveries);
    return taken;
}

// Waits until count deliveries are recorded; false after 10 s.
bool WaitForDeliveries(size_t count)
{
    // The count is checked before each wait, since the deliveries may already be there. A signal
    // left over from an earlier batch costs only one more round.
    for (;;) {
        {
            CCriticalSectionLock guard(g_lock);
            if (g_deliveries.size() >= count)
                return true;
        }
        // The 10 s run anew after each signal that did not complete the count. The lock is
        // released by now, otherwise Record could not add anything.
        if (WaitForSingleObject(g_delivered, 10000) != WAIT_OBJECT_0)
            return false;
    }
}

}  // namespace

// First, before anything in this process has started Winsock.
TEST(RuvoProxyAlone, GetLocalIPStartsWinsockItself)
{
    wchar_t address[48];
    // The fill ensures that a terminating zero found below was written by the call.
    wmemset(address, L'#', 48);
    ASSERT_EQ(1, RuvoRUDProxy_GetLocalIP(address));
    size_t length = wcslen(address);
    EXPECT_GT(length, 7u);
    EXPECT_LE(length, 15u);
}

TEST(RuvoProxyAlone, CallsWithoutProxyDoNothing)
{
    unsigned port = 0;
    wchar_t address[24] = L"";
    EXPECT_EQ(0, RuvoRUDProxy_GetNATInfo(L"127.0.0.1", address, port));
    EXPECT_EQ(0, RuvoRUDProxy_ConfJoin(1));
    EXPECT_EQ(0, RuvoRUDProxy_ConfExit());
    EXPECT_EQ(0, RuvoRUDProxy_AddRmtInConf(L"bob", L"127.0.0.1", 1, L"127.0.0.1", 1, 0, 0));
    char data[4] = "abc";
    EXPECT_EQ(0, RuvoRUDProxy_SendUDPPacket(1, data, 3));
    // These two return nothing to compare; the test only needs them to come back without a proxy.
    RuvoRUDProxy_Logout();
    RuvoRUDProxy_Release();
}

// Runs each test with a fresh proxy named "alice" against one relay server and one log shared by
// the suite. SetUp registers a recorder in slots 0 to 7 before it creates the proxy, and TearDown
// releases the proxy before it clears them. Tests that need the server call Login first; Inject
// reaches the proxy through the server, so it needs that login too. Server modes and the relay
// switch outlive a test and are therefore set back here.
class RuvoProxyTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_log = new testsupport::LogFile(L"ruvoproxy_test.log");
        s_server = new CRelayServer;
        ASSERT_TRUE(relay_test::StartStreamServer(*s_server, 0));
    }

    static void TearDownTestSuite()
    {
        relay_test::StopStreamServer(*s_server);
        delete s_server;
        delete s_log;
    }

    void SetUp() override
    {
        // The server is shared, and the test of unusable NAT answers leaves it in another mode.
        s_server->Command("nat normal");
        for (int slot = 0; slot < 8; ++slot)
            RuvoRUDProxy_SetCallback(slot, g_recorders[slot]);
        // Drops what an earlier test left, so each test counts from zero.
        TakeDeliveries();
        RuvoRUDProxy_SetSelfInfo(L"alice");
        // A result of 1 also shows that the previous test's proxy is gone, since a second one is
        // refused.
        ASSERT_EQ(1, RuvoRUDProxy_Init(Port(), 0));
    }

    void TearDown() override
    {
        RuvoRUDProxy_Release();
        // Undoes the switch of the TCP relay test, so that the next login uses the stream alone.
        RuvoRUDProxy_SetUseTCPRelay(7085, 0);
        for (int slot = 0; slot < 8; ++slot)
            RuvoRUDProxy_SetCallback(slot, nullptr);
    }

    static unsigned short Port() { return s_server->GetPort(); }

    // A failed ASSERT in here ends only this helper; the calling test runs on.
    void Login()
    {
        wchar_t address[24] = L"";
        unsigned port = 0;
        ASSERT_EQ(1, RuvoRUDProxy_GetNATInfo(L"127.0.0.1", address, port));
        EXPECT_STREQ(L"127.0.0.1", address);
        EXPECT_NE(0u, port);
    }

    // Raw bytes to the proxy, as if the server had sent them.
    void Inject(const Bytes& bytes) { ASSERT_EQ("ok 1", s_server->Command("inject alice " + Hex(bytes))); }

    static CRelayServer* s_server;
    static testsupport::LogFile* s_log;
};

CRelayServer* RuvoProxyTest::s_server = nullptr;
testsupport::LogFile* RuvoProxyTest::s_log = nullptr;

TEST_F(RuvoProxyTest, SecondInitCreatesNothing)
{
    EXPECT_EQ(0, RuvoRUDProxy_Init(Port(), 0));
    EXPECT_EQ(0, RuvoRUDProxy_GetSocketType());
}

TEST_F(RuvoProxyTest, MediaOfAllFourChannelsReachTheRoomOnly)
{
    Login();
    ASSERT_EQ(1, RuvoRUDProxy_ConfJoin(5));
    StreamParticipant bob(Port(), "bob"), carol(Port(), "carol");
    bob.Login();
    bob.Join(5);
    carol.Login();
    carol.Join(6);
    // Entered as "BOB" but queried as "bob" below: identifiers match regardless of case.
    ASSERT_EQ(1, RuvoRUDProxy_AddRmtInConf(L"BOB", L"10.0.0.2", 4000, L"127.0.0.1", 4001, 0, 0));

    // From bob: each channel once, to its own callback, with bob's identity.
    for (int channel = 1; channel <= 4; ++channel)
        bob.Send(11 + channel, 5, Text("from bob " + std::to_string(channel)));
    ASSERT_TRUE(WaitForDeliveries(4));
    std::vector<Delivery> got = TakeDeliveries();
    ASSERT_EQ(4u, got.size());
    for (int channel = 1; channel <= 4; ++channel) {
        // Packet type is 11 plus the channel: voice, channel 1, travels as type 12 and must arrive
        // first, in slot 1. The one stream keeps the order of sending.
        EXPECT_EQ(channel, got[size_t(channel - 1)].slot);
        EXPECT_EQ("bob", got[size_t(channel - 1)].sender);
        EXPECT_EQ("from bob " + std::to_string(channel), got[size_t(channel - 1)].payload);
    }
    // Values no count here can reach, so that even the expected 0 for channel 0 must have been
    // written by the call.
    unsigned c0 = 99, c2 = 99, c1 = 99, other = 99, port = 0;
    long path = -1;
    wchar_t address[48] = L"";
    // The counters come in the order channel 0, 2, 1, then the rest.
    RuvoRUDProxy_GetNetworkStatus(L"bob", c0, c2, c1, other, path, address, port);
    EXPECT_EQ(0u, c0);
    EXPECT_EQ(1u, c1);
    EXPECT_EQ(1u, c2);
    // Channels 3 and 4 share this counter, with one packet each.
    EXPECT_EQ(2u, other);
    EXPECT_EQ(1, path) << "on the stream every participant is reached through the server";
    EXPECT_STREQ(L"127.0.0.1", address);
    EXPECT_EQ(4001u, port);

    // From alice: bob gets each channel; carol, in another room, nothing.
    for (int channel = 1; channel <= 4; ++channel) {
        std::string payload = "from alice " + std::to_string(channel);
        EXPECT_EQ(1, RuvoRUDProxy_SendUDPPacket(channel, &payload[0], int(payload.size())));
    }
    for (int channel = 1; channel <= 4; ++channel) {
        RelayPacketInfo info;
        Bytes storage;
        ASSERT_TRUE(bob.Receive(info, storage));
        EXPECT_EQ(11 + channel, info.type);
        EXPECT_EQ("alice", info.senderId);
        EXPECT_EQ(5u, info.conferenceId);
        EXPECT_EQ("from alice " + std::to_string(channel),
                  std::string(reinterpret_cast<const char*>(info.payload), info.payloadLength));
    }
    // Asked only after bob has received all four packets, so media wrongly sent to carol would
    // come before this answer.
    carol.Send(dfUPROXY_CMD_NAT_INFO);
    EXPECT_EQ(dfUPROXY_CMD_NAT_INFO, carol.NextType()) << "carol got media of another room";

    ASSERT_EQ(1, RuvoRUDProxy_ConfExit());
    RuvoRUDProxy_GetNetworkStatus(L"bob", c0, c2, c1, other, path, address, port);
    EXPECT_STREQ(L"", address) << "an answered exit empties the table";
    RuvoRUDProxy_Logout();
    char data[2] = "x";
    EXPECT_EQ(0, RuvoRUDProxy_SendUDPPacket(1, data, 1)) << "the stream is closed after a logout";
    EXPECT_TRUE(TakeDeliveries().empty()) << "a logout is no broken stream";
}

TEST_F(RuvoProxyTest, OwnAndUnknownTypesReachNoCallback)
{
    Login();
    // Type 13 is video and would reach slot 2; only the sender, equal to "alice" apart from case,
    // keeps it out.
    Inject(MakePacket(13, 1, "ALICE", Text("own, other case")));
    Inject(MakePacket(18, 1, "dave", Text("type 18")));
    Inject(MakePacket(45, 1, "dave", Text("type 45")));
    Inject(MakePacket(47, 1, "dave", Text("type 47")));
    // Of another conference and not in the table: still delivered on the stream.
    Inject(MakePacket(42, 7, "dave", Text("fan-out video")));
    ASSERT_TRUE(WaitForDeliveries(1));
    std::vector<Delivery> got = TakeDeliveries();
    ASSERT_EQ(1u, got.size());
    // Type 42 lands in the same slot as type 13, the video channel.
    EXPECT_EQ(2, got[0].slot);
    EXPECT_EQ("dave", got[0].sender);
    EXPECT_EQ("fan-out video", got[0].payload);
}

TEST_F(RuvoProxyTest, StreamFramesPacketsAcrossPieces)
{
    Login();
    // Two whole packets in one piece: the receiver must go on with the bytes left after the first.
    Bytes two = MakePacket(15, 1, "dave", Text("first"));
    Bytes second = MakePacket(15, 1, "dave", Text("second"));
    two.insert(two.end(), second.begin(), second.end());
    Inject(two);
    Bytes split = MakePacket(14, 1, "dave", Text("in three pieces"));
    // The payload length sits at offsets 32 and 33, so this piece ends before it and the packet's
    // size is still unknown.
    Inject(Bytes(split.begin(), split.begin() + 10));
    // Brings the length field in, up to offset 39; the rest follows in the last piece.
    Inject(Bytes(split.begin() + 10, split.begin() + 40));
    Inject(Bytes(split.begin() + 40, split.end()));
    ASSERT_TRUE(WaitForDeliveries(3));
    std::vector<Delivery> got = TakeDeliveries();
    ASSERT_EQ(3u, got.size());
    EXPECT_EQ("first", got[0].payload);
    EXPECT_EQ("second", got[1].payload);
    EXPECT_EQ(3, got[2].slot);
    EXPECT_EQ("in three pieces", got[2].payload);
}

// A stream whose framing is lost must not feed garbage to the callbacks as
// media; it is closed, logged, reported on slot 7, and a login connects anew.
TEST_F(RuvoProxyTest, BrokenStreamIsReportedAndALoginConnectsAgain)
{
    struct Case
    {
        const char* how;
        bool closeByServer;
    } cases[] = {{"server closed the stream", true}, {"header announcing 40000 bytes", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        Login();
        if (c.closeByServer) {
            ASSERT_EQ("ok 1", s_server->Command("close alice"));
        } else {
            Bytes hostile = MakePacket(15, 1, "dave", Text("x"));
            // Low byte first: 0x9C40 is 40000, above the 38,400 bytes a payload may have.
            hostile[32] = 0x40;  // payload length 40000
            hostile[33] = 0x9C;
            // Bytes that would reach a callback if the announced length were believed or the
            // reading went on.
            hostile.insert(hostile.end(), 64, 'g');
            Inject(hostile);
        }
        ASSERT_TRUE(WaitForDeliveries(1));
        std::vector<Delivery> got = TakeDeliveries();
        // Exactly one: the break is told once, and none of the bytes sent in the second case
        // arrives as chat.
        ASSERT_EQ(1u, got.size());
        EXPECT_EQ(7, got[0].slot);
        EXPECT_EQ("(null)", got[0].sender);
        EXPECT_EQ(1, got[0].length);
        EXPECT_NE(std::string::npos, s_log->Bytes().find("Relay stream broken"));

        char data[2] = "x";
        // Sending does not reconnect by itself; it stays refused until the next login.
        EXPECT_EQ(0, RuvoRUDProxy_SendUDPPacket(4, data, 1));
        Login();
        EXPECT_EQ(1, RuvoRUDProxy_SendUDPPacket(4, data, 1));
        RuvoRUDProxy_Logout();
    }
}

TEST_F(RuvoProxyTest, NatAnswerWithoutAUsableAddressIsNoAnswer)
{
    const char* modes[] = {"longaddress", "onefield"};
    for (const char* mode : modes) {
        SCOPED_TRACE(mode);
        ASSERT_EQ("ok", s_server->Command(std::string("nat ") + mode));
        wchar_t address[24];
        // Marks that must survive: a failed call leaves both the address and the port untouched.
        wmemset(address, L'#', 24);
        unsigned port = 12345;
        EXPECT_EQ(0, RuvoRUDProxy_GetNATInfo(L"127.0.0.1", address, port));
        EXPECT_EQ(L'#', address[0]);
        EXPECT_EQ(12345u, port);
        RuvoRUDProxy_Logout();
    }
    EXPECT_NE(std::string::npos, s_log->Bytes().find("GetNATInfo error : wait time = "));
}

TEST_F(RuvoProxyTest, SendsThatCannotGoAreRefused)
{
    // One byte over the limit of a plain send. The fan-out case uses only the first 38400 bytes of
    // it, a length the fan-out send already refuses.
    std::vector<char> big(38401, 'b');
    char data[4] = "abc";
    EXPECT_EQ(0, RuvoRUDProxy_SendUDPPacket(1, data, 3)) << "before the server address is known";
    EXPECT_EQ(0, RuvoRUDProxy_ConfJoin(3)) << "before the server address is known";
    Login();
    char localhost[] = "localhost", ipv6[] = "::1", loopback[] = "127.0.0.1";
    struct Case
    {
        const char* fault;
        // The calls run while the array is being filled, after the login; the loop below only
        // compares the stored results.
        int result;
    } cases[] = {
        {"channel 7", RuvoRUDProxy_SendUDPPacket(7, data, 3)},
        {"channel -1", RuvoRUDProxy_SendUDPPacket(-1, data, 3)},
        {"payload over 38400 bytes", RuvoRUDProxy_SendUDPPacket(1, big.data(), int(big.size()))},
        {"host name as fan-out target", RuvoRUDProxy_SendUDPPacketDx(1, localhost, 5000, data, 3)},
        {"IPv6 fan-out target", RuvoRUDProxy_SendUDPPacketDx(1, ipv6, 5000, data, 3)},
        {"fan-out payload over 38400 bytes", RuvoRUDProxy_SendUDPPacketDx(1, loopback, 5000, big.data(), 38400)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(0, c.result) << c.fault;
    // The same data goes through with a valid channel and target, so the refusals above came from
    // the changed arguments.
    EXPECT_EQ(1, RuvoRUDProxy_SendUDPPacket(1, data, 3));
    EXPECT_EQ(1, RuvoRUDProxy_SendUDPPacketDx(1, loopback, 5000, data, 3));
}

// With the TCP relay on, whiteboard and chat travel only through it; logins
// and joins are answered there first, then on the stream.
TEST_F(RuvoProxyTest, TcpRelayCarriesWhiteboardAndChat)
{
    // Must precede the login, which has to reach the relay as well as the stream.
    RuvoRUDProxy_SetUseTCPRelay(s_server->GetRelayPort(), 1);
    Login();
    ASSERT_EQ(1, RuvoRUDProxy_ConfJoin(5));
    // Dave listens on the relay port and bob on the stream port, so each sees just one of the two
    // paths.
    StreamParticipant dave(s_server->GetRelayPort(), "dave"), bob(Port(), "bob");
    dave.Login();
    dave.Join(5);
    bob.Login();
    bob.Join(5);

    char chat[] = "chat over the relay";
    EXPECT_EQ(1, RuvoRUDProxy_SendUDPPacket(4, chat, int(strlen(chat))));
    RelayPacketInfo info;
    Bytes storage;
    ASSERT_TRUE(dave.Receive(info, storage));
    EXPECT_EQ(15, info.type);
    EXPECT_EQ("alice", info.senderId);
    // Voice keeps to the stream, and the chat did not travel it.
    char voice[] = "voice";
    EXPECT_EQ(1, RuvoRUDProxy_SendUDPPacket(1, voice, 5));
    // Had the chat travelled the stream too, its type 15 would have come before this 12.
    EXPECT_EQ(12, bob.NextType());

    dave.Send(14, 5, Text("drawing"));
    ASSERT_TRUE(WaitForDeliveries(1));
    std::vector<Delivery> got = TakeDeliveries();
    ASSERT_EQ(1u, got.size());
    // Type 14 is channel 3, so whiteboard packets from the relay reach the same callback slot as
    // those from the stream.
    EXPECT_EQ(3, got[0].slot);
    EXPECT_EQ("dave", got[0].sender);
    EXPECT_EQ("drawing", got[0].payload);
    RuvoRUDProxy_Logout();
}

TEST_F(RuvoProxyTest, ParticipantTableHoldsFifty)
{
    for (int i = 0; i < 50; ++i) {
        std::wstring id = L"user" + std::to_wstring(i);
        ASSERT_EQ(1, RuvoRUDProxy_AddRmtInConf(id.c_str(), L"10.0.0.1", 1, L"10.0.0.2", 2, 0, 0)) << i;
    }
    // The 51st identifier is refused while user0 to user49 fill the table.
    EXPECT_EQ(0, RuvoRUDProxy_AddRmtInConf(L"late", L"10.0.0.1", 1, L"10.0.0.2", 2, 0, 0));
    // Removal ignores case as well and frees the place of "user7".
    RuvoRUDProxy_RemoveRmtFromConf(L"USER7");
    EXPECT_EQ(1, RuvoRUDProxy_AddRmtInConf(L"late", L"10.0.0.1", 1, L"10.0.0.2", 2, 0, 0));
    // The table is full again, yet a known identifier is accepted because it takes over its own
    // entry.
    EXPECT_EQ(1, RuvoRUDProxy_AddRmtInConf(L"late", L"10.0.0.3", 3, L"10.0.0.4", 4, 0, 0)) << "replaces";
}

// --- Callbacks run outside the proxy's locks ------------------------------------

namespace {

// Manual-reset events stay set once signalled, so a thread that comes late to the wait still
// passes.
CManualResetEvent g_entered;
CManualResetEvent g_release;
volatile LONG g_returned = 0;
volatile LONG g_otherThreadDone = 0;

DWORD WINAPI AddParticipant(void*)
{
    // Needs the proxy's lock, so it cannot finish while a receive thread holds that lock.
    RuvoRUDProxy_AddRmtInConf(L"erin", L"10.0.0.1", 1, L"10.0.0.2", 2, 0, 0);
    return 0;
}

// A chat callback that waits for the UI thread, as a cross-thread window message does.
int __stdcall WaitingChat(const char* sender, const void* payload, unsigned short length)
{
    CHandle ui(CreateThread(nullptr, 0, AddParticipant, nullptr, 0, nullptr));
    // If the lock were held during the callback, the other thread could not finish before the
    // callback returned; this wait would time out and the flag stay 0.
    if (ui.Wait(10000) == WAIT_OBJECT_0)
        InterlockedExchange(&g_otherThreadDone, 1);
    ui.Close();
    // Set after the flag, so the test reads the final result once it wakes.
    SetEvent(g_entered);
    // Keeps the callback running until the test lets it go; the limit stops a failed test from
    // blocking the receive thread for good.
    WaitForSingleObject(g_release, 10000);
    InterlockedExchange(&g_returned, 1);
    return 0;
}

DWORD WINAPI ClearChatCallback(void*)
{
    // Called on a thread of its own because it blocks until the running callback has returned.
    RuvoRUDProxy_SetCallback(4, nullptr);
    return 0;
}

}  // namespace

TEST_F(RuvoProxyTest, CallbackMayWaitForAThreadThatTakesTheProxyLock)
{
    // Afresh for each run of the test (--gtest_repeat).
    g_entered.Reset();
    g_release.Reset();
    InterlockedExchange(&g_returned, 0);
    InterlockedExchange(&g_otherThreadDone, 0);
    Login();
    RuvoRUDProxy_SetCallback(4, reinterpret_cast<void*>(&WaitingChat));
    Inject(MakePacket(15, 1, "dave", Text("chat")));
    // Longer than the callback's own 10 s wait, so a held lock shows in the next check and not as
    // a timeout here.
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(g_entered, 20000));
    EXPECT_EQ(1, g_otherThreadDone) << "the receive lock was held during the callback";

    // Clearing the slot waits for the callback that is running in it.
    CHandle clearing(CreateThread(nullptr, 0, ClearChatCallback, nullptr, 0, nullptr));
    // The callback is still waiting for g_release, so the clearing thread must not have finished.
    EXPECT_EQ(WAIT_TIMEOUT, clearing.Wait(300));
    SetEvent(g_release);
    ASSERT_EQ(WAIT_OBJECT_0, clearing.Wait(10000));
    // The callback sets this as its last step, so a 0 would mean that SetCallback did not wait for
    // it.
    EXPECT_EQ(1, g_returned) << "SetCallback returned while the callback still ran";
}
