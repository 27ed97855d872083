// The update protocol client against the update server stand-in.
#include <gtest/gtest.h>

#include <ws2tcpip.h>

#include <vector>

#include "classlib/Socket.h"
#include "launcher/LauncherTestSupport.h"
#include "launcher/UpdateClient.h"
#include "outside/updateserver/UpdateServer.h"

using namespace launcher_test;

TEST(UpdateProtocol, VersionQueryBytes)
{
    struct Case
    {
        const char* folder;
        std::string bytes;
    } cases[] = {
        {"ABC", std::string("\x02\x00\x01\x00\x00\x00\x04\x00" "ABC\x02", 12)},
        {"", std::string("\x02\x00\x01\x00\x00\x00\x01\x00\x02", 9)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.bytes, BuildVersionQuery(c.folder)) << c.folder;
    EXPECT_EQ(size_t(38408), BuildVersionQuery(std::string(38399, 'a')).size());
    EXPECT_EQ("", BuildVersionQuery(std::string(38400, 'a')));  // does not fit one packet
}

TEST(UpdateProtocol, ReplyNeedsThreeFields)
{
    struct Case
    {
        std::string payload;
        bool ok;
        const char* version;
        const char* package;
    } cases[] = {
        {"1.2.3\x01pack.zip\x01x\x02", true, "1.2.3", "pack.zip"},
        {"1.2.3\x01pack.zip\x01\x02", true, "1.2.3", "pack.zip"},
        {"1.2.3\x01pack.zip\x02", false, "", ""},
        {"1.2.3\x01pack.zip\x01x", false, "", ""},  // the last field never ends
        {"", false, "", ""},
    };
    for (const Case& c : cases) {
        VersionReply reply;
        EXPECT_EQ(c.ok, ParseVersionReply(c.payload.data(), int(c.payload.size()), reply)) << c.payload;
        EXPECT_EQ(c.version, reply.version);
        EXPECT_EQ(c.package, reply.packageName);
    }
}

namespace {

struct Exchange
{
    int result = 0;
    std::string payload;
    DWORD elapsedMs = 0;
    bool receiving = false;
};

// One query against a stand-in that answers the given way.
Exchange Query(UpdateServerSettings::Reply reply, const ScratchFolder& folder)
{
    UpdateServerSettings settings;
    settings.address = "127.0.0.1";
    settings.tcpPort = 0;
    settings.httpPort = -1;
    settings.version = "1.2.3";
    settings.reply = reply;
    settings.transcriptPath = folder.File(L"server.log");
    CUpdateServer server;
    Exchange exchange;
    if (!server.Start(settings))
        return exchange;
    CUpdateClient client;
    if (!client.Startup() || !client.Connect("127.0.0.1", server.GetTcpPort()))
        return exchange;
    std::vector<char> buffer(kUpdateMaxPayload, 0);
    int length = 0;
    DWORD start = GetTickCount();
    exchange.result = client.QueryServerVersion("Halvenix", buffer.data(), length);
    exchange.elapsedMs = GetTickCount() - start;
    if (exchange.result)
        exchange.payload.assign(buffer.data(), size_t(length));
    // The thread ends by itself on a stream it cannot follow.
    for (int i = 0; i < 100 && client.IsReceiving() && reply == UpdateServerSettings::Oversize; ++i)
        Sleep(20);
    exchange.receiving = client.IsReceiving();
    client.Close();
    return exchange;
}

// An exchange that ends by itself is judged to end before the reply's 5 s
// time-out, which is all that tells it from one that waited the time-out out:
// a busy machine may take a second or two over it.
const DWORD kSoonerThanTheTimeOut = 4500;

}  // namespace

TEST(UpdateClient, QueryAgainstEachServerBehaviour)
{
    ScratchFolder folder(L"updateclient");
    const std::string answer("1.2.3\x01pack.zip\x01x\x02");
    struct Case
    {
        const char* name;
        UpdateServerSettings::Reply reply;
        int result;
        std::string payload;
        DWORD minMs, maxMs;
        bool receiving;
    } cases[] = {
        {"a whole reply", UpdateServerSettings::Normal, 1, answer, 0, kSoonerThanTheTimeOut, true},
        {"a reply in pieces", UpdateServerSettings::SplitHeader, 1, answer, 0, kSoonerThanTheTimeOut, true},
        {"a reply of kind 1", UpdateServerSettings::KindRequest, 0, "", 0, kSoonerThanTheTimeOut, true},
        {"two fields still arrive", UpdateServerSettings::TwoFields, 1, "1.2.3\x01pack.zip\x02", 0,
         kSoonerThanTheTimeOut, true},
        {"a close without reply", UpdateServerSettings::CloseWithoutReply, 0, "", 0, kSoonerThanTheTimeOut, false},
        {"an oversize header closes", UpdateServerSettings::Oversize, 0, "", 0, kSoonerThanTheTimeOut, false},
        // The reply's 5 s time-out: the caller goes on without an answer
        // (the upper bound only tells a time-out from a wait without end).
        {"a silent server", UpdateServerSettings::Silent, 0, "", 4900, 30000, true},
    };
    for (const Case& c : cases) {
        Exchange e = Query(c.reply, folder);
        EXPECT_EQ(c.result, e.result) << c.name;
        EXPECT_EQ(c.payload, e.payload) << c.name;
        EXPECT_GE(e.elapsedMs, c.minMs) << c.name;
        EXPECT_LE(e.elapsedMs, c.maxMs) << c.name;
        EXPECT_EQ(c.receiving, e.receiving) << c.name;
    }
    EXPECT_NE(std::string::npos,
              ReadBytes(folder.File(L"server.log")).find("QUERY command 2 kind 1 length 9 payload Halvenix|"));
}

TEST(UpdateClient, ARefusedAddressFailsAtOnce)
{
    // A port that was just free: nothing listens there.
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    CSocket probe(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    sockaddr_in at = {};
    at.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.1", &at.sin_addr);
    bind(probe, reinterpret_cast<sockaddr*>(&at), sizeof(at));
    int size = sizeof(at);
    getsockname(probe, reinterpret_cast<sockaddr*>(&at), &size);
    probe.Close();

    CUpdateClient client;
    ASSERT_EQ(1, client.Startup());
    DWORD start = GetTickCount();
    EXPECT_EQ(0, client.Connect("127.0.0.1", ntohs(at.sin_port)));
    EXPECT_LT(GetTickCount() - start, kSoonerThanTheTimeOut);
    EXPECT_FALSE(client.IsReceiving());
    EXPECT_EQ(0, client.Connect("no-such-host.invalid", 7084));
    client.Close();
    WSACleanup();
}

TEST(UpdateClient, AReplyAfterTheTimeOutStaysOutOfTheAbandonedBuffer)
{
    ScratchFolder folder(L"updateclient-late");
    UpdateServerSettings settings;
    settings.tcpPort = 0;
    settings.httpPort = -1;
    settings.reply = UpdateServerSettings::SplitHeader;  // the last piece comes after 200 ms
    CUpdateServer server;
    ASSERT_TRUE(server.Start(settings));
    CUpdateClient client;
    ASSERT_EQ(1, client.Startup());
    ASSERT_EQ(1, client.Connect("127.0.0.1", server.GetTcpPort()));

    std::string query = BuildVersionQuery("Halvenix");
    std::vector<unsigned char> request(kUpdatePacketCapacity, 0);
    memcpy(request.data(), query.data(), query.size());
    std::vector<unsigned char> reply(kUpdatePacketCapacity, 0xAB);
    EXPECT_EQ(0, client.Request(request.data(), reply.data(), 1, 50));
    Sleep(600);  // the reply has long arrived by now
    EXPECT_EQ(std::vector<unsigned char>(kUpdatePacketCapacity, 0xAB), reply);
    client.Close();
}
