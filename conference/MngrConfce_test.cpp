// The room manager against the server library's mock and a relay stand-in:
// a join that fails at any of its steps leaves no room behind and says what
// the user must see; participants come and go by the room events.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conference/ConferenceObjects.h"
#include "foundation/LoadResString.h"
#include "conference/ConferenceTestSupport.h"
#include "conference/WindowTestSupport.h"
#include "resources/resource.h"

using namespace conference_test;

namespace {

// Runs the global room manager against the mock, which is switched on before each test and off
// after it. The relay stub records the calls made to it and the box recorder keeps the message
// boxes, so a test can check what the user would have seen.
class MngrConfceTest : public ::testing::Test
{
protected:
    void SetUp() override { RuvoServer_TestUseMock(1); }
    void TearDown() override { RuvoServer_TestUseMock(0); }

    // In room 7 with the own user listed.
    void JoinSeven()
    {
        // Scripted answers for the three requests JoinRoom makes: room record, join and
        // participant list. Two participants are listed, so the counts in the tests start at 2.
        Script(38, 2, RoomRecord(7, L"grp(owner)"));
        Script(50, 2);
        Script(175, 2, ParticipantRecord(L"grp(me)") + ParticipantRecord(L"grp(kim)"));
        ASSERT_EQ(1, g_mngrConfce.JoinRoom(7));
        // Switching the mock on again empties its record of sent requests. Together with the two
        // clears below, a test then sees only what it caused itself, with its first request at
        // index 0.
        RuvoServer_TestUseMock(1);
        relay.calls.clear();
        boxes.texts.clear();
    }

    ConferenceState state;
    RelayStub relay;
    brivant_test::BoxRecorder boxes;
};

// One row of the join table: first the scripted answers of the server and the relay, then the
// expected result. The requests and relay calls are listed in the order they must happen.
struct JoinCase {
    const char* name;
    std::wstring roomReply;
    unsigned short roomStatus;
    unsigned short joinStatus;
    int relayResult;
    unsigned short listStatus;
    int joined;
    std::vector<unsigned short> requests;
    std::vector<std::wstring> relayCalls;
    unsigned shown;   // string shown to the user; 0: none
};

// The rows fail at later and later steps, and the request list shows how far each join got. A
// refusal by the relay gives 38, 50, 51: the participant list is not asked for, and the join
// already made on the server is taken back.
TEST_F(MngrConfceTest, JoinSucceedsOnlyWhenServerRelayAndListDo)
{
    const std::wstring room = RoomRecord(7, L"grp(owner)");
    // Ten fields and the closing separator, which ends an eleventh (empty) one.
    const std::wstring shortRoom = Packet({L"7", L"grp(owner)", L"", L"", L"", L"", L"", L"", L"", L""});
    // Status 2 is success, and for the join 41 is as well. Answers beyond the failing step are
    // filled in but not used: when the room information is refused, the join status 2 plays no
    // part because only 38 is sent.
    const JoinCase cases[] = {
        {"all succeed", room, 2, 2, 1, 2, 1, {38, 50, 175}, {L"ConfJoin 7"}, 0},
        {"already joined counts as joined", room, 2, 41, 1, 2, 1, {38, 50, 175}, {L"ConfJoin 7"}, 0},
        {"room information refused", room, 3, 2, 1, 2, 0, {38}, {}, 0},
        {"room information of eleven fields", shortRoom, 2, 2, 1, 2, 0, {38}, {}, 0},
        {"join refused", room, 2, 3, 1, 2, 0, {38, 50}, {}, IDS_ROOM_JOIN_FAILED},
        {"room full", room, 2, 42, 1, 2, 0, {38, 50}, {}, IDS_ROOM_FULL},
        {"relay refused", room, 2, 2, 0, 2, 0, {38, 50, 51}, {L"ConfJoin 7", L"ConfExit"}, IDS_ROOM_ENTER_FAILED},
        {"participant list refused", room, 2, 2, 1, 3, 0, {38, 50, 175, 51}, {L"ConfJoin 7", L"ConfExit"},
         IDS_ROOM_USERLIST_FAILED},
    };
    for (const JoinCase& c : cases) {
        RuvoServer_TestUseMock(1);
        relay.calls.clear();
        boxes.texts.clear();
        // A row that joined would otherwise leave the manager in room 7 for the next one.
        // ResetRoom sends nothing, so it adds no entry to the recorded requests or relay calls.
        g_mngrConfce.ResetRoom();
        relay.joinResult = c.relayResult;
        Script(38, c.roomStatus, c.roomReply);
        Script(50, c.joinStatus);
        Script(175, c.listStatus, ParticipantRecord(L"grp(me)"));
        // Needed by the rows that fail after the server took the join, where LeaveRoom sends 51.
        Script(51, 2);
        EXPECT_EQ(c.joined, g_mngrConfce.JoinRoom(7)) << c.name;
        EXPECT_EQ(c.joined == 1, g_mngrConfce.IsInRoom()) << c.name;
        EXPECT_EQ(c.joined == 1 ? 7 : 0, g_mngrConfce.GetRoom()) << c.name;
        // The whole sequence is compared, so an extra request or a changed order fails the row
        // too.
        EXPECT_EQ(c.requests, SentCommands()) << c.name;
        EXPECT_EQ(c.relayCalls, relay.calls) << c.name;
        if (c.shown == 0) {
            EXPECT_TRUE(boxes.texts.empty()) << c.name;
        } else {
            // Exactly one box: a failed join must not report twice, for instance once for the
            // relay and once more for the leave that follows.
            ASSERT_EQ(1u, boxes.texts.size()) << c.name;
            EXPECT_EQ(std::wstring(LoadResString(c.shown)), boxes.texts[0]) << c.name;
            EXPECT_EQ(static_cast<UINT>(MB_TOPMOST | MB_ICONINFORMATION), boxes.types[0]) << c.name;
        }
    }
    // The join request names the room, the own user and the room's texts 1 and 4.
    g_mngrConfce.ResetRoom();
    RuvoServer_TestUseMock(1);
    relay.joinResult = 1;
    Script(38, 2, room);
    Script(50, 2);
    Script(175, 2, ParticipantRecord(L"grp(me)"));
    ASSERT_EQ(1, g_mngrConfce.JoinRoom(7));
    // Index 1 is the join, after the room information at index 0. The closing "1" is the constant
    // JoinRoom passes as its last argument.
    EXPECT_EQ(Packet({L"7", L"grp(me)", L"grp(owner)", L"notice", L"1"}), SentRequests()[1].text);
    // One participant, although rows of the table loaded the list before: each load starts by
    // clearing it.
    ASSERT_EQ(1, g_mngrConfUserList.GetCount());
}

TEST_F(MngrConfceTest, ParticipantsComeAndGoByRoomEvents)
{
    JoinSeven();
    // This one script answers both lookups of the same user below.
    Script(176, 2, ParticipantRecord(L"grp(lee)"));
    // Another room: no request.
    EXPECT_EQ(0, g_mngrConfce.AddUser(8, L"grp(lee)"));
    EXPECT_TRUE(SentCommands().empty());
    EXPECT_EQ(1, g_mngrConfce.AddUser(7, L"grp(lee)"));
    EXPECT_EQ(Packet({L"grp(lee)"}), SentRequests()[0].text);
    // Already listed: asked again, not added again.
    EXPECT_EQ(1, g_mngrConfce.AddUser(7, L"grp(lee)"));
    // Two requests but one new participant: 2 from JoinSeven plus grp(lee) makes 3.
    EXPECT_EQ(2u, SentCommands().size());
    EXPECT_EQ(3, g_mngrConfUserList.GetCount());
    // Leaving names another room: removed all the same, exactly by identifier.
    g_mngrConfce.RemoveUser(9, L"GRP(LEE)");
    // The identifier differs in case, so nobody is removed and the count stays 3.
    EXPECT_EQ(3, g_mngrConfUserList.GetCount());
    g_mngrConfce.RemoveUser(9, L"grp(lee)");
    EXPECT_EQ(2, g_mngrConfUserList.GetCount());
    // A failed lookup adds nobody.
    RuvoServer_TestUseMock(1);
    // Status 3 refuses the lookup, so AddUser returns 0 before it touches the list.
    Script(176, 3);
    EXPECT_EQ(0, g_mngrConfce.AddUser(7, L"grp(joe)"));
    EXPECT_EQ(2, g_mngrConfUserList.GetCount());
}

TEST_F(MngrConfceTest, LeavingAndNotifying)
{
    JoinSeven();
    Script(46, 2);
    // The server refuses the leave, yet the manager must be out of the room afterwards.
    Script(51, 3);
    EXPECT_EQ(1, g_mngrConfce.NotifyRoom());
    g_mngrConfce.LeaveRoom();
    EXPECT_FALSE(g_mngrConfce.IsInRoom());
    EXPECT_EQ(0, g_mngrConfce.GetRoom());
    std::vector<SentRequest> sent = SentRequests();
    // Fatal on purpose, since the two lines below index into the vector.
    ASSERT_EQ(2u, sent.size());
    EXPECT_EQ(Packet({L"7"}), sent[0].text);
    EXPECT_EQ(Packet({L"7", L"grp(me)"}), sent[1].text);
    EXPECT_EQ(std::vector<std::wstring>({L"ConfExit"}), relay.calls);
    // The participants stay until the next join.
    EXPECT_EQ(2, g_mngrConfUserList.GetCount());
    // Out of every room: a leave still goes out, for room 0, and a removal
    // changes nothing.
    RuvoServer_TestUseMock(1);
    Script(51, 2);
    g_mngrConfce.LeaveRoom();
    EXPECT_EQ(Packet({L"0", L"grp(me)"}), SentRequests()[0].text);
    // The relay's record was not cleared after the first leave, so both exits are in it.
    EXPECT_EQ(std::vector<std::wstring>({L"ConfExit", L"ConfExit"}), relay.calls);
    // grp(kim) is still listed, but outside a room RemoveUser leaves the list alone.
    g_mngrConfce.RemoveUser(7, L"grp(kim)");
    EXPECT_EQ(2, g_mngrConfUserList.GetCount());
    // Room 0 equals the manager's own number here; it is the IsInRoom check that turns the event
    // away.
    EXPECT_EQ(0, g_mngrConfce.AddUser(0, L"grp(kim)"));
}

TEST_F(MngrConfceTest, OwnRoomRoomlessRemovalAndTheHiddenWindow)
{
    EXPECT_FALSE(g_mngrConfce.IsOwnRoom()) << "in no room";
    JoinSeven();
    // The room belongs to grp(owner), while the own user is grp(me).
    EXPECT_FALSE(g_mngrConfce.IsOwnRoom());
    // The identifier is a global, so it is put back after the check.
    CStringW own = g_strConfUserId;
    g_strConfUserId = L"GRP(Owner)";
    EXPECT_TRUE(g_mngrConfce.IsOwnRoom()) << "the owner compares ignoring case";
    g_strConfUserId = own;
    // The overload without a room number passes the current one.
    g_mngrConfce.RemoveUser(L"grp(kim)");
    EXPECT_EQ(nullptr, g_mngrConfUserList.FindById(L"grp(kim)"));

    CWnd parent;
    RECT rect = {0, 0, 100, 100};
    ASSERT_TRUE(parent.CreateEx(0, nullptr, L"parent", WS_POPUP, rect, nullptr, 0));
    ASSERT_TRUE(g_mngrConfce.Create(&parent));
    EXPECT_EQ(static_cast<int>(IDC_ROOM_MANAGER), GetDlgCtrlID(g_mngrConfce.m_hWnd));
    EXPECT_FALSE(IsWindowVisible(g_mngrConfce.m_hWnd));
    EXPECT_EQ(1, SendMessageW(g_mngrConfce.m_hWnd, WM_ROOM_QUERY_A, 0, 0));
    EXPECT_EQ(1, SendMessageW(g_mngrConfce.m_hWnd, WM_ROOM_QUERY_B, 0, 0));
    EXPECT_EQ(7, g_mngrConfce.GetRoom()) << "the messages change nothing";
    // The manager is global and outlives the local parent, so its window is destroyed while the
    // parent still exists.
    g_mngrConfce.DestroyWindow();
}

}  // namespace
