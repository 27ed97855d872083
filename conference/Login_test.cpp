// Login, logout and a lost connection against the conference server and the
// relay server stand-ins, run in this process: UI type 1 logs in at start
// with the requests in their order; every refusal shows its text and leaves
// the user logged out; a connection lost during a meeting ends the meeting
// here too, and the next login and invitation work.
//
// Each login waits for the server's replies and the relay's address answer;
// the whole test takes some twenty seconds.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <regex>
#include <thread>
#include <string>
#include <vector>

#include "classlib/Handle.h"
#include "conference/DlgConfceEx.h"
#include "conference/DlgUserList.h"
#include "conference/MngrConfce.h"
#include "conference/MngrLoggedInUserList.h"
#include "conference/MngrServer.h"
#include "foundation/AppGlobals.h"
#include "foundation/ConfigStore.h"
#include "foundation/LoadResString.h"
#include "brivant/BrivantApp.h"
#include "brivant/BrivantDlg.h"
#include "conference/ServerRunTestSupport.h"
#include "conference/WindowTestSupport.h"
#include "media/bindings/ModuleStarter.h"
#include "resources/resource.h"
#include "testsupport/ServerLibraryCopy.h"
#include "testsupport/MessagePump.h"
#include "view/DlgVideoFrame.h"

using namespace brivant_test;

namespace {

const char* const kPassword = kTestPassword;

class LoginTest : public ServersTest
{
protected:
    LoginTest() : ServersTest(L"login") {}
};

TEST_F(LoginTest, UiType1LogsInAtStartInTheProtocolsOrderAndLogsOut)
{
    UseUiType(1);
    // Another user is logged in: the user list comes in a page.
    server_test::LibraryCopy other(L"RuvoServerClientA.dll", 0);
    ASSERT_TRUE(other.Connect(m_server.GetPort()));
    other.LogIn(L"grp(carol)", kPassword);
    bool loggedIn = false;
    ASSERT_TRUE(RunProgram({
        {[] { return State(1); }, [&] { loggedIn = true; }},
        {nullptr, [] { g_pConfceDlg->LoginView().OnLoginButton(); }},
        {[] { return State(0); }, nullptr},
    }));
    EXPECT_TRUE(loggedIn);
    EXPECT_TRUE(boxes.texts.empty()) << std::string(boxes.texts.empty() ? "" : "box shown");
    const std::string server = ServerTranscript();
    // The user list once more after the login: the server tells of logins
    // only those logged in.
    EXPECT_EQ((std::vector<int>{226, 227, 9, 15, 173, 226, 227}), RequestsOf(server, "2"));
    EXPECT_NE(std::string::npos, server.find("[grp(alice)] closed")) << "logout disconnects";
    const std::string relay = RelayTranscript();
    EXPECT_NE(std::string::npos, relay.find("type 1 ")) << "the relay's address query";
    EXPECT_NE(std::string::npos, relay.find("logged out"));
    EXPECT_EQ(CStringW(L"grp(alice)"), g_strConfUserId);
    // The registry keeps the name with its terminating zero.
    CRegKey key;
    ASSERT_EQ(ERROR_SUCCESS, key.Open(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Tamsell", KEY_READ));
    wchar_t name[16] = {};
    DWORD type = 0, size = sizeof(name);
    EXPECT_EQ(ERROR_SUCCESS, key.QueryValue(L"Name", &type, name, &size));
    EXPECT_EQ(DWORD(REG_SZ), type);
    EXPECT_EQ(DWORD(6 * sizeof(wchar_t)), size) << "\"alice\" and its terminator";
    EXPECT_STREQ(L"alice", name);
}

// Another user logs in or out at each moment of our own login; the user
// list ends as the server has it, each user once. The server holds its reply
// to one of our requests while the other user acts, so that each moment is
// met exactly.
TEST_F(LoginTest, AUserLoggingInOrOutWhileWeLogInIsListedAsTheServerHasIt)
{
    server_test::LibraryCopy carol(L"RuvoServerClientA.dll", 0);
    bool carolConnected = false;
    // A control command waits for the server's loop: what carol's request
    // or her leaving caused (our events among it) is in the transcript.
    auto serverDone = [&] { m_server.Command("echo off"); };
    auto carolIn = [&] {
        carolConnected = carol.Connect(m_server.GetPort());
        const std::wstring id = L"grp(carol)";
        const bool in = carolConnected &&
                        carol.Request(9, server_test::PacketText({id, server_test::WideDigest(kPassword), id, id, L"F",
                                                                  L"", L"", L"", L"", L"", L"", L""})) == 1 &&
                        carol.status == 2;
        serverDone();
        return in;
    };
    auto carolOut = [&] {
        if (!carolConnected)
            return true;
        auto closed = [&] { return Occurrences(ServerTranscript(), "[grp(carol)] closed"); };
        const size_t before = closed();
        carol.Disconnect();
        carolConnected = false;
        const DWORD until = GetTickCount() + 10000;
        while (closed() == before && static_cast<LONG>(until - GetTickCount()) > 0)
            Sleep(10);
        serverDone();
        return closed() > before;
    };
    auto inAndOut = [&] { return carolIn() && carolOut(); };
    const std::function<bool()> nothing;
    struct Case {
        const char* name;
        std::function<bool()> before;   // before our login starts
        int held;                       // our request whose reply waits ...
        std::function<bool()> during;   // ... while this runs
        std::function<bool()> after;    // once we are logged in
        int listed;                     // carol's records and rows at the end
    } const cases[] = {
        {"in before our list", carolIn, 0, nothing, nothing, 1},
        {"in between our list and our login", nothing, 226, carolIn, nothing, 1},
        {"out between our list and our login", carolIn, 227, carolOut, nothing, 0},
        {"in while our login completes", nothing, 173, carolIn, nothing, 1},
        {"in and out while our login completes", nothing, 173, inAndOut, nothing, 0},
        {"in after our login", nothing, 0, nothing, carolIn, 1},
    };

    // Every event the server sent us has been handled: the timer that takes
    // each step comes only once the posted messages are done.
    auto settled = [&] {
        return log.Starting(L"DispatchServerEvent : ").size() == Occurrences(ServerTranscript(), "[grp(alice)] event ");
    };
    auto heldReplies = [&](int command) {
        const std::string server = ServerTranscript();
        const std::regex held("reply " + std::to_string(command) + " seq [0-9]+ status [0-9]+ held");
        return std::distance(std::sregex_iterator(server.begin(), server.end(), held), std::sregex_iterator());
    };
    std::vector<std::string> failures;
    std::vector<int> records(std::size(cases), -1), rows(std::size(cases), -1);
    std::thread helper;
    std::vector<Step> steps;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        steps.push_back({[] { return State(0); }, [&, i] {
            if (c.before && !c.before())
                failures.push_back(std::string(c.name) + ": carol's action before our login failed");
            if (c.held != 0) {
                m_server.Command("hold " + std::to_string(c.held) + " on");
                const auto heldBefore = heldReplies(c.held);
                helper = std::thread([&, heldBefore] {
                    const DWORD until = GetTickCount() + 15000;
                    while (heldReplies(c.held) == heldBefore && static_cast<LONG>(until - GetTickCount()) > 0)
                        Sleep(10);
                    if (heldReplies(c.held) == heldBefore || !c.during())
                        failures.push_back(std::string(c.name) + ": carol's action during our login failed");
                    m_server.Command("hold " + std::to_string(c.held) + " off");
                });
            }
            g_pConfceDlg->LoginView().Login();
            if (helper.joinable())
                helper.join();
        }});
        steps.push_back({[] { return State(1); }, [&] {
            if (c.after && !c.after())
                failures.push_back(std::string(c.name) + ": carol's action after our login failed");
        }});
        steps.push_back({settled, [&, i] {
            records[i] = 0;
            for (int r = 0; r < g_mngrLoggedInUserList.GetCount(); ++r)
                records[i] += lstrcmpiW(g_mngrLoggedInUserList.GetAt(r)->userId, L"grp(carol)") == 0;
            rows[i] = 0;
            if (CDlgUserList* list = g_pConfceDlg->UserListPlace().GetUserList()) {
                for (int r = 0; r < list->GetCount(); ++r)
                    rows[i] += list->GetUserId(r).CompareNoCase(L"grp(carol)") == 0;
            }
            g_pConfceDlg->LoginView().OnLoginButton();
            if (!carolOut())
                failures.push_back(std::string(c.name) + ": carol did not leave");
        }});
    }
    steps.push_back({[] { return State(0); }, nullptr});
    ASSERT_TRUE(RunProgram(steps, 120000)) << "steps taken: " << Progress().next << "\n" << ServerTranscript();
    EXPECT_TRUE(failures.empty()) << failures.front();
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(cases[i].listed, records[i]) << cases[i].name << ": carol's records";
        EXPECT_EQ(cases[i].listed, rows[i]) << cases[i].name << ": carol's rows in the user list";
    }
    if (HasFailure()) {
        std::string dispatched;
        for (const LogLine& line : log.Starting(L"DispatchServerEvent : "))
            dispatched += std::string(line.text.begin(), line.text.end()) + "\n";
        ADD_FAILURE() << "server:\n" << ServerTranscript() << "\nevents handled:\n" << dispatched;
    }
}

TEST_F(LoginTest, RefusalsShowTheirTextsAndLeaveTheUserLoggedOut)
{
    server_test::LibraryCopy other(L"RuvoServerClientA.dll", 0);
    std::thread dropper;
    struct Case {
        const char* what;
        std::function<void()> before;
        std::wstring text;
        std::vector<int> requests;  // of this client
    } cases[] = {
        {"wrong password", [&] { SetPassword("guess"); }, std::wstring(LoadResString(IDS_CHECK_PASSWORD)),
         {226, 9}},
        {"status 13", [&] { m_server.Command("status 9 13"); }, std::wstring(LoadResString(IDS_CHECK_USER_ID)),
         {226, 9}},
        {"status 3", [&] { m_server.Command("status 9 3"); }, std::wstring(LoadResString(IDS_LOGIN_FAILED)),
         {226, 9}},
        {"status 0", [&] { m_server.Command("status 9 0"); }, std::wstring(LoadResString(IDS_LOGIN_FAILED)),
         {226, 9}},
        {"duplicate identifier",
         [&] {
             ASSERT_TRUE(other.Connect(m_server.GetPort()));
             other.LogIn(L"grp(alice)", kPassword);
         },
         [] {
             CStringW text;
             text.Format(LoadResString(IDS_ID_IN_USE), L"grp(alice)");
             return std::wstring(text);
         }(),
         {226, 227}},
        {"no network address", [] { SetEnvironmentVariableW(L"OUTSIDE_WIRELO_FAIL", L"1"); },
         std::wstring(LoadResString(IDS_NETWORK_INFO_FAILED)), {226, 9}},
        {"address refused", [&] { m_server.Command("status 173 3"); },
         std::wstring(LoadResString(IDS_USER_UPDATE_FAILED)), {226, 9, 15, 173}},
        {"server absent", [] { theApp.m_config.GetServerConfig()->port = 1; },
         std::wstring(LoadResString(IDS_SERVER_NO_RESPONSE)), {}},
        // One failure, one box: the lost connection's, not a login failure under it.
        {"connection lost while the login waits",
         [&] { dropper = DropWhileHeld(9, "grp(alice)"); },
         std::wstring(LoadResString(IDS_SERVER_CONNECTION_LOST)), {226, 9}},
    };
    // One run of the program takes the cases in turn.
    struct Seen {
        int result = -1;
        int state = -1;
        std::vector<std::wstring> texts;
        std::vector<int> requests;
    };
    std::vector<Seen> seen(std::size(cases));
    std::vector<Step> steps;
    for (size_t i = 0; i < std::size(cases); ++i) {
        steps.push_back({[] { return State(0); }, [&, i] {
                             Case& c = cases[i];
                             c.before();
                             const std::string mark = ServerTranscript();
                             boxes.texts.clear();
                             seen[i].result = g_pConfceDlg->LoginView().Login();
                             if (dropper.joinable())
                                 dropper.join();
                             // A lost connection's box comes with the messages that follow.
                             testsupport::PumpFor(500);
                             seen[i].state = static_cast<int>(g_nLoginState);
                             seen[i].texts = boxes.texts;
                             // This client's requests: the new lines of the newest client.
                             const std::string added = ServerTranscript().substr(mark.size());
                             std::smatch open;
                             if (std::regex_search(added, open, std::regex("client ([0-9]+) open")))
                                 seen[i].requests = RequestsOf(added, open[1].str());
                             // Undo the case's change.
                             m_server.Command("status 9 off");
                             m_server.Command("status 173 off");
                             m_server.Command("hold 9 off");
                             SetPassword(kPassword);
                             SetEnvironmentVariableW(L"OUTSIDE_WIRELO_FAIL", nullptr);
                             theApp.m_config.GetServerConfig()->port = m_server.GetPort();
                             other.Disconnect();
                         }});
    }
    ASSERT_TRUE(RunProgram(steps, 120000));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(0, seen[i].result);
        EXPECT_EQ(0, seen[i].state);
        ASSERT_EQ(1u, seen[i].texts.size());
        EXPECT_EQ(cases[i].text, seen[i].texts[0]);
        EXPECT_EQ(cases[i].requests, seen[i].requests);
    }
}

// The server's connection, or the relay's stream (without which no media
// goes anywhere and no meeting can start), is lost in a meeting: the meeting
// ends here with one box, the user is logged out, and the next login and
// invitation work.
TEST_F(LoginTest, LostConnectionEndsTheMeetingHereAndTheNextLoginWorks)
{
    server_test::LibraryCopy bob(L"RuvoServerClientA.dll", 0);
    ASSERT_TRUE(bob.Connect(m_server.GetPort()));
    bob.LogIn(L"grp(bob)", kPassword);
    struct Case {
        const char* what;
        std::function<std::string()> lose;
    } const cases[] = {
        {"the server drops the connection", [&] { return m_server.Command("drop grp(alice)"); }},
        {"the relay closes the stream", [&] { return m_relay.Command("close grp(alice)"); }},
    };
    const std::wstring lost = std::wstring(LoadResString(IDS_SERVER_CONNECTION_LOST));
    struct Seen {
        bool inRoomBeforeLoss = false;
        std::string lossCommand;
        std::vector<std::wstring> boxes;  // from the loss to the next login
        bool roomAfterLoss = true;
    };
    std::vector<Seen> seen(std::size(cases));
    std::vector<Step> steps;
    for (size_t i = 0; i < std::size(cases); ++i) {
        steps.push_back({[] { return State(0); }, [] { g_pConfceDlg->LoginView().Login(); }});
        steps.push_back({[] { return State(1); }, [] { g_pConfceDlg->InviteUser(L"grp(bob)"); }});
        steps.push_back({[] { return State(2); }, [&, i] {
                             seen[i].inRoomBeforeLoss = g_mngrConfce.IsInRoom();
                             boxes.texts.clear();
                             seen[i].lossCommand = cases[i].lose();
                         }});
        steps.push_back({[] { return State(0); }, [&, i] {
                             // Whatever else of the loss was on its way has come.
                             testsupport::PumpFor(1000);
                             seen[i].boxes = boxes.texts;
                             seen[i].roomAfterLoss = g_mngrConfce.IsInRoom();
                             g_pConfceDlg->LoginView().Login();
                         }});
        steps.push_back({[] { return State(1); }, [] { g_pConfceDlg->InviteUser(L"grp(bob)"); }});
        steps.push_back({[] { return State(2); }, [] { g_pConfceDlg->EndConference(); }});
        steps.push_back({[] { return State(1); }, [] { g_pConfceDlg->LoginView().OnLoginButton(); }});
    }
    steps.push_back({[] { return State(0); }, nullptr});
    ASSERT_TRUE(RunProgram(steps, 120000)) << "steps taken: " << Progress().next << "\n" << log.Bytes();
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ("ok", seen[i].lossCommand.substr(0, 2));
        EXPECT_TRUE(seen[i].inRoomBeforeLoss);
        EXPECT_EQ(std::vector<std::wstring>{lost}, seen[i].boxes) << "one box says it";
        EXPECT_FALSE(seen[i].roomAfterLoss);
    }
    // After the server's loss the relay left the room and logged out.
    EXPECT_NE(std::string::npos, RelayTranscript().find("logged out"));
    // Each case's second invitation went out: four rooms were made.
    const std::vector<int> requests = RequestsOf(ServerTranscript(), "[0-9]+");
    EXPECT_EQ(4, std::count(requests.begin(), requests.end(), 236));
    // bob got every invitation.
    ASSERT_TRUE(bob.Idle());
    int invitations = 0;
    for (const server_test::Received& event : bob.Events())
        invitations += event.code == 854 && event.text.find(L"\x0001" L"1,") != std::wstring::npos;
    EXPECT_EQ(4, invitations);
}

}  // namespace

