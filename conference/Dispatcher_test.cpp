// The server event dispatcher and the control texts: events injected into
// the server library reach the lists, the room manager and the conference
// window in order; control texts of every code and reply value travel
// between two clients through the conference server stand-in; and an
// invitation that arrives during a meeting waits and leaves the meeting's
// peer and video data identifier alone.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "conference/ConferenceObjects.h"
#include "conference/MngrCtrlPacket.h"
#include "conference/ServerProtocol.h"
#include "foundation/AppGlobals.h"
#include "conference/ConferenceTestSupport.h"
#include "conference/WindowTestSupport.h"
#include "interfaces/ruvoserver.h"
#include "outside/confserver/ConfServer.h"
#include "testsupport/ServerLibraryCopy.h"

using namespace conference_test;

namespace {

const char kPassword[] = "pw";

void Inject(unsigned short command, const std::wstring& text)
{
    RuvoServerTestEvent event = {command, 0, text.c_str(), static_cast<int>(text.size())};
    ASSERT_EQ(1, RuvoServer_TestInjectEvents(&event, 1));
}

class DispatcherTest : public ::testing::Test
{
protected:
    DispatcherTest() : log(L"dispatcher.log") {}
    void SetUp() override { RuvoServer_TestUseMock(1); }
    void TearDown() override { RuvoServer_TestUseMock(0); }

    brivant_test::LogCapture log;
    ConferenceState state;
    RelayStub relay;
};

TEST_F(DispatcherTest, EventsReachListsRoomManagerAndWindowInOrder)
{
    // Logged in with three users; in room 7 with no one else.
    Script(226, 2, L"3\x0002");
    Script(227, 2, UserRecord(L"grp(me)") + UserRecord(L"grp(bob)") + UserRecord(L"grp(lee)", 5));
    ASSERT_EQ(3, g_mngrLoggedInUserList.Load());
    Script(38, 2, RoomRecord(7, L"grp(me)"));
    Script(50, 2);
    Script(175, 2, ParticipantRecord(L"grp(me)"));
    ASSERT_EQ(1, g_mngrConfce.JoinRoom(7));
    std::wstring room7 = RoomRecord(7, L"grp(me)");
    ASSERT_EQ(1, g_mngrSubRoomList.AddPacket(room7.c_str(), static_cast<int>(room7.size())));
    RuvoServer_TestUseMock(1);
    Script(228, 2, UserRecord(L"grp(carol)"));
    Script(228, 2, UserRecord(L"grp(lee)", 5));
    Script(176, 2, ParticipantRecord(L"grp(carol)"));

    EventIntake intake;
    struct {
        unsigned short code;
        std::wstring text;
    } const events[] = {
        {30, Packet({L"grp(carol)"})},
        {33, Packet({L"GRP(CAROL)", L"Caroline"})},
        {55, Packet({L"grp(carol)", L"7"})},
        {55, Packet({L"grp(dave)", L"8"})},
        {55, Packet({L"grp(carol)"})},               // one field: nothing
        {56, Packet({L"grp(carol)", L"9"})},         // leaves whatever room it names
        {31, Packet({L""})},                         // no identifier: nothing
        {31, Packet({L"grp(bob)"})},
        {3, Packet({L"grp(lee)"})},                  // consumed without effect
        {65, Packet({L"grp(lee)", L"1"})},
        {721, Packet({L"grp(lee)", L"1"})},
        {999, Packet({L"grp(lee)", L"1"})},          // unknown
        {55, Packet({L"grp(lee)", L"abc"})},         // no digits: room 0
        {30, Packet({L"grp(lee)"})},                 // already listed: the server's record replaces it
        {30, L"grp(zed)"},                           // no closing separator: no field
    };
    for (const auto& event : events)
        Inject(event.code, event.text);
    ASSERT_EQ(1, RuvoServer_TestWaitIdle(10000));
    EXPECT_EQ(15, intake.Pump(15));

    std::vector<std::wstring> expected = {
        L"login grp(carol)",
        L"enter 7 grp(carol)", L"mark grp(carol) 7",
        L"enter 8 grp(dave)", L"mark grp(dave) 8",
        L"leave 9 grp(carol)", L"unmark grp(carol) 9",
        L"logout grp(bob)", L"leave 0 grp(bob)",
        L"enter 0 grp(lee)", L"mark grp(lee) 0",
        L"login grp(lee)",
    };
    EXPECT_EQ(expected, state.window.calls);

    // Only carol's login and her entering the current room asked the server.
    std::vector<SentRequest> sent = SentRequests();
    ASSERT_EQ(3u, sent.size());
    EXPECT_EQ(228, sent[0].command);
    EXPECT_EQ(L"grp(carol)\x0002", sent[0].text);
    EXPECT_EQ(176, sent[1].command);
    EXPECT_EQ(L"grp(carol)\x0002", sent[1].text);
    EXPECT_EQ(228, sent[2].command);
    EXPECT_EQ(L"grp(lee)\x0002", sent[2].text);

    // me, lee and carol: one record a user.
    ASSERT_EQ(3, g_mngrLoggedInUserList.GetCount());
    EXPECT_FALSE(g_mngrLoggedInUserList.Contains(L"grp(bob)"));
    CLoggedInUserInfo* carol = g_mngrLoggedInUserList.FindById(L"grp(carol)");
    ASSERT_NE(nullptr, carol);
    EXPECT_EQ(std::wstring(L"Caroline"), carol->name);
    EXPECT_EQ(0, carol->room);
    EXPECT_EQ(5, g_mngrLoggedInUserList.FindById(L"grp(lee)")->room) << "the record of lee's login event";
    // carol came and went; the room list counted her entering room 7 only.
    EXPECT_EQ(1, g_mngrConfUserList.GetCount());
    EXPECT_EQ(2, g_mngrSubRoomList.FindByRoom(7)->memberCount);
    EXPECT_TRUE(g_mngrConfce.IsInRoom());
}

TEST_F(DispatcherTest, EventsWithoutAWindowOnlyUpdateTheLists)
{
    g_pConfceDlg = nullptr;
    g_mngrCtrlPacket.SetWindow(nullptr);
    Script(228, 2, UserRecord(L"grp(carol)"));
    EventIntake intake;
    Inject(30, Packet({L"grp(carol)"}));
    Inject(55, Packet({L"grp(carol)", L"4"}));
    Inject(854, Packet({L"grp(carol)", L"-1", L"1,4,5000,"}));
    ASSERT_EQ(1, RuvoServer_TestWaitIdle(10000));
    EXPECT_EQ(3, intake.Pump(3));
    ASSERT_EQ(1, g_mngrLoggedInUserList.GetCount());
    EXPECT_EQ(4, g_mngrLoggedInUserList.GetAt(0)->room);
    EXPECT_EQ(0, g_nVideoDataId);
    EXPECT_TRUE(state.window.calls.empty());
}

TEST_F(DispatcherTest, FailedUserRequestStillTellsTheWindow)
{
    Script(228, 3);
    EventIntake intake;
    Inject(30, Packet({L"grp(carol)"}));
    ASSERT_EQ(1, RuvoServer_TestWaitIdle(10000));
    EXPECT_EQ(1, intake.Pump(1));
    EXPECT_EQ(0, g_mngrLoggedInUserList.GetCount());
    EXPECT_EQ(std::vector<std::wstring>({L"login grp(carol)"}), state.window.calls);
}

struct ReceivedCtrlCase {
    const char* name;
    std::wstring control;
    std::wstring call;   // empty: dropped
};

TEST_F(DispatcherTest, ReceivedControlTexts)
{
    const ReceivedCtrlCase cases[] = {
        {"an invitation", L"1,12,5000,", L"invitation grp(bob) 12 5000"},
        {"a negative tick", L"1,12,-1294967296,", L"invitation grp(bob) 12 -1294967296"},
        {"an invitation without a tick", L"1,12,", L""},
        {"a room without its comma", L"1,12", L""},
        {"a code alone", L"2,", L""},
        {"busy", L"2,3,", L"reply grp(bob) 3"},
        {"an answer without its comma", L"2,4", L""},
        {"an unknown code", L"5,1,", L""},
        {"a code that is no number", L"x,1,", L""},
    };
    for (const ReceivedCtrlCase& c : cases) {
        state.window.calls.clear();
        g_mngrCtrlPacket.DispatchServerEvent(854, 0, Packet({L"grp(bob)", L"-1", c.control}).c_str(),
                                             static_cast<int>(Packet({L"grp(bob)", L"-1", c.control}).size()));
        std::vector<std::wstring> expected;
        if (!c.call.empty())
            expected.push_back(c.call);
        EXPECT_EQ(expected, state.window.calls) << c.name;
    }
    // Fewer than three fields: dropped.
    state.window.calls.clear();
    std::wstring twoFields = Packet({L"grp(bob)", L"1,12,5000,"});
    g_mngrCtrlPacket.DispatchServerEvent(854, 0, twoFields.c_str(), static_cast<int>(twoFields.size()));
    EXPECT_TRUE(state.window.calls.empty());
    EXPECT_TRUE(log.Contains(L"AlarmClientPacket : invitation from grp(bob) without a tick dropped"));
}

// A meeting with carol runs when bob's and dan's invitations arrive: they
// wait with their own inviter and tick, and the meeting keeps its partner
// and video data identifier (the invite test answers one and sees it take
// them over).
TEST_F(DispatcherTest, InvitationDuringAMeetingKeepsTheMeetingsPeerAndVideoIdentifier)
{
    state.window.Meeting().SetPeerId(L"grp(carol)");
    g_nVideoDataId = 777;
    std::wstring first = Packet({L"grp(bob)", L"-1", L"1,12,5000,"});
    std::wstring second = Packet({L"grp(dan)", L"-1", L"1,13,6000,"});
    g_mngrCtrlPacket.DispatchServerEvent(854, 0, first.c_str(), static_cast<int>(first.size()));
    g_mngrCtrlPacket.DispatchServerEvent(854, 0, second.c_str(), static_cast<int>(second.size()));

    EXPECT_EQ(777, g_nVideoDataId);
    EXPECT_EQ(std::wstring(L"grp(carol)"), std::wstring(state.window.Meeting().GetPeerId()));
    CInvitation invitation;
    ASSERT_TRUE(state.window.Meeting().TakeInvitation(invitation));
    EXPECT_EQ(std::wstring(L"grp(bob)"), std::wstring(invitation.inviterId));
    EXPECT_EQ(12, invitation.room);
    EXPECT_EQ(5000, invitation.tick);
    CInvitation later;
    ASSERT_TRUE(state.window.Meeting().TakeInvitation(later));
    EXPECT_EQ(std::wstring(L"grp(dan)"), std::wstring(later.inviterId));
    EXPECT_FALSE(state.window.Meeting().TakeInvitation(later));
}

// Two clients through the conference server stand-in: this program's core as
// grp(alice), a copy of the server library as grp(bob).
class ControlTextTravel : public ::testing::Test
{
protected:
    ControlTextTravel() : log(L"controltexts.log") {}
    void SetUp() override
    {
        RuvoServer_TestUseMock(0);
        ConfServerSettings settings;
        settings.password = kPassword;
        ASSERT_TRUE(server.Start(settings));
        ASSERT_EQ(1, g_mngrServer.Connect(L"127.0.0.1", server.GetPort()));
        ASSERT_EQ(1, g_mngrServer.Login(L"grp(alice)", L"pw", L"grp(alice)", L"grp(alice)", L'F'));
        g_strConfUserId = L"grp(alice)";
        bob.reset(new server_test::LibraryCopy(L"RuvoServerClientB.dll", 1));
        ASSERT_TRUE(bob->Connect(server.GetPort()));
        bob->LogIn(L"grp(bob)", kPassword);
        // bob's login reaches alice's dispatcher, which asks for his record.
        ASSERT_EQ(1, intake.Pump(1));
        ASSERT_TRUE(g_mngrLoggedInUserList.Contains(L"grp(bob)"));
        state.window.calls.clear();
    }
    void TearDown() override
    {
        bob.reset();
        g_mngrServer.Disconnect();
        server.Stop();
    }

    // What bob received: the control texts (field 2 of each 854).
    std::vector<std::wstring> ControlTextsAtBob(size_t count)
    {
        EXPECT_TRUE(bob->WaitEvents(count));
        std::vector<std::wstring> texts;
        for (const server_test::Received& event : bob->Events()) {
            EXPECT_EQ(854, event.code);
            std::wstring prefix = Packet({L"grp(alice)", L"-1", L""});
            prefix.pop_back();
            EXPECT_EQ(0u, event.text.find(prefix));
            texts.push_back(event.text.substr(prefix.size(), event.text.size() - prefix.size() - 1));
        }
        return texts;
    }

    brivant_test::LogCapture log;
    ConferenceState state;
    CConfServer server;
    EventIntake intake;
    std::unique_ptr<server_test::LibraryCopy> bob;
};

TEST_F(ControlTextTravel, EveryCodeAndReplyValueTravelsBothWays)
{
    const int values[] = {dfCTRL_REPLY_BUSY, dfCTRL_REPLY_REJECT, dfCTRL_REPLY_RECORDING, dfCTRL_REPLY_NO_ANSWER,
                          dfCTRL_REPLY_LEFT, dfCTRL_REPLY_INVITED};
    // alice to bob: an invitation whose tick is past 2^31 ms, then every answer.
    ASSERT_EQ(1, g_mngrCtrlPacket.SendInvite(L"grp(bob)", 12, static_cast<int>(3000000000u)));
    EXPECT_EQ(-1294967296, g_nVideoDataId) << "the inviter keeps its tick as the video data identifier";
    std::vector<std::wstring> expected = {L"1,12,-1294967296,"};
    for (int value : values) {
        ASSERT_EQ(1, g_mngrCtrlPacket.SendInviteReply(L"grp(bob)", value));
        expected.push_back(L"2," + std::to_wstring(value) + L",");
    }
    EXPECT_EQ(expected, ControlTextsAtBob(expected.size()));

    // bob to alice: the same, through alice's intake and dispatcher.
    std::vector<std::wstring> calls;
    ASSERT_EQ(1, bob->Request(853, Packet({L"-1", L"grp(alice)", L"1,12,-1294967296,"}), 20000, 0));
    calls.push_back(L"invitation grp(bob) 12 -1294967296");
    for (int value : values) {
        ASSERT_EQ(1, bob->Request(853, Packet({L"-1", L"GRP(ALICE)", L"2," + std::to_wstring(value) + L","}), 20000, 0));
        ASSERT_EQ(2, bob->status);
        calls.push_back(L"reply grp(bob) " + std::to_wstring(value));
    }
    EXPECT_EQ(1 + 1 + 6, intake.Pump(1 + 1 + 6));
    EXPECT_EQ(calls, state.window.calls);
    EXPECT_EQ(-1294967296, g_nVideoDataId);

    // To a user who is not logged in: refused, and said so.
    EXPECT_EQ(0, g_mngrCtrlPacket.SendInviteReply(L"grp(nobody)", dfCTRL_REPLY_REJECT));
}

}  // namespace
