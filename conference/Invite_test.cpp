// Invitations against the conference and relay server stand-ins: this
// process runs the program's window as one user; other users are clients of
// the server library of their own. Every answer to an invitation shows its
// text and ends the meeting; only the partner of the meeting can end it; the
// window as the invited user answers declines, busy, a second invitation,
// an unknown inviter and no answer with their values, and closes the box of
// an inviter who left without an answer; a server connection lost as a
// meeting starts, on either side, leaves the user logged out; and a second
// Brivant process, invited, answers by itself, meets and is left without an
// error.
//
// Logins, rooms and the invited program's start take some thirty seconds.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <atomic>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "classlib/Handle.h"
#include "classlib/window/MessageBox.h"
#include "conference/DlgConfceEx.h"
#include "conference/MngrConfce.h"
#include "conference/MngrLoggedInUserList.h"
#include "foundation/AppGlobals.h"
#include "foundation/AppUtils.h"
#include "foundation/ConfigStore.h"
#include "foundation/LoadResString.h"
#include "brivant/BrivantApp.h"
#include "conference/ServerRunTestSupport.h"
#include "conference/WindowTestSupport.h"
#include "resources/resource.h"
#include "testsupport/ServerLibraryCopy.h"
#include "testsupport/MessagePump.h"
#include "testsupport/ServerTestSupport.h"
#include "testsupport/TestFolders.h"
#include "view/DlgVideoFrame.h"

using namespace brivant_test;
using server_test::LibraryCopy;
using server_test::PacketText;

namespace {

// A control text from a client to a user: request 853.
void SendCtrl(LibraryCopy& from, const std::wstring& to, const std::wstring& text)
{
    ASSERT_EQ(1, from.Request(853, PacketText({L"-1", to, text}), 20000, 0));
    ASSERT_EQ(2, from.status);
}

// The control texts a client received (field 2 of each 854).
std::vector<std::wstring> CtrlTexts(LibraryCopy& client)
{
    client.Idle();
    std::vector<std::wstring> texts;
    for (const server_test::Received& event : client.Events()) {
        if (event.code != 854)
            continue;
        std::vector<std::wstring> fields;
        std::wstring field;
        for (wchar_t c : event.text) {
            if (c == 1 || c == 2) {
                fields.push_back(field);
                field.clear();
            } else {
                field += c;
            }
        }
        if (fields.size() >= 3)
            texts.push_back(fields[2]);
    }
    return texts;
}

bool Contains(const std::vector<std::wstring>& texts, const std::wstring& text)
{
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// A client that joins the room it is invited to: 38, 50, 175, 46.
void JoinRoom(LibraryCopy& client, const std::wstring& id, int room)
{
    ASSERT_EQ(1, client.Request(38, PacketText({std::to_wstring(room)})));
    ASSERT_EQ(1, client.Request(50, PacketText({std::to_wstring(room), id, L"", L"", L"1"})));
    ASSERT_EQ(1, client.Request(175, PacketText({std::to_wstring(room)}), 20000, 0));
    ASSERT_EQ(1, client.Request(46, PacketText({std::to_wstring(room)})));
}

class InviteTest : public ServersTest
{
protected:
    InviteTest() : ServersTest(L"invite"), carol(L"RuvoServerClientA.dll", 0), dave(L"RuvoServerClientB.dll", 1) {}
    void SetUp() override
    {
        ServersTest::SetUp();
        ASSERT_TRUE(carol.Connect(m_server.GetPort()));
        carol.LogIn(L"grp(carol)", kTestPassword);
        ASSERT_TRUE(dave.Connect(m_server.GetPort()));
        dave.LogIn(L"grp(dave)", kTestPassword);
    }

    LibraryCopy carol;
    LibraryCopy dave;
};

int CountText(const std::vector<std::wstring>& texts, const std::wstring& text)
{
    return static_cast<int>(std::count(texts.begin(), texts.end(), text));
}

std::wstring Named(UINT id, const wchar_t* name)
{
    CStringW text;
    text.Format(LoadResString(id), name);
    return std::wstring(text);
}

// Answers of the message boxes that the steps script; the texts are kept.
int g_answer = IDYES;
std::vector<std::wstring> g_boxTexts;
int ScriptedBox(HWND, const wchar_t* text, const wchar_t*, UINT)
{
    g_boxTexts.push_back(text);
    return g_answer;
}

TEST_F(InviteTest, EveryAnswerShowsItsTextAndEndsTheMeetingOnlyFromThePartner)
{
    struct Case {
        int value;
        UINT textId;  // 0: no box, the meeting goes on until the partner leaves
    } cases[] = {{3, IDS_INVITE_BUSY}, {4, IDS_INVITE_REJECTED}, {6, IDS_INVITE_RECORDING},
                 {7, IDS_INVITE_NO_ANSWER}, {9, IDS_INVITE_INVITED}, {8, 0}};
    std::vector<Step> steps = {{nullptr, [] { g_pConfceDlg->LoginView().Login(); }}};
    std::vector<int> stateAfterStranger, stateAfter;
    int answers = 0;  // answers the window has taken
    auto taken = [this](int count) {
        return [this, count] {
            // One line per answer as it comes in; an ignored one adds a
            // second line of its own that is not counted.
            int seen = 0;
            for (const LogLine& line : log.Starting(L"CDlgConfceEx : answer "))
                if (line.text.find(L" to the invitation from ") != std::wstring::npos)
                    ++seen;
            return seen >= count;
        };
    };
    for (const Case& c : cases) {
        const std::wstring answer = L"2," + std::to_wstring(c.value) + L",";
        steps.push_back({[] { return State(1); }, [] { g_pConfceDlg->InviteUser(L"grp(carol)"); }});
        // An answer from someone else is dropped: the meeting stays.
        steps.push_back({[] { return State(2); }, [this, answer] { SendCtrl(dave, L"grp(alice)", answer); }});
        ++answers;
        steps.push_back({taken(answers), [this, answer, &stateAfterStranger] {
                             stateAfterStranger.push_back(static_cast<int>(g_nLoginState));
                             SendCtrl(carol, L"grp(alice)", answer);
                         }});
        ++answers;
        steps.push_back({taken(answers), [&stateAfter, c] {
                             stateAfter.push_back(static_cast<int>(g_nLoginState));
                             if (c.value == 8)
                                 g_pConfceDlg->EndConference();
                         }});
    }
    steps.push_back({[] { return State(1); }, nullptr});
    boxes.texts.clear();
    ASSERT_TRUE(RunProgram(steps));

    ASSERT_EQ(6u, stateAfterStranger.size());
    ASSERT_EQ(6u, stateAfter.size());
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(2, stateAfterStranger[i]) << "answer " << cases[i].value << " from someone else";
        EXPECT_EQ(cases[i].value == 8 ? 2 : 1, stateAfter[i]) << "answer " << cases[i].value;
    }
    std::vector<std::wstring> expected;
    for (const Case& c : cases)
        if (c.textId != 0)
            expected.push_back(Named(c.textId, L"grp(carol)"));
    std::vector<std::wstring> shown;
    for (const std::wstring& text : boxes.texts)
        if (text != Named(IDS_INVITE_QUESTION, L"grp(carol)"))
            shown.push_back(text);
    EXPECT_EQ(expected, shown);
    EXPECT_EQ(1, CountText(CtrlTexts(carol), L"2,8,")) << "the one meeting that was not answered is left with 8";
}

TEST_F(InviteTest, AsTheInvitedUserEachAnswerGoesBackWithItsValue)
{
    theApp.m_config.GetProductConfig()->option_call_auto_reject = 1;
    int room = 0;
    g_boxTexts.clear();
    g_answer = IDNO;
    MessageBoxHandler previous = SetMessageBoxHandler(&ScriptedBox);
    std::vector<Step> steps = {
        {nullptr, [] { g_pConfceDlg->LoginView().Login(); }},
        // Declined: the box answers No.
        {[] { return State(1); },
         [&] {
             ASSERT_EQ(1, carol.Request(236, PacketText({L"grp(carol)", L"1"})));
             room = std::stoi(carol.Reply());
             JoinRoom(carol, L"grp(carol)", room);
             SendCtrl(carol, L"grp(alice)", L"1," + std::to_wstring(room) + L",5000,");
         }},
        {[&] { return Contains(CtrlTexts(carol), L"2,4,"); },
         [&] {
             // An inviter this window does not list would wait for nothing: answer 7.
             g_mngrLoggedInUserList.Remove(L"grp(dave)");
             SendCtrl(dave, L"grp(alice)", L"1," + std::to_wstring(room) + L",5001,");
         }},
        {[&] { return Contains(CtrlTexts(dave), L"2,7,"); },
         [&] {
             // No answer: the real box closes itself after a second and answers 7.
             SetMessageBoxHandler(nullptr);
             SendCtrl(carol, L"grp(alice)", L"1," + std::to_wstring(room) + L",5002,");
         }},
        {[&] { return Contains(CtrlTexts(carol), L"2,7,"); },
         [&] {
             // The real box stays open: no automatic answer.
             theApp.m_config.GetProductConfig()->option_call_auto_reject = 0;
             SendCtrl(carol, L"grp(alice)", L"1," + std::to_wstring(room) + L",5006,");
         }},
        // A second invitation while the box is open is answered 9 at once.
        {[] { return FindBoxByTitle(LoadResString(IDS_INVITATION_CAPTION)) != nullptr; },
         [&] { SendCtrl(dave, L"grp(alice)", L"1,999,5005,"); }},
        // The inviter leaves its room: the box closes, with no answer and
        // no room joined.
        {[&] { return Contains(CtrlTexts(dave), L"2,9,"); },
         [&] { ASSERT_EQ(1, carol.Request(51, PacketText({std::to_wstring(room), L"grp(carol)"}))); }},
        {[this] { return log.Starting(L"CDlgConfceEx : invitation answered").size() >= 3; },
         [&] {
             EXPECT_EQ(nullptr, FindBoxByTitle(LoadResString(IDS_INVITATION_CAPTION)));
             EXPECT_EQ(LoginState::LoggedIn, g_nLoginState);
             EXPECT_FALSE(g_mngrConfce.IsInRoom());
             // Accepted, then a second invitation during the meeting: busy.
             ASSERT_EQ(1, carol.Request(236, PacketText({L"grp(carol)", L"1"})));
             room = std::stoi(carol.Reply());
             JoinRoom(carol, L"grp(carol)", room);
             g_answer = IDYES;
             SetMessageBoxHandler(&ScriptedBox);
             SendCtrl(carol, L"grp(alice)", L"1," + std::to_wstring(room) + L",5003,");
         }},
        {[] { return State(2) && g_pConfceDlg->GetVideoFrame(1)->IsInUse(); },
         [&] { SendCtrl(dave, L"grp(alice)", L"1,999,5004,"); }},
        {[&] { return Contains(CtrlTexts(dave), L"2,3,"); },
         [&] {
             // The accepted invitation made the meeting: its inviter the
             // partner and its tick the video data identifier; neither the
             // declined ones before it nor the busy one after changed them.
             EXPECT_EQ(5003, g_nVideoDataId) << "the meeting keeps its inviter's tick";
             EXPECT_EQ(std::wstring(L"grp(carol)"), std::wstring(g_pConfceDlg->Meeting().GetPeerId()));
             SendCtrl(carol, L"grp(alice)", L"2,8,");
             ASSERT_EQ(1, carol.Request(51, PacketText({std::to_wstring(room), L"grp(carol)"})));
         }},
        {[] { return State(1); }, nullptr},
    };
    const bool ran = RunProgram(steps, 90000);
    SetMessageBoxHandler(previous);
    ASSERT_TRUE(ran);
    EXPECT_EQ(1, CountText(CtrlTexts(carol), L"2,4,"));
    EXPECT_EQ(1, CountText(CtrlTexts(carol), L"2,7,")) << "the invitation of an inviter who left is not answered";
    EXPECT_EQ(1, CountText(CtrlTexts(dave), L"2,9,"));
    for (const std::wstring& text : g_boxTexts)
        EXPECT_NE(std::wstring(LoadResString(IDS_MEETING_TERMINATED)), text) << "the partner announced its leave";
}

// Alice's requests in a part of the transcript.
std::vector<int> AliceRequests(const std::string& transcript)
{
    std::vector<int> commands;
    const std::regex line("\\[grp\\(alice\\)\\] request ([0-9]+) seq");
    for (auto it = std::sregex_iterator(transcript.begin(), transcript.end(), line); it != std::sregex_iterator(); ++it)
        commands.push_back(std::stoi((*it)[1].str()));
    return commands;
}

// Whether the pointer shows the wait cursor while the UI thread is busy: a
// thread that shares its input state looks, until told to stop.
class WaitCursorWatch
{
public:
    WaitCursorWatch() : m_uiThread(GetCurrentThreadId())
    {
        m_thread = std::thread([this] {
            AttachThreadInput(GetCurrentThreadId(), m_uiThread, TRUE);
            const HCURSOR wait = LoadCursorW(nullptr, IDC_WAIT);
            while (!m_stop) {
                if (GetCursor() == wait)
                    m_seen = true;
                Sleep(50);
            }
            AttachThreadInput(GetCurrentThreadId(), m_uiThread, FALSE);
        });
    }
    ~WaitCursorWatch() { Stop(); }
    bool Stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        return m_seen;
    }

private:
    DWORD m_uiThread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_seen{false};
    std::thread m_thread;
};

// Each failure of the inviter's sequence shows its own text, once, and
// leaves no room behind: a user not logged in, no room made, the join
// refused, the invitation refused (the room made for it is left), a join
// the server does not answer in time (the room is left before anything else
// is asked, and the box says the server did not answer; meanwhile the
// pointer shows the wait cursor), a room request the server does not answer
// in time (the box says so, not that no room was made), a meeting that runs
// (which the server's word of our own leave does not end), and a connection
// lost while the join waits (one box: the lost connection's).
TEST_F(InviteTest, TheInvitersFailuresShowTheirTextsAndLeaveNoRoomBehind)
{
    struct Case {
        const char* what;
        std::function<void()> before;  // knobs and meetings the case needs
        const wchar_t* invited;
        std::vector<std::wstring> texts;
        std::vector<int> requests;     // alice's, during the invitation
        int state;                     // after it
        std::function<void()> after;   // knobs undone
    };
    std::thread dropper;
    bool ownFrameKept = false;
    auto knob = [this](const std::string& command) { return [this, command] { m_server.Command(command); }; };
    const std::wstring roomNotMade(LoadResString(IDS_ROOM_NOT_ALLOCATED));
    const Case cases[] = {
        {"a user not logged in", nullptr, L"grp(nobody)", {std::wstring(LoadResString(IDS_INVITE_FAILED))}, {}, 1,
         nullptr},
        {"no room", knob("status 236 3"), L"grp(carol)", {roomNotMade}, {236}, 1, knob("status 236 off")},
        {"the join refused", knob("status 50 3"), L"grp(carol)",
         {std::wstring(LoadResString(IDS_ROOM_JOIN_FAILED)), roomNotMade}, {236, 38, 50}, 1, knob("status 50 off")},
        {"the invitation refused", knob("status 853 3"), L"grp(carol)",
         {Named(IDS_INVITE_SEND_FAILED, L"grp(carol)")}, {236, 38, 50, 175, 853, 51}, 1, knob("status 853 off")},
        {"the join unanswered", knob("delay 50 25000"), L"grp(carol)",
         {std::wstring(LoadResString(IDS_SERVER_NO_RESPONSE)), roomNotMade}, {236, 38, 50, 51}, 1,
         knob("delay 50 0")},
        {"the room request unanswered", knob("delay 236 25000"), L"grp(carol)",
         {std::wstring(LoadResString(IDS_SERVER_NO_RESPONSE))}, {236}, 1, knob("delay 236 0")},
        {"a meeting runs",
         [this, &ownFrameKept] {
             // carol is invited and comes in: frame 1 shows her.
             ASSERT_EQ(1, g_pConfceDlg->InviteUser(L"grp(carol)"));
             JoinRoom(carol, L"grp(carol)", g_mngrConfce.GetRoom());
             testsupport::PumpUntil([] { return g_pConfceDlg->GetVideoFrame(1)->IsInUse() != FALSE; }, 10000);
             // A server that tells us of our own leave (it must not): the
             // own camera and the meeting stay.
             m_server.Command("push grp(alice) 56 grp(ALICE)\\1" + std::to_string(g_mngrConfce.GetRoom()) + "\\2");
             testsupport::PumpUntil([this] { return log.Contains(L"퇴장 => ID : grp(ALICE)"); }, 10000);
             testsupport::PumpFor(300);
             ownFrameKept = g_pConfceDlg->GetVideoFrame(0)->IsInUse() && g_pConfceDlg->GetVideoFrame(1)->IsInUse();
             boxes.texts.clear();
         },
         L"grp(dave)", {Named(IDS_IN_MEETING, L"grp(carol)")}, {}, 2,
         [] { g_pConfceDlg->EndConference(); }},
        {"the connection lost while the join waits",
         [&] { dropper = DropWhileHeld(50, "grp(alice)"); },
         L"grp(carol)", {std::wstring(LoadResString(IDS_SERVER_CONNECTION_LOST))}, {236, 38, 50}, 0,
         knob("hold 50 off")},
    };
    struct Seen {
        std::vector<std::wstring> texts;
        std::vector<int> requests;
        int state = -1;
        bool inRoom = true;
        int room = 0;
        bool waitCursor = false;
        std::string added;
    };
    std::vector<Seen> seen(std::size(cases));
    std::vector<Step> steps = {{nullptr, [] { g_pConfceDlg->LoginView().Login(); }}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        steps.push_back({[] { return State(1); }, [&, i] {
                             const Case& c = cases[i];
                             if (c.before)
                                 c.before();
                             boxes.texts.clear();
                             const size_t mark = ServerTranscript().size();
                             WaitCursorWatch watch;
                             g_pConfceDlg->InviteUser(c.invited);
                             seen[i].waitCursor = watch.Stop();
                             if (dropper.joinable())
                                 dropper.join();
                             // A lost connection's box comes with the messages that follow.
                             testsupport::PumpFor(1000);
                             Seen& s = seen[i];
                             s.added = ServerTranscript().substr(mark);
                             s.requests = AliceRequests(s.added);
                             for (const std::wstring& text : boxes.texts)
                                 if (text != Named(IDS_INVITE_QUESTION, c.invited))
                                     s.texts.push_back(text);
                             s.state = static_cast<int>(g_nLoginState);
                             s.inRoom = g_mngrConfce.IsInRoom();
                             if (c.after)
                                 c.after();
                         }});
    }
    steps.push_back({[] { return State(0); }, nullptr});
    ASSERT_TRUE(RunProgram(steps, 180000)) << "steps taken: " << Progress().next << "\n" << ServerTranscript();
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        const Seen& s = seen[i];
        EXPECT_EQ(cases[i].texts, s.texts);
        EXPECT_EQ(cases[i].requests, s.requests) << s.added;
        EXPECT_EQ(cases[i].state, s.state);
        EXPECT_EQ(cases[i].state == 2, s.inRoom);
    }
    // The unanswered join's room is left at once, by its number.
    const Seen& unanswered = seen[4];
    std::smatch join;
    ASSERT_TRUE(std::regex_search(unanswered.added, join, std::regex("request 50 seq [0-9]+ text ([0-9]+)")));
    EXPECT_TRUE(std::regex_search(unanswered.added, std::regex("request 51 seq [0-9]+ text " + join[1].str() +
                                                               "\xc2\xb7grp\\(alice\\)\xc2\xb6")))
        << "51 names the room of the join: " << unanswered.added;
    EXPECT_TRUE(unanswered.waitCursor) << "the wait cursor while the join waited";
    EXPECT_TRUE(ownFrameKept) << "our own leave, told by the server, left both frames";
}

// The server connection is lost just as a meeting starts: the loss reaches
// the window (as the server library's callback posts it) when the question
// is answered, so the start of the meeting meets it as soon as it lets
// messages run. The loss ends the meeting that was starting: logged out, no
// room, no remote user, the camera back from its meeting settings; and the
// login button logs in again.
std::wstring g_lossQuestion;
int LoseConnectionOnQuestion(HWND, const wchar_t* text, const wchar_t*, UINT)
{
    g_boxTexts.push_back(text);
    if (text == g_lossQuestion)
        ::PostMessageW(g_pConfceDlg->m_hWnd, WM_SERVER_CONNECTION_LOST, 0, 0);
    return IDYES;
}

TEST_F(InviteTest, ConnectionLostWhileAMeetingStartsLeavesTheUserLoggedOut)
{
    struct Seen {
        int started = -1;  // InviteUser's result
        int state = -1;
        bool inRoom = true;
        bool remoteShown = true;
        int conferenceCamera = -1;
        std::vector<std::wstring> statesAfterLoss;
    };
    struct Case {
        const char* side;
        std::wstring question;
        std::function<void(Seen&)> start;
    } cases[] = {
        {"invited", Named(IDS_INVITATION_QUESTION, L"grp(carol)"),
         [this](Seen&) {
             ASSERT_EQ(1, carol.Request(236, PacketText({L"grp(carol)", L"1"})));
             const int room = std::stoi(carol.Reply());
             JoinRoom(carol, L"grp(carol)", room);
             SendCtrl(carol, L"grp(alice)", L"1," + std::to_wstring(room) + L",5010,");
         }},
        {"inviting", Named(IDS_INVITE_QUESTION, L"grp(carol)"),
         [](Seen& seen) { seen.started = g_pConfceDlg->InviteUser(L"grp(carol)"); }},
    };
    Seen seen[2];
    const std::wstring lostText(LoadResString(IDS_SERVER_CONNECTION_LOST));
    auto lossesShown = [lostText] { return CountText(g_boxTexts, lostText); };
    // What the log shows since the last loss: the login states set, and
    // whether the start of the meeting gave up.
    struct AfterLoss {
        std::vector<std::wstring> states;
        bool givenUp = false;
    };
    auto afterLoss = [this] {
        AfterLoss after;
        for (const LogLine& line : log.Lines()) {
            if (line.text.rfind(L"CDlgConfceEx : server connection lost", 0) == 0)
                after = AfterLoss();
            else if (line.text.rfind(L"CDlgConfceEx : login state ", 0) == 0)
                after.states.push_back(line.text.substr(27));
            else if (line.text.rfind(L"CDlgConfceEx : meeting start given up", 0) == 0)
                after.givenUp = true;
        }
        return after;
    };
    g_boxTexts.clear();
    MessageBoxHandler previous = SetMessageBoxHandler(&LoseConnectionOnQuestion);
    std::vector<Step> steps = {{nullptr, [] { g_pConfceDlg->LoginView().Login(); }}};
    for (int i = 0; i < 2; ++i) {
        Case& c = cases[i];
        steps.push_back({[] { return State(1); }, [&c, &seen, i] {
                             g_lossQuestion = c.question;
                             c.start(seen[i]);
                         }});
        // The start is over once it has given up or set a state of its own
        // after the loss handler's two (or, inviting, once InviteUser returned).
        steps.push_back({[&seen, i, lossesShown, afterLoss] {
                             if (lossesShown() <= i)
                                 return false;
                             const AfterLoss after = afterLoss();
                             return after.givenUp || after.states.size() > 2 || seen[i].started >= 0;
                         },
                         [&seen, i, afterLoss] {
                             Seen& s = seen[i];
                             s.state = static_cast<int>(g_nLoginState);
                             s.inRoom = g_mngrConfce.IsInRoom();
                             s.remoteShown = g_pConfceDlg->GetVideoFrame(1)->IsInUse();
                             s.conferenceCamera = g_bConferenceCamera;
                             s.statesAfterLoss = afterLoss().states;
                             g_pConfceDlg->LoginView().OnLoginButton();
                         }});
    }
    steps.push_back({[] { return State(1); }, nullptr});
    const bool ran = RunProgram(steps, 90000);
    SetMessageBoxHandler(previous);
    ASSERT_TRUE(ran) << "steps taken: " << Progress().next << "\n" << log.Bytes();

    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(cases[i].side);
        const Seen& s = seen[i];
        EXPECT_EQ(0, s.state);
        EXPECT_FALSE(s.inRoom);
        EXPECT_FALSE(s.remoteShown);
        EXPECT_EQ(0, s.conferenceCamera);
        // The loss passes through the logged-in view to the logged-out one;
        // nothing after it sets a state of its own.
        EXPECT_EQ((std::vector<std::wstring>{L"1", L"0"}), s.statesAfterLoss);
    }
    EXPECT_EQ(0, seen[1].started) << "the invitation did not start a meeting";
    EXPECT_EQ(2, lossesShown());
    // Each login button logged in anew: three logins in all.
    const std::string server = ServerTranscript();
    const std::regex address("\\[grp\\(alice\\)\\] request 173 ");
    EXPECT_EQ(3, std::distance(std::sregex_iterator(server.begin(), server.end(), address), std::sregex_iterator()));
}

// ------------------------------------------------------ a second program

// The shown windows of a process with their texts, for a failure's message.
DWORD g_windowsOfProcess = 0;
std::wstring g_windowsOf;
BOOL CALLBACK DescribeChild(HWND window, LPARAM)
{
    wchar_t text[256] = {};
    GetWindowTextW(window, text, 256);
    if (text[0] != 0)
        g_windowsOf += std::wstring(L"  ") + text + L"\n";
    return TRUE;
}
BOOL CALLBACK DescribeWindowsOf(HWND window, LPARAM)
{
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != g_windowsOfProcess || !IsWindowVisible(window))
        return TRUE;
    wchar_t text[256] = {}, type[64] = {};
    GetWindowTextW(window, text, 256);
    GetClassNameW(window, type, 64);
    g_windowsOf += std::wstring(type) + L" \"" + text + L"\"\n";
    EnumChildWindows(window, &DescribeChild, 0);
    return TRUE;
}

TEST_F(InviteTest, AnotherBrivantAnswersByItselfMeetsAndIsLeftWithoutAnError)
{
    // The second program: its own folder, a product file that logs in at
    // start (UI type 1) and answers invitations by itself.
    // Removed last, once the second program has ended.
    testsupport::ScratchFolder scratch(L"invite-b");
    const std::wstring bobLog = scratch.File(L"brivant-b.log");
    CProcess process;
    ASSERT_NO_FATAL_FAILURE(StartBob(scratch.File(L"brivant-b"), 1, bobLog, process));
    struct Ender {
        CProcess& p;
        ~Ender()
        {
            p.Terminate(0);
            p.Wait(10000);
        }
    } ender = {process};

    const std::regex bobIn("client ([0-9]+) \\[grp\\(bob\\)\\] request 173");
    std::smatch bobClient;
    DWORD until = GetTickCount() + 60000;
    std::string server;
    while (GetTickCount() < until) {
        server = ServerTranscript();
        if (std::regex_search(server, bobClient, bobIn))
            break;
        Sleep(200);
    }
    if (bobClient.empty()) {
        const std::wstring lines = testsupport::ReadUtf8(bobLog);
        g_windowsOf.clear();
        g_windowsOfProcess = process.m_processId;
        EnumWindows(&DescribeWindowsOf, 0);
        FAIL() << "the second program did not log in by itself; its windows:\n"
               << std::string(g_windowsOf.begin(), g_windowsOf.end()) << "\nits log:\n"
               << std::string(lines.begin(), lines.end()) << "\nserver:\n" << server;
    }
    const std::string bob = bobClient[1].str();
    // Its login ends with the user list read once more.
    const std::vector<int> login = {226, 227, 9, 15, 173, 226, 227};
    while (RequestsOf(server, bob).size() < login.size() && GetTickCount() < until) {
        Sleep(200);
        server = ServerTranscript();
    }
    EXPECT_EQ(login, RequestsOf(server, bob));

    int tick = 0, stateAtEnd = -1;
    ASSERT_TRUE(RunProgram({
        {nullptr, [] { g_pConfceDlg->LoginView().Login(); }},
        {[] { return State(1); }, [] { g_pConfceDlg->InviteUser(L"grp(bob)"); }},
        // Both sides are in the meeting: A shows B, and B has told the room.
        {[&] {
             const std::vector<int> requests = RequestsOf(ServerTranscript(), bob);
             return State(2) && g_pConfceDlg->GetVideoFrame(1)->IsInUse() &&
                    std::count(requests.begin(), requests.end(), 46) > 0;
         },
         [&] {
             tick = g_nVideoDataId;
             g_pConfceDlg->EndConference();
         }},
        {[&] {
             const std::vector<int> requests = RequestsOf(ServerTranscript(), bob);
             return std::count(requests.begin(), requests.end(), 51) > 0;
         },
         [&] { stateAtEnd = static_cast<int>(g_nLoginState); }},
    }, 90000)) << "steps taken: " << Progress().next << "\nthe second program's log:\n" << [&] {
        const std::wstring lines = testsupport::ReadUtf8(bobLog);
        return std::string(lines.begin(), lines.end());
    }() << "\nthis program's log:\n" << log.Bytes() << "\nserver:\n" << ServerTranscript();
    EXPECT_EQ(1, stateAtEnd);
    server = ServerTranscript();
    // B's requests without its look-ups of users who log in meanwhile (228).
    std::vector<int> bobRequests = RequestsOf(server, bob);
    bobRequests.erase(std::remove(bobRequests.begin(), bobRequests.end(), 228), bobRequests.end());
    const std::vector<int> joined = {226, 227, 9, 15, 173, 226, 227, 38, 50, 175, 46};
    ASSERT_GE(bobRequests.size(), joined.size());
    EXPECT_EQ(joined, std::vector<int>(bobRequests.begin(), bobRequests.begin() + joined.size()))
        << "the invitation answered by itself: the room joined";
    // The leaving side announced its end before it left the room.
    const size_t announced = server.find("text -1\xc2\xb7grp(bob)\xc2\xb7" "2,8,");
    const size_t left = server.find("request 51", announced == std::string::npos ? 0 : announced);
    EXPECT_NE(std::string::npos, announced);
    EXPECT_NE(std::string::npos, left);
    // Both sides used the inviter's tick as the video data identifier, and
    // the invited side returned to the logged-in state without the box of
    // a broken meeting.
    Sleep(500);
    const std::wstring bobLines = testsupport::ReadUtf8(bobLog);
    EXPECT_NE(std::wstring::npos, bobLines.find(L"video data identifier " + std::to_wstring(tick)));
    EXPECT_NE(std::wstring::npos, bobLines.find(L"CDlgConfceEx : login state 2"));
    EXPECT_NE(std::wstring::npos, bobLines.rfind(L"CDlgConfceEx : login state 1"));
    EXPECT_EQ(std::wstring::npos, bobLines.find(L"meeting ended without its partner's word"));
}

}  // namespace
