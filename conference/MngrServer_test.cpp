// The server request layer against the server library's in-process mock:
// the text and the length argument of every request, and how each reply
// status turns into the result and the error text.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "classlib/Socket.h"
#include "conference/MngrServer.h"
#include "foundation/LoadResString.h"
#include "interfaces/ruvoserver.h"
#include "resources/resource.h"
#include "testsupport/LogCapture.h"
#include "testsupport/ServerTestSupport.h"

namespace {

// One request as the mock recorded it. The text and the length argument are kept apart because
// some requests pass 0 with a filled text.
struct Captured {
    unsigned short command;
    std::wstring text;
    int lengthArgument;
};

// Copies out what the mock has recorded, in the order sent.
std::vector<Captured> Requests()
{
    std::vector<Captured> all;
    for (int i = 0; i < RuvoServer_TestRequestCount(); ++i) {
        // Larger than the 38,400 characters of the request buffer, so a recorded text fits with
        // its end.
        std::vector<wchar_t> text(40000);
        Captured request = {};
        RuvoServer_TestGetRequest(i, &request.command, text.data(), static_cast<int>(text.size()),
                                  &request.lengthArgument);
        // Assigning from the pointer stops at the terminating zero, which drops the unused rest of
        // the buffer but keeps the separators U+0001 and U+0002.
        request.text = text.data();
        all.push_back(request);
    }
    return all;
}

// Queues one reply for a command. result is what the library call returns, so 0 plays a request
// that was not completed, whatever the status says. Several replies for one command are used in
// the order they were queued.
void Script(unsigned short command, unsigned short status, const std::wstring& reply = std::wstring(), int result = 1)
{
    RuvoServer_TestScriptReply(command, result, status, reply.c_str(), static_cast<int>(reply.size()));
}

// Requests go to the mock; Login also needs a connection, which a listening
// socket that never answers gives.
class MngrServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(0, m_listener.Port());
        // The connection is made before the mock is switched on, so it reaches the listener
        // through the library itself, and later requests go to the mock.
        ASSERT_EQ(1, m_server.Connect(L"127.0.0.1", m_listener.Port()));
        RuvoServer_TestUseMock(1);
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse order. After a test that disconnected on its own, the Disconnect
        // below calls the library once more, because the object keeps its connected value.
        RuvoServer_TestUseMock(0);
        m_server.Disconnect();
    }

    // Declared before m_server, so the listener is built first and destroyed last.
    server_test::LoopbackListener m_listener;
    CMngrServer m_server;
    // The size that CMngrServer asks of a caller's reply buffer.
    std::vector<wchar_t> m_reply = std::vector<wchar_t>(38400);
    int m_length = 0;
};

// One row of the table below. call returns 1 when all is well; a row that reads a value folds its
// check into the result, as in CreateRoom(...) && room == 12, which is 1 when both hold.
struct RequestCase {
    const char* name;
    std::function<int(CMngrServer&, wchar_t*, int&)> call;
    unsigned short command;
    std::wstring text;
    int lengthArgument;   // -1: the text's length
    std::wstring reply;   // scripted with status 2
};

// Checks for each operation the command number, the exact text and the length argument, so a
// changed field order or a lost separator shows up by the name of its row.
TEST_F(MngrServerTest, EveryRequestSendsItsFieldsAndLength)
{
    const wchar_t* seven[] = {L"a", L"b", L"c", L"d", L"e", L"f", L"g"};
    // Many literals are split after \x0001 because a hexadecimal escape swallows all hex digits
    // that follow: "\x0001b" would be the single character 0x1B. Before a letter such as t no
    // split is needed.
    const RequestCase cases[] = {
        {"login", [&](CMngrServer& s, wchar_t*, int&) { return s.Login(L"grp(kim)", L"pw", L"t2", L"t3", L'F', seven); },
         9, L"grp(kim)\x0001" L"8fe4c11451281c094a6578e6ddbf5eed\x0001t2\x0001t3\x0001" L"F\x0001" L"a\x0001" L"b\x0001" L"c\x0001" L"d\x0001" L"e\x0001" L"f\x0001" L"g\x0002",
         -1, L""},
        {"login without texts", [](CMngrServer& s, wchar_t*, int&) { return s.Login(L"id", L"", L"id", L"id", L'F'); },
         9, L"id\x0001" L"d41d8cd98f00b204e9800998ecf8427e\x0001id\x0001id\x0001" L"F\x0001\x0001\x0001\x0001\x0001\x0001\x0001\x0002", -1, L""},
        {"user flags", [](CMngrServer& s, wchar_t*, int&) { return s.SetUserFlags(L'N', L'N', L'Y', L"10.0.0.5"); },
         15, L"N\x0001N\x0001Y\x0001" L"10.0.0.5\x0002", -1, L""},
        {"network address", [](CMngrServer& s, wchar_t*, int&) { return s.SetNetAddress(L"1.2.3.4", 7100, L"5.6.7.8", L"10.0.0.5", 7100); },
         173, L"1.2.3.4\x0001" L"7100\x0001" L"5.6.7.8\x0001" L"10.0.0.5\x0001" L"7100\x0002", -1, L""},
        {"room create", [](CMngrServer& s, wchar_t*, int&) { int room = 0; return s.CreateRoom(L"grp(kim)", 1, room) && room == 12; },
         236, L"grp(kim)\x0001" L"1\x0002", -1, L"12\x0002"},
        {"room list", [](CMngrServer& s, wchar_t* r, int& n) { return s.GetSubRoomList(3, r, n); },
         92, L"3\x0002", -1, L"x\x0002"},
        {"room info", [](CMngrServer& s, wchar_t* r, int& n) { return s.GetSubRoomInfo(12, r, n); },
         38, L"12\x0002", -1, L"x\x0002"},
        {"room join", [](CMngrServer& s, wchar_t*, int&) { return s.JoinRoom(12, L"grp(kim)", L"owner", L"notice", 1); },
         50, L"12\x0001grp(kim)\x0001owner\x0001notice\x0001" L"1\x0002", -1, L""},
        {"room leave", [](CMngrServer& s, wchar_t*, int&) { return s.LeaveRoom(0, L"grp(kim)"); },
         51, L"0\x0001grp(kim)\x0002", -1, L""},
        {"room notify", [](CMngrServer& s, wchar_t*, int&) { return s.NotifyRoom(12); },
         46, L"12\x0002", -1, L""},
        {"user count", [](CMngrServer& s, wchar_t*, int&) { return s.GetUserListAllCount() == 1000; },
         226, L"", 0, L"1000\x0002"},
        {"user list", [](CMngrServer& s, wchar_t* r, int& n) { return s.GetUserListAll(L'1', 500, 500, r, n); },
         227, L"1\x0001" L"500\x0001" L"500\x0002", -1, L"x\x0002"},
        {"user info", [](CMngrServer& s, wchar_t* r, int& n) { return s.GetUserInfo(L"grp(lee)", r, n); },
         228, L"grp(lee)\x0002", -1, L"x\x0002"},
        {"room user list", [](CMngrServer& s, wchar_t* r, int& n) { return s.GetRoomUserList(12, r, n); },
         175, L"12\x0002", 0, L"x\x0002"},
        {"room user info", [](CMngrServer& s, wchar_t* r, int& n) { return s.GetRoomUserInfo(L"grp(lee)", r, n); },
         176, L"grp(lee)\x0002", -1, L"x\x0002"},
        {"control text", [](CMngrServer& s, wchar_t*, int&) { return s.SendCtrlPacket(-1, L"grp(lee)", L"1,12,5000,"); },
         853, L"-1\x0001grp(lee)\x0001" L"1,12,5000,\x0002", 0, L""},
        // Requests the suite offers and never sends.
        {"user check", [](CMngrServer& s, wchar_t*, int&) { return s.CheckUser(L"grp(kim)", L"pw"); },
         14, L"grp(kim)\x0001" L"8fe4c11451281c094a6578e6ddbf5eed\x0002", -1, L""},
        {"193", [](CMngrServer& s, wchar_t*, int&) { return s.Request193(L"grp(kim)"); },
         193, L"grp(kim)\x0002", -1, L""},
        {"34 reads a text", [](CMngrServer& s, wchar_t*, int&) { CStringW f; return s.Request34(L"a b", f) && f == L"Kim"; },
         34, L"a b\x0002", -1, L"Kim\x0001x\x0002"},
        {"125 reads a text", [](CMngrServer& s, wchar_t*, int&) { CStringW f; return s.Request125(L"q", f) && f == L"ok"; },
         125, L"q\x0002", -1, L"ok\x0002"},
        {"36 reads a number",
         [](CMngrServer& s, wchar_t*, int&) {
             // The empty third field must still take its place, which gives two separators in a
             // row in the expected text.
             const wchar_t* f[11] = {L"a", L"b", L"", L"d", L"e", L"f", L"g", L"h", L"i", L"j", L"k"};
             int value = 0;
             return s.Request36(f, value) && value == -17;
         },
         36, L"a\x0001" L"b\x0001\x0001" L"d\x0001" L"e\x0001" L"f\x0001g\x0001h\x0001i\x0001j\x0001k\x0002", -1,
         L"-17\x0002"},
        {"45",
         [](CMngrServer& s, wchar_t*, int&) {
             const wchar_t* f[10] = {L"0", L"1", L"2", L"3", L"4", L"5", L"6", L"7", L"8", L"9"};
             return s.Request45(f);
         },
         45, L"0\x0001" L"1\x0001" L"2\x0001" L"3\x0001" L"4\x0001" L"5\x0001" L"6\x0001" L"7\x0001" L"8\x0001" L"9\x0002",
         -1, L""},
        {"137",
         [](CMngrServer& s, wchar_t*, int&) {
             const wchar_t* f[6] = {L"u", L"v", L"w", L"x", L"y", L"z"};
             return s.Request137(f);
         },
         137, L"u\x0001v\x0001w\x0001x\x0001y\x0001z\x0002", -1, L""},
        {"136", [](CMngrServer& s, wchar_t*, int&) { return s.Request136(-3, L"memo"); },
         136, L"-3\x0001memo\x0002", -1, L""},
        {"37", [](CMngrServer& s, wchar_t*, int&) { return s.Request37(12, 4000); },
         37, L"12\x0001" L"4000\x0002", -1, L""},
        {"113 reads a number", [](CMngrServer& s, wchar_t*, int&) { int v = 0; return s.Request113(12, v) && v == 3; },
         113, L"12\x0002", -1, L"3\x0002"},
        {"62", [](CMngrServer& s, wchar_t*, int&) { return s.Request62(L"grp(lee)"); },
         62, L"grp(lee)\x0002", -1, L""},
        {"620 goes with length 0", [](CMngrServer& s, wchar_t*, int&) { return s.Request620(L"grp(lee)", 2); },
         620, L"grp(lee)\x0001" L"2\x0002", 0, L""},
        {"621 goes with length 0", [](CMngrServer& s, wchar_t*, int&) { return s.Request621(L"grp(lee)"); },
         621, L"grp(lee)\x0002", 0, L""},
        // Helpers: 38 and 175 into buffers of their own.
        {"room info helper", [](CMngrServer& s, wchar_t*, int&) { return s.AddSubRoomInfo(12); },
         38, L"12\x0002", -1, L"x\x0002"},
        {"room user list helper",
         [](CMngrServer& s, wchar_t*, int&) {
             std::wstring reply;
             return s.ReadRoomUserList(12, reply) && reply == L"a\x0001" L"b\x0002";
         },
         175, L"12\x0002", 0, L"a\x0001" L"b\x0002"},
    };
    for (const RequestCase& c : cases) {
        // Switching the mock on again has to empty its record: each case expects exactly one
        // request although the cases before it sent theirs.
        RuvoServer_TestUseMock(1);
        Script(c.command, 2, c.reply);
        // A length that no reply can have. Calls that ignore the parameter leave it at -7, and the
        // reply check below is skipped for them.
        m_length = -7;
        EXPECT_EQ(1, c.call(m_server, m_reply.data(), m_length)) << c.name;
        std::vector<Captured> sent = Requests();
        ASSERT_EQ(1u, sent.size()) << c.name;
        EXPECT_EQ(c.command, sent[0].command) << c.name;
        EXPECT_EQ(c.text, sent[0].text) << c.name;
        // A row with -1 expects the real length, so "12" and its end mark give 3; the rows with 0
        // cover the commands sent with length 0.
        EXPECT_EQ(c.lengthArgument < 0 ? static_cast<int>(c.text.size()) : c.lengthArgument, sent[0].lengthArgument)
            << c.name;
        if (m_length != -7) {
            EXPECT_EQ(static_cast<int>(c.reply.size()), m_length) << c.name;
            // Compared by length, since the buffer is shared and may still hold the end of an
            // earlier reply.
            EXPECT_EQ(c.reply, std::wstring(m_reply.data(), static_cast<size_t>(m_length))) << c.name;
        }
    }
}

// One scripted reply and what must come of it. The rows that are not completed carry status 2 on
// purpose: an accepting status must not turn an unfinished request into a success.
struct StatusCase {
    const char* name;
    unsigned short command;
    unsigned short status;
    std::wstring reply;
    int completed;        // what the library returns
    int result;
    unsigned stringId;    // 0: the error text stays empty
};

// Covers the listed statuses of login, check and join, an unlisted one for each, and replies that
// are empty or lack their separator.
TEST_F(MngrServerTest, StatusDecidesResultAndErrorText)
{
    const StatusCase cases[] = {
        {"login accepted", 9, 2, L"", 1, 1, 0},
        {"login refused", 9, 3, L"", 1, 0, IDS_LOGIN_FAILED},
        {"login of an unknown id", 9, 13, L"", 1, 0, IDS_CHECK_USER_ID},
        {"login with a wrong password", 9, 14, L"", 1, 0, IDS_CHECK_PASSWORD},
        {"login with an unlisted status", 9, 5, L"", 1, 0, IDS_LOGIN_FAILED},
        {"login not completed", 9, 2, L"", 0, 0, 0},
        {"join accepted", 50, 2, L"", 1, 1, 0},
        {"join of a room already joined", 50, 41, L"", 1, 1, 0},
        {"join refused", 50, 3, L"", 1, 0, IDS_ROOM_JOIN_FAILED},
        {"join of a full room", 50, 42, L"", 1, 0, IDS_ROOM_FULL},
        {"join with an unlisted status", 50, 0, L"", 1, 0, IDS_ROOM_JOIN_FAILED},
        {"join not completed", 50, 2, L"", 0, 0, 0},
        {"room create without a field", 236, 2, L"12", 1, 0, 0},
        {"room create refused", 236, 3, L"12\x0002", 1, 0, 0},
        {"room info with an empty reply", 38, 2, L"", 1, 0, 0},
        {"room info refused", 38, 3, L"x\x0002", 1, 0, 0},
        {"user count of an empty reply", 226, 2, L"", 1, 1, 0},
        {"user count without a separator", 226, 2, L"7", 1, 0, 0},
        {"user count refused", 226, 3, L"7\x0002", 1, 0, 0},
        {"notify refused", 46, 3, L"", 1, 0, 0},
        {"control text refused", 853, 3, L"", 1, 0, 0},
        {"control text not completed", 853, 2, L"", 0, 0, 0},
        {"user check accepted", 14, 2, L"", 1, 1, 0},
        {"user check refused", 14, 3, L"", 1, 0, IDS_LOGIN_FAILED},
        {"user check of an unknown id", 14, 13, L"", 1, 0, IDS_CHECK_USER_ID},
        {"user check with a wrong password", 14, 14, L"", 1, 0, IDS_CHECK_PASSWORD},
        {"user check with an unlisted status", 14, 5, L"", 1, 0, IDS_LOGIN_FAILED},
        {"36 without a field", 36, 2, L"7", 1, 0, 0},
        {"113 refused", 113, 3, L"7\x0002", 1, 0, 0},
    };
    for (const StatusCase& c : cases) {
        RuvoServer_TestUseMock(1);
        Script(c.command, c.status, c.reply, c.completed);
        // Neither success nor failure, so a row whose command has no case in the switch fails
        // instead of passing unnoticed.
        int result = -1;
        int room = 0;
        switch (c.command) {
        case 9: result = m_server.Login(L"id", L"pw", L"id", L"id", L'F'); break;
        case 50: result = m_server.JoinRoom(12, L"id", L"", L"", 1); break;
        case 236: result = m_server.CreateRoom(L"id", 1, room); break;
        case 38: result = m_server.GetSubRoomInfo(12, m_reply.data(), m_length); break;
        case 226: result = m_server.GetUserListAllCount(); break;
        case 46: result = m_server.NotifyRoom(12); break;
        case 853: result = m_server.SendCtrlPacket(-1, L"x", L"2,4,"); break;
        case 14: result = m_server.CheckUser(L"id", L"pw"); break;
        case 36: {
            // Eleven null pointers: the row is about a reply without a complete field, not about
            // what is sent.
            const wchar_t* fields[11] = {};
            int value = 0;
            result = m_server.Request36(fields, value);
            break;
        }
        case 113: {
            int value = 0;
            result = m_server.Request113(1, value);
            break;
        }
        }
        EXPECT_EQ(c.result, result) << c.name;
        // Loaded the same way as in the tested code, so the comparison does not depend on the
        // language of the resources.
        std::wstring expected = c.stringId != 0 ? std::wstring(LoadResString(c.stringId)) : std::wstring();
        // Login, join and user check choose an error text by status; the other commands have none
        // to compare, so their rows hold 0.
        if (c.command == 9 || c.command == 50 || c.command == 14) {
            EXPECT_EQ(expected, std::wstring(m_server.GetErrorText())) << c.name;
            if (c.stringId != 0) {
                // A missing resource would load as an empty text and match an error text that is
                // empty for the same reason.
                EXPECT_FALSE(expected.empty()) << c.name;
            }
        }
        // A failed join or check leaves the text for the caller; the next
        // login empties it.
        if (c.command == 50 || c.command == 14)
            m_server.Login(L"id", L"pw", L"id", L"id", L'F');
    }
}

// Shows that the refusal happens on the client: the results are 0 and the mock has recorded
// nothing.
TEST_F(MngrServerTest, ControlCharactersAreRefusedBeforeSending)
{
    // The two separators, which would split or end a field early, then a newline and U+0085, which
    // show that other control characters are refused as well.
    const wchar_t* names[] = {L"grp(k\x0001im)", L"grp(k\x0002im)", L"grp(k\nim)", L"grp(k\x0085im)"};
    for (const wchar_t* name : names) {
        RuvoServer_TestUseMock(1);
        // The replies queued here all succeed, so a 0 below comes from the refusal and not from
        // the server.
        Script(9, 2);
        Script(228, 2, L"x\x0002");
        Script(853, 2);
        EXPECT_EQ(0, m_server.Login(name, L"pw", name, name, L'F'));
        EXPECT_EQ(std::wstring(LoadResString(IDS_LOGIN_FAILED)), std::wstring(m_server.GetErrorText()));
        EXPECT_EQ(0, m_server.GetUserInfo(name, m_reply.data(), m_length));
        EXPECT_EQ(0, m_server.SendCtrlPacket(-1, name, L"2,4,"));
        // The single-character field is checked like the texts: here the names are fine and kind
        // is the separator.
        EXPECT_EQ(0, m_server.Login(L"grp(kim)", L"pw", L"grp(kim)", L"grp(kim)", L'\x0001'));
        EXPECT_EQ(0, RuvoServer_TestRequestCount()) << "nothing reached the server";
    }
    // A request longer than the request buffer is refused too.
    RuvoServer_TestUseMock(1);
    Script(853, 2);
    // With "-1", "x", two separators and the end mark the text comes to 38,406 characters, 6 above
    // the limit.
    EXPECT_EQ(0, m_server.SendCtrlPacket(-1, L"x", std::wstring(38400, L'a').c_str()));
    EXPECT_EQ(0, RuvoServer_TestRequestCount());
}

// The paging helper reads the count, then every page of 500 from its start;
// the helpers log what they read.
TEST_F(MngrServerTest, HelpersPageTheUsersAndLogWhatTheyRead)
{
    // Created before the helpers run, so that their lines are caught.
    testsupport::LogCapture log(L"mngrserver.log");
    // 1001 users need a third page for the last one: the starts are 0, 500 and 1000.
    Script(226, 2, L"1001\x0002");
    for (int page = 0; page < 3; ++page)
        Script(227, 2, L"grp(u" + std::to_wstring(page) + L")\x0002");
    EXPECT_EQ(3, m_server.LogLoggedInUsers());
    std::vector<std::wstring> texts;
    // Command and text are joined by a space, so the count request, which has no field, appears as
    // "226 " with nothing after it.
    for (const Captured& request : Requests())
        texts.push_back(std::to_wstring(request.command) + L" " + request.text);
    EXPECT_EQ((std::vector<std::wstring>{L"226 ", L"227 1\x0001" L"0\x0001" L"500\x0002",
                                         L"227 1\x0001" L"500\x0001" L"500\x0002",
                                         L"227 1\x0001" L"1000\x0001" L"500\x0002"}),
              texts);
    // Counts the helper's own lines, one for each page; the line GetUserListAll writes for the
    // same page starts differently.
    EXPECT_EQ(3u, log.Starting(L"로그인 정보 : grp(u").size());

    // A failed page ends the reading.
    RuvoServer_TestUseMock(1);
    Script(226, 2, L"1001\x0002");
    Script(227, 2, L"x\x0002");
    // The second page is refused although the count promises three.
    Script(227, 3);
    EXPECT_EQ(1, m_server.LogLoggedInUsers());
    // The count, the good page and the refused one; the page from 1000 is no longer asked for.
    EXPECT_EQ(3, RuvoServer_TestRequestCount());

    RuvoServer_TestUseMock(1);
    // Two records, so that the log must show the whole reply once and then each record by itself.
    Script(38, 2, L"12\x0001owner\x0002" L"13\x0001other\x0002");
    EXPECT_EQ(1, m_server.AddSubRoomInfo(12));
    EXPECT_TRUE(log.Contains(L"AddSubRoomInfo : dwSubRoomNo=12"));
    EXPECT_TRUE(log.Contains(L"AddSubRoomInfo : bSuccess=1 szPktRcvd=12"));
    // The second record at the start of a line proves the split: in the line with the whole reply
    // it follows the first record.
    EXPECT_TRUE(log.Contains(L"AddSubRoomInfo : 13\x0001other"));

    EXPECT_EQ(0, m_server.Reserved());
}

// What the server end of a connection reads within waitMs: "open" (nothing),
// "closed" (the client ended it) or "other".
std::string ReadPeer(SOCKET peer, long waitMs)
{
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(peer, &readable);
    // Splits the milliseconds into seconds and microseconds: 300 becomes 0 and 300000, 10000
    // becomes 10 and 0.
    timeval wait = {waitMs / 1000, (waitMs % 1000) * 1000};
    // Windows ignores the first argument. A result of 0 means that the wait ran out with nothing
    // to read.
    int ready = select(0, &readable, nullptr, nullptr, &wait);
    if (ready == 0)
        return "open";
    char byte;
    // A readable socket whose recv returns 0 was closed in an orderly way. Data, a reset
    // connection or a failed select all give "other".
    return ready == 1 && recv(peer, &byte, 1, 0) == 0 ? "closed" : "other";
}

// Uses two objects on the library's one connection to show that each acts on its own connected
// value, not on the state of the library.
TEST_F(MngrServerTest, LoginNeedsAConnectionAndDisconnectFollowsConnect)
{
    // The server end of the fixture's connection, which the library holds.
    CSocket peer(m_listener.Accept());
    ASSERT_TRUE(peer.IsValid());

    CMngrServer fresh;
    // A success is queued, so the 0 below can be put down to the missing connection.
    Script(9, 2);
    EXPECT_EQ(0, fresh.Login(L"id", L"pw", L"id", L"id", L'F'));
    // So do the user check and the one-text requests.
    CStringW field;
    EXPECT_EQ(0, fresh.CheckUser(L"id", L"pw"));
    EXPECT_EQ(0, fresh.Request193(L"x"));
    EXPECT_EQ(0, fresh.Request34(L"x", field));
    EXPECT_EQ(0, fresh.Request125(L"x", field));
    // The calls returned before sending: the mock saw none of them.
    EXPECT_EQ(0, RuvoServer_TestRequestCount());
    EXPECT_EQ(0, fresh.IsConnected());
    // An object that never connected has nothing to end: the library's one
    // connection, which belongs to the fixture's object, stays open.
    fresh.Disconnect();
    fresh.Disconnect();
    // "open" is known only once the full wait has passed, so it is kept to 300 ms.
    EXPECT_EQ("open", ReadPeer(peer, 300)) << "a Disconnect without a Connect ended the connection";

    m_server.Disconnect();
    // Here the wait is an upper limit: select returns as soon as the close arrives, so the 10
    // seconds cost time only when the test fails.
    EXPECT_EQ("closed", ReadPeer(peer, 10000)) << "Disconnect after Connect left the connection open";
}

}  // namespace
