// The user list against the server library's mock: filled from the logged-in
// users without the own user, searched by name, kept current by the server's
// events through the dispatcher, and inviting the selected user through the
// conference window, whose request reaches the server; in UI type 0, a
// window without a caption, the user moves it by dragging its client area.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conference/ConferenceObjects.h"
#include "conference/DlgUserList.h"
#include "foundation/AppGlobals.h"
#include "foundation/LoadResString.h"
#include "conference/ConferenceTestSupport.h"
#include "conference/WindowTestSupport.h"
#include "resources/resource.h"
#include "testsupport/MessagePump.h"
#include "testsupport/PointerHand.h"

using namespace conference_test;
using testsupport::PumpFor;

namespace {

// One user's record as the scripted replies carry it. Of its fields the tests vary the identifier,
// the name and the room: room 0 gives the row mark 0, and Lee Park's room 5 gives mark 1.
std::wstring User(const std::wstring& id, const std::wstring& name, int room = 0)
{
    return Packet({id, name, L"N", L"N", L"N", L"N", std::to_wstring(room), L"", L""});
}

// A conference window without a window: hands the server's events to the
// list as the conference window does (in its meeting's place), and invites
// through the control texts.
class CListConfce : public CDlgConfceEx, public CConferenceEvents
{
public:
    // Not owned. The fixture's Create points it at the current list; while it is null, events go
    // to the meeting alone.
    CDlgUserList* list = nullptr;
    std::vector<std::wstring> invited;
    int ended = 0;

    // Registering as the dispatcher's window is what brings the events of UserListTest::Event to
    // the overrides below.
    CListConfce() { g_mngrCtrlPacket.SetWindow(this); }
    ~CListConfce()
    {
        // Unregisters only itself: another window may have taken its place in the meantime and
        // must stay registered.
        if (g_mngrCtrlPacket.GetWindow() == this)
            g_mngrCtrlPacket.SetWindow(nullptr);
    }

    void OnUserLogin(const wchar_t* id) override
    {
        Meeting().OnUserLogin(id);
        if (list != nullptr)
            list->AddUser(id);
    }
    void OnUserLogout(const wchar_t* id) override
    {
        Meeting().OnUserLogout(id);
        if (list != nullptr)
            list->RemoveUser(id);
    }
    void OnUserEnterRoom(int room, const wchar_t* id) override { Meeting().OnUserEnterRoom(room, id); }
    // Entering and leaving a room go to the meeting only; the row's mark changes here and in
    // UnmarkUserRoom, not in the event handlers themselves.
    void MarkUserRoom(const wchar_t* id, int room) override
    {
        if (list != nullptr)
            list->SetInRoom(id, room);
    }
    void OnUserLeaveRoom(int room, const wchar_t* id) override { Meeting().OnUserLeaveRoom(room, id); }
    void UnmarkUserRoom(const wchar_t* id, int room) override
    {
        if (list != nullptr)
            list->SetOutOfRoom(id, room);
    }
    void OnInvitation(const wchar_t* id, int room, int tick) override { Meeting().OnInvitation(id, room, tick); }
    void OnInviteReply(const wchar_t* id, int value) override { Meeting().OnInviteReply(id, value); }
    // The identifier is noted before the request goes out, so a refused invitation counts as well.
    // The list takes its conference state from the outcome returned here.
    int InviteUser(const wchar_t* id) override
    {
        invited.push_back(id);
        return g_mngrCtrlPacket.SendInvite(id, 5);
    }
    // Only counts: neither the list nor the meeting is touched, so a state change seen after it is
    // the list's own doing.
    void EndConference() override { ++ended; }
};

// The list's parent: notes every command that reaches it.
class CHost : public CWnd
{
public:
    std::vector<UINT> commands;

protected:
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override
    {
        // Noted before the base class sees the message, so a command counts whether or not it is
        // handled.
        if (message == WM_COMMAND)
            commands.push_back(LOWORD(wParam));
        return CWnd::OnMessage(message, wParam, lParam, result);
    }
};

// Works on process-wide state (the server mock, the logged-in users, the own identifier, the UI
// type), which SetUp fills and TearDown puts back. A test calls Create before it uses the list.
class UserListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RuvoServer_TestUseMock(1);
        g_mngrLoggedInUserList.Clear();
        g_strConfUserId = L"grp(me)";
        g_strSkinFolder = L"\\skins";
        g_pConfceDlg = &window;
        Script(226, 2, L"4\x0002");
        // Four users with the own one among them: Load returns 4, while an unfiltered list shows
        // three rows.
        Script(227, 2, User(L"grp(me)", L"Me Myself") + User(L"grp(bob)", L"Bob Stone") +
                           User(L"grp(lee)", L"Lee Park", 5) + User(L"grp(kim)", L"kim lee"));
        ASSERT_EQ(4, g_mngrLoggedInUserList.Load());
        RECT rect = {0, 0, 400, 700};
        ASSERT_TRUE(host.CreateEx(0, nullptr, L"list host", WS_POPUP | WS_CLIPCHILDREN, rect, nullptr, 0));
    }

    void TearDown() override
    {
        // The list goes before its parent: destroying the host's window also destroys its child
        // windows, which would take a child list's window away under a living object.
        list.reset();
        host.DestroyWindow();
        // The pointer leads to a member of this fixture and would dangle for whatever runs next in
        // the process.
        g_pConfceDlg = nullptr;
        g_strConfUserId = L"Qel";
        g_nUiType = UiType::Standard;
        g_mngrLoggedInUserList.Clear();
        RuvoServer_TestUseMock(0);
    }

    // May be called again within a test. The new list is built before reset deletes the old one,
    // and window.list is set anew so that events reach the new one.
    void Create(int uiType)
    {
        g_nUiType = static_cast<UiType>(uiType);
        list.reset(new CDlgUserList(&host, window));
        window.list = list.get();
        ASSERT_TRUE(list->CreateList(&host, uiType != 0));
        list->MoveWindow(0, 0, 234, 600);
        RuvoServer_TestUseMock(1);  // forget the requests so far
    }

    // One string for each row, name=identifier/mark, such as "Lee Park=grp(lee)/1", so that a
    // single comparison covers the order, the texts and the marks.
    std::vector<std::wstring> Rows() const
    {
        std::vector<std::wstring> rows;
        for (int row = 0; row < list->GetCount(); ++row)
            rows.push_back(std::wstring(list->GetUserName(row).GetString()) + L"=" +
                           list->GetUserId(row).GetString() + L"/" + std::to_wstring(list->GetMark(row)));
        return rows;
    }

    // Sends the command a click on the button with that index would cause. It is sent, not posted,
    // so its effect is complete on return, and it works for a disabled or hidden button too.
    void Press(int index) { list->SendMessage(WM_COMMAND, MAKEWPARAM(4096 + index, BN_CLICKED), 0); }

    // Enters at the dispatcher, so a change seen in the rows has come the whole way through
    // CListConfce. The length is passed in characters.
    void Event(unsigned short event, const std::wstring& text)
    {
        g_mngrCtrlPacket.DispatchServerEvent(event, 0, text.c_str(), int(text.size()));
    }

    // Reads the button's own style bit. IsWindowVisible would also ask the parents, and the host
    // is created without WS_VISIBLE, so a child list's buttons would all count as hidden.
    static bool Shown(CWnd* button) { return (button->GetStyle() & WS_VISIBLE) != 0; }

    bool CallEnabled() const { return list->GetButton(CDlgUserList::Call)->IsWindowEnabled() != FALSE; }

    // Declared before the list, which is built with it, and so destroyed after it.
    CListConfce window;
    CHost host;
    std::unique_ptr<CDlgUserList> list;
    // Answers message boxes without showing them; a real one would hold up the test until somebody
    // closed it.
    brivant_test::BoxRecorder boxes;
};

TEST_F(UserListTest, FillLeavesOutTheOwnUserAndMarksThoseInARoom)
{
    Create(0);
    // The rows keep the order of the scripted reply.
    EXPECT_EQ((std::vector<std::wstring>{L"Bob Stone=grp(bob)/0", L"Lee Park=grp(lee)/1", L"kim lee=grp(kim)/0"}),
              Rows());
    EXPECT_EQ(1, list->FindRow(L"GRP(LEE)")) << "identifiers compare ignoring case";
    EXPECT_EQ(-1, list->FindRow(L"grp(me)"));
    EXPECT_EQ(LoadResString(IDS_USERLIST_TITLE), [&] { CStringW t; list->GetWindowText(t); return t; }());
}

// The text typed, whether Enter or the button starts the search, and the names expected in row
// order.
struct SearchCase {
    const char* name;
    const wchar_t* text;
    bool byEnter;
    std::vector<std::wstring> names;
};

// The cases run one after another on the same list, which also shows that a search starts from all
// users and not from the rows left before: "lee" finds kim lee although "Lee" had just filtered
// that row out.
TEST_F(UserListTest, SearchMatchesNamesAnywhereAndCaseSensitively)
{
    Create(0);
    const SearchCase cases[] = {
        {"capital Lee", L"Lee", false, {L"Lee Park"}},
        {"small lee", L"lee", true, {L"kim lee"}},
        {"inside a word", L"ee", false, {L"Lee Park", L"kim lee"}},
        {"blanks around are trimmed", L"  Park ", true, {L"Lee Park"}},
        {"two blanks show everyone", L"  ", false, {L"Bob Stone", L"Lee Park", L"kim lee"}},
        {"no match", L"zzz", true, {}},
        {"empty shows everyone", L"", false, {L"Bob Stone", L"Lee Park", L"kim lee"}},
    };
    for (const SearchCase& c : cases) {
        SCOPED_TRACE(c.name);
        ::SetWindowTextW(list->GetSearchWindow(), c.text);
        // Enter acts on the key's release in the search box. The lParam is that of a real release:
        // repeat count 1, with the previous-state and transition bits set.
        if (c.byEnter)
            ::SendMessageW(list->GetSearchWindow(), WM_KEYUP, VK_RETURN, 0xC0000001);
        else
            Press(CDlgUserList::SearchButton);
        std::vector<std::wstring> names;
        for (int row = 0; row < list->GetCount(); ++row)
            names.push_back(list->GetUserName(row).GetString());
        EXPECT_EQ(c.names, names);
    }
}

// Logins, logouts and room events as the server sends them, through the
// dispatcher and the conference window.
TEST_F(UserListTest, ServerEventsKeepTheRowsCurrent)
{
    Create(2);
    ::SetWindowTextW(list->GetSearchWindow(), L"Lee");
    Press(CDlgUserList::SearchButton);
    ASSERT_EQ(1, list->GetCount());

    // The login event carries only the identifier; the name the new row shows comes from this
    // scripted reply.
    Script(228, 2, User(L"grp(new)", L"Newcomer"));
    Event(30, Packet({L"grp(new)"}));
    Event(55, Packet({L"GRP(LEE)", L"0"}));   // leaving rooms: the mark follows, case aside
    // A mark that is already 0 stays 0, and an identifier without a row adds none.
    Event(56, Packet({L"grp(lee)", L"5"}));
    Event(56, Packet({L"grp(nobody)", L"5"}));
    EXPECT_EQ((std::vector<std::wstring>{L"Lee Park=grp(lee)/0", L"Newcomer=grp(new)/0"}), Rows())
        << "a user who logs in is appended whatever the filter";

    // The same event that cleared Lee's mark with room 0 sets the mark here with room 8.
    Event(55, Packet({L"grp(new)", L"8"}));
    EXPECT_EQ(1, list->GetMark(1));
    Event(31, Packet({L"grp(lee)"}));
    Event(30, Packet({L"grp(new)"}));  // already listed: no second row
    // The repeated login also leaves the mark at 1, although the scripted record says room 0.
    EXPECT_EQ((std::vector<std::wstring>{L"Newcomer=grp(new)/1"}), Rows());
    list->Clear();
    EXPECT_EQ(0, list->GetCount());
}

TEST_F(UserListTest, CallButtonFollowsSelectionMarkAndConference)
{
    Create(0);
    EXPECT_FALSE(CallEnabled()) << "nothing selected";
    list->SelectRow(0);
    EXPECT_TRUE(CallEnabled());
    // Bob's row is the selected one. His mark changes at once, but the button is not worked out
    // again until the selection moves.
    Event(55, Packet({L"grp(bob)", L"3"}));
    EXPECT_EQ(1, list->GetMark(0));
    EXPECT_TRUE(CallEnabled()) << "the mark counts from the next selection change";
    // Selecting another row and coming back makes the list look at the mark again.
    list->SelectRow(2);
    list->SelectRow(0);
    EXPECT_FALSE(CallEnabled());

    // A user in a room cannot be invited: the box says so and nothing is sent.
    EXPECT_EQ(0, list->CallSelected());
    ASSERT_EQ(1u, boxes.texts.size());
    EXPECT_EQ(std::wstring(LoadResString(IDS_INVITE_IMPOSSIBLE)), boxes.texts[0]);
    EXPECT_TRUE(window.invited.empty());
    // Create emptied the mock's record, so an empty one means that this test has sent nothing.
    EXPECT_TRUE(SentCommands().empty());
}

TEST_F(UserListTest, InvitationFromTheListReachesTheServer)
{
    Create(0);
    // The reply must be scripted before the press, which sends the request and handles its outcome
    // before it returns. With result 2 the list enters the conference; with 3, in the next test,
    // it stays out.
    Script(853, 2);
    list->SelectRow(2);
    Press(CDlgUserList::Call);
    EXPECT_EQ(std::vector<std::wstring>{L"grp(kim)"}, window.invited);
    const std::vector<SentRequest> sent = SentRequests();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(853, sent[0].command);
    EXPECT_NE(std::wstring::npos, sent[0].text.find(L"grp(kim)"));
    EXPECT_EQ(1, list->GetConferenceState());
    // Kim is still selected and has no mark, so it is the conference state that disables the
    // button.
    EXPECT_FALSE(CallEnabled());

    // In the conference a second call does nothing.
    list->SelectRow(0);
    EXPECT_EQ(0, list->CallSelected());
    EXPECT_EQ(1u, window.invited.size());
}

TEST_F(UserListTest, RefusedInvitationLeavesTheListOutOfConference)
{
    Create(0);
    Script(853, 3);
    list->SelectRow(0);
    Press(CDlgUserList::Call);
    // The window was asked, so the refusal came from the server's reply and not from a check in
    // the list.
    EXPECT_EQ(1u, window.invited.size());
    EXPECT_EQ(0, list->GetConferenceState());
    EXPECT_TRUE(CallEnabled());
}

// present[i] tells whether the UI type has the button with index i, whose command number is 4096 +
// i.
struct TypeCase {
    int uiType;
    bool present[6];
};

TEST_F(UserListTest, ButtonsOfEachUiTypeAndTheConferenceState)
{
    const TypeCase cases[] = {
        {0, {true, true, true, true, true, false}},
        {1, {false, false, false, true, true, true}},
        {2, {false, false, false, true, true, false}},
    };
    for (const TypeCase& c : cases) {
        SCOPED_TRACE(c.uiType);
        Create(c.uiType);
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(c.present[i], list->GetButton(i) != nullptr) << "button " << i;
            if (list->GetButton(i) != nullptr) {
                EXPECT_EQ(UINT(4096 + i), UINT(::GetDlgCtrlID(list->GetButton(i)->m_hWnd)));
            }
        }
        CBtnSkin* call = list->GetButton(CDlgUserList::Call);
        CBtnSkin* exit = list->GetButton(CDlgUserList::ExitConference);
        // UI type 1 shows either the call button or the exit button, depending on the conference
        // state; the other types keep the call button in view and disable it.
        if (c.uiType == 1) {
            EXPECT_FALSE(Shown(exit)) << "hidden at start";
            list->SetConferenceState(1);
            EXPECT_FALSE(Shown(call));
            EXPECT_TRUE(Shown(exit));
            // The count runs on for the life of the fixture's window, so only its growth is
            // compared.
            const int before = window.ended;
            Press(CDlgUserList::ExitConference);
            EXPECT_EQ(before + 1, window.ended);
            // The window's EndConference merely counts, so the list has reset its own state.
            EXPECT_EQ(0, list->GetConferenceState());
            EXPECT_TRUE(Shown(call));
            EXPECT_FALSE(Shown(exit));
        } else {
            // Without a selected row the call button would be disabled in either state, and the
            // check after leaving the conference would fail.
            list->SelectRow(0);
            list->SetConferenceState(1);
            EXPECT_FALSE(call->IsWindowEnabled());
            list->SetConferenceState(0);
            EXPECT_TRUE(call->IsWindowEnabled());
        }
    }
}

// As a child of the conference window the list shares its command numbers:
// no command of the list, handled or not, may reach the window.
TEST_F(UserListTest, CommandsOfTheChildListStayInIt)
{
    Create(2);
    ASSERT_EQ(host.m_hWnd, ::GetParent(list->m_hWnd));
    ASSERT_NE(0u, list->GetStyle() & WS_CHILD);
    // Runs past the button numbers 4096 to 4101 on purpose, so that numbers without a button are
    // tried too.
    for (UINT id = 4096; id <= 4113; ++id)
        list->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
    // A real click: here the button itself notifies its parent, the way a user's click does.
    list->GetButton(CDlgUserList::SearchButton)->SendMessage(BM_CLICK);
    // Gives a command that was posted rather than sent the time to arrive before the host's record
    // is read.
    testsupport::PumpFor(50);
    EXPECT_TRUE(host.commands.empty()) << host.commands.size() << " commands reached the conference window";
}

// In UI type 0 the list is a pop-up without a caption: the pointer dragged
// over its client area moves it, and over a border resizes it as before.
TEST_F(UserListTest, TypeZeroMovesWhenItsClientAreaIsDragged)
{
    Create(0);
    // Topmost and visible, because the drag uses the real pointer and needs the list uncovered on
    // the screen.
    list->SetWindowPos(HWND_TOPMOST, 100, 100, 234, 600, SWP_SHOWWINDOW);
    PumpFor(200);
    RECT before = {};
    GetWindowRect(*list, &before);
    // Above the search box, away from the borders and the buttons.
    const POINT grip = {before.left + 60, before.top + 20};
    // Makes sure the pointer will press on the list itself; over a child or a foreign window the
    // drag would test something else.
    ASSERT_EQ(list->m_hWnd, WindowFromPoint(grip));
    ASSERT_TRUE(testsupport::DragPointer(grip, POINT{grip.x + 120, grip.y + 70})) << testsupport::PointerTrouble();
    // The pointer's last moves reach the list as messages: on a busy machine
    // well after the drag's own end.
    RECT after = {};
    // Ends as soon as the position is right. After ten seconds it gives up without failing, and
    // the checks below report where the list ended up.
    testsupport::PumpUntil([&] {
        GetWindowRect(*list, &after);
        return after.left == before.left + 120 && after.top == before.top + 70;
    }, 10000);
    EXPECT_EQ(before.left + 120, after.left);
    EXPECT_EQ(before.top + 70, after.top);
    EXPECT_EQ(before.right - before.left, after.right - after.left) << "moved, not resized";
    EXPECT_EQ(before.bottom - before.top, after.bottom - after.top);
}

TEST_F(UserListTest, LayoutAndSizingLimits)
{
    Create(0);
    CRect client;
    list->GetClientRect(&client);
    const int searchWidth = list->GetButton(CDlgUserList::SearchButton)->GetWidth();
    const int callWidth = list->GetButton(CDlgUserList::Call)->GetWidth();
    // The same inputs as the real window's, so the computed places can be compared with where the
    // list box really is.
    const CDlgUserList::Placement p =
        CDlgUserList::LayoutFor(0, client.Width(), client.Height(), searchWidth, callWidth);
    EXPECT_EQ(client.Height() - 36, p.list.bottom);
    // Fetched in screen coordinates and then mapped as two points into the client area, in which
    // LayoutFor counts.
    RECT listRect;
    ::GetWindowRect(list->GetListWindow(), &listRect);
    ::MapWindowPoints(nullptr, list->m_hWnd, reinterpret_cast<POINT*>(&listRect), 2);
    EXPECT_EQ(1, listRect.left);
    EXPECT_EQ(66, listRect.top);
    EXPECT_EQ(p.list.bottom, listRect.bottom);

    // LayoutFor is static and needs no window, so the other UI types are checked with plain
    // numbers.
    const CDlgUserList::Placement one = CDlgUserList::LayoutFor(1, 144, 600, 64, 64);
    EXPECT_EQ(84, one.list.top);
    EXPECT_EQ(600, one.list.bottom);
    EXPECT_EQ(32, one.searchBox.left);
    const CDlgUserList::Placement two = CDlgUserList::LayoutFor(2, 234, 600, 64, 64);
    // 234 - 64 - 13 puts the search button at 157. The box must then end at 157 or before, while
    // beside a button only 20 wide it reaches 2 + 234 - 44 = 192.
    EXPECT_EQ(234 - 64 - 13, two.search.x);
    EXPECT_LE(two.searchBox.right, two.search.x) << "the search box covers the search button's label";
    EXPECT_EQ(2 + 234 - 44, CDlgUserList::LayoutFor(2, 234, 600, 20, 64).searchBox.right);
    EXPECT_EQ(572, two.call.y);
    const CDlgUserList::Placement narrow = CDlgUserList::LayoutFor(0, 40, 600, 64, 64);
    EXPECT_EQ(0, narrow.call.x) << "a call button wider than the window starts at 0";

    struct SizingCase {
        UINT edge;
        RECT in, out;
    };
    // The smallest size is 150 by 600. The first rectangle, 100 by 200, grows to the right edge
    // 100 + 150 = 250 and the bottom 100 + 600 = 700. Dragged at the left, it keeps its right and
    // bottom edges instead: left 200 - 150 = 50, top 300 - 600 = -300. The last is large enough
    // and stays as it is.
    const SizingCase sizing[] = {
        {WMSZ_RIGHT, {100, 100, 200, 300}, {100, 100, 250, 700}},
        {WMSZ_LEFT, {100, 100, 200, 300}, {50, -300, 200, 300}},
        {WMSZ_BOTTOMLEFT, {100, 100, 200, 300}, {50, 100, 200, 700}},
        {WMSZ_TOPRIGHT, {100, 100, 200, 300}, {100, -300, 250, 300}},
        {WMSZ_BOTTOMRIGHT, {0, 0, 500, 900}, {0, 0, 500, 900}},
    };
    for (const SizingCase& c : sizing) {
        // A copy, because the limits are applied to the rectangle in place.
        RECT r = c.in;
        CDlgUserList::ApplySizingLimits(c.edge, r);
        EXPECT_TRUE(::EqualRect(&r, &c.out)) << c.edge << ": " << r.left << "," << r.top << "," << r.right << ","
                                              << r.bottom;
    }
}

}  // namespace
