// The login's steps without a window, against the conference and relay
// server stand-ins run in this process: each way a login ends, with what the
// user is told, the requests that reached the server, and whether the
// connection stays for the caller to log out.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "conference/LoginSequence.h"
#include "conference/MngrLoggedInUserList.h"
#include "conference/MngrServer.h"
#include "conference/ServerRunTestSupport.h"
#include "foundation/AppGlobals.h"
#include "foundation/LoadResString.h"
#include "media/proxy/RuvoProxy.h"
#include "interfaces/ruvoserver.h"
#include "resources/resource.h"
#include "testsupport/ServerLibraryCopy.h"
#include "testsupport/WaitUntil.h"

using namespace brivant_test;

namespace {

// The server library and the relay library as the main dialog starts them,
// without the main dialog: no server event is taken.
class LoginSequenceTest : public ServersTest
{
protected:
    LoginSequenceTest() : ServersTest(L"loginsequence") {}

    void SetUp() override
    {
        ServersTest::SetUp();
        RuvoServer_Init();
        RuvoServer_SetCallbackFunc(nullptr);
        ASSERT_EQ(1, RuvoRUDProxy_Init(static_cast<unsigned short>(GetRelayPort()), 0));
    }
    void TearDown() override
    {
        g_mngrServer.Disconnect();
        RuvoRUDProxy_Logout();
        RuvoRUDProxy_Release();
        g_mngrLoggedInUserList.Clear();
        ServersTest::TearDown();
    }
};

TEST_F(LoginSequenceTest, EachEndOfTheLoginWithItsTextRequestsAndConnection)
{
    // Another user is logged in throughout.
    server_test::LibraryCopy carol(L"RuvoServerClientA.dll", 0);
    ASSERT_TRUE(carol.Connect(m_server.GetPort()));
    carol.LogIn(L"grp(carol)", kTestPassword);
    server_test::LibraryCopy other(L"RuvoServerClientB.dll", 1);
    const auto text = [](UINT id) { return std::wstring(LoadResString(id)); };
    struct Case {
        const char* what;
        std::function<void()> arrange;
        LoginResult result;
        std::wstring text;
        std::vector<int> requests;  // of this login's connection, in order
        bool loggedIn;              // left logged in for the caller to log out, else disconnected
    } const cases[] = {
        {"wrong password", [&] { SetPassword("guess"); }, LoginResult::Refused, text(IDS_CHECK_PASSWORD),
         {226, 227, 9}, false},
        {"login failed at the server", [&] { m_server.Command("status 9 3"); }, LoginResult::Refused,
         text(IDS_LOGIN_FAILED), {226, 227, 9}, false},
        {"identifier in use",
         [&] {
             ASSERT_TRUE(other.Connect(m_server.GetPort()));
             other.LogIn(L"grp(alice)", kTestPassword);
         },
         LoginResult::IdInUse,
         [] {
             CStringW inUse;
             inUse.Format(LoadResString(IDS_ID_IN_USE), L"grp(alice)");
             return std::wstring(inUse);
         }(),
         {226, 227}, false},
        {"server absent", [] { g_pAppConfig->GetServerConfig()->port = 1; }, LoginResult::ServerUnreachable,
         text(IDS_SERVER_NO_RESPONSE), {}, false},
        {"no network information", [] { SetEnvironmentVariableW(L"OUTSIDE_WIRELO_FAIL", L"1"); },
         LoginResult::NoNetworkInfo, text(IDS_NETWORK_INFO_FAILED), {226, 227, 9}, false},
        {"no usable public address from the relay", [&] { m_relay.Command("nat onefield"); },
         LoginResult::NoRelayAnswer, text(IDS_UDP_NO_RESPONSE), {226, 227, 9}, true},
        {"addresses refused", [&] { m_server.Command("status 173 3"); }, LoginResult::AddressRefused,
         text(IDS_USER_UPDATE_FAILED), {226, 227, 9, 15, 173}, true},
        {"logged in", [] {}, LoginResult::LoggedIn, L"", {226, 227, 9, 15, 173, 226, 227}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        g_strPublicIp = L"";
        g_nPublicPort = 0;
        const std::string mark = ServerTranscript();
        const LoginOutcome outcome = CLoginSequence().Run(L"alice");
        EXPECT_EQ(c.result, outcome.result);
        EXPECT_EQ(c.text, std::wstring(outcome.text));
        EXPECT_EQ(CStringW(L"grp(alice)"), g_strConfUserId);
        // This login's requests: the new lines of the newest client.
        const std::string added = ServerTranscript().substr(mark.size());
        std::smatch open;
        std::vector<int> requests;
        std::string client;
        if (std::regex_search(added, open, std::regex("client ([0-9]+) open"))) {
            client = open[1].str();
            requests = RequestsOf(added, client);
        }
        EXPECT_EQ(c.requests, requests);
        const std::regex closedLine("client " + client + "( \\[[^\\]]*\\])? closed");
        const auto closedAtServer = [&] {
            return testsupport::WaitUntil([&] { return std::regex_search(ServerTranscript(), closedLine); }, 10000);
        };
        if (c.result == LoginResult::LoggedIn) {
            // The users read again after the login include the own one.
            EXPECT_TRUE(g_mngrLoggedInUserList.Contains(L"grp(alice)"));
            EXPECT_TRUE(g_mngrLoggedInUserList.Contains(L"grp(carol)"));
            EXPECT_FALSE(g_strPublicIp.IsEmpty());
            EXPECT_NE(0, g_nPublicPort);
        }

        if (c.loggedIn) {
            // The server still has the login, until it is dropped here; then
            // what the window's logout does of the connections.
            EXPECT_EQ("ok 1", m_server.Command("drop grp(alice)"));
            g_mngrServer.Disconnect();
            RuvoRUDProxy_Logout();
        } else if (!client.empty()) {
            EXPECT_TRUE(closedAtServer()) << "the connection of a login that failed is closed";
        }

        // The case undone; the next login must not find the other program's
        // identifier still listed.
        const size_t closed = Occurrences(ServerTranscript(), "[grp(alice)] closed");
        other.Disconnect();
        if (c.result == LoginResult::IdInUse)
            testsupport::WaitUntil(
                [&] { return Occurrences(ServerTranscript(), "[grp(alice)] closed") != closed; }, 10000);
        m_server.Command("status 9 off");
        m_server.Command("status 173 off");
        m_relay.Command("nat normal");
        SetPassword(kTestPassword);
        SetEnvironmentVariableW(L"OUTSIDE_WIRELO_FAIL", nullptr);
        g_pAppConfig->GetServerConfig()->port = m_server.GetPort();
    }
}

}  // namespace
