// The chat of a meeting against the relay stand-in: a line typed here goes
// to the room as a chat record and shows here under the own name; a record
// from the room shows with its sender's name and format, one for another room
// does not; hostile formats are shown safely; the dialog can go while records
// arrive.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "conference/ChatPacket.h"
#include "conference/ConferenceObjects.h"
#include "conference/DlgChat.h"
#include "foundation/AppGlobals.h"
#include "conference/ConferenceTestSupport.h"
#include "media/proxy/RuvoProxy.h"
#include "testsupport/MessagePump.h"
#include "testsupport/RelayTestSupport.h"

using namespace conference_test;
using relay_test::Bytes;
using relay_test::StreamParticipant;
using testsupport::PumpUntil;

namespace {

const int kRoom = 9;
const int kChatType = 11 + dfUPROXY_CH_CHAT;  // the relay packet type of channel 4

// ReceivedLineShowsUnderItsSenderInItsFormat repeats these values as literals (height 20, bold,
// Courier New, the colour), so a change here has to be made there too.
ChatFormat PeerFormat()
{
    ChatFormat format;
    format.height = -20;
    format.weight = 700;
    const std::u16string face = u"Courier New";
    std::copy(face.begin(), face.end(), format.faceName);
    format.colour = RGB(200, 10, 20);
    return format;
}

// The room here is the number written inside the record, independent of the relay room given to
// Send. A test can therefore send a record that names room 10 through relay room 9.
Bytes Record(int room, const std::u16string& text, const ChatFormat& format = PeerFormat())
{
    return BuildChatRecord(room, u"grp(bob)", format, text);
}

// The chat box's text with its paragraph marks as line breaks.
std::wstring BoxText(CDlgChat& chat)
{
    // Both "\r\n" and a lone "\r" become a single "\n": "a\r\nb\rc" gives "a\nb\nc". The tests can
    // then compare whole texts without caring which mark the control returns.
    std::wstring text = chat.GetText().GetString();
    std::wstring lines;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'\r') {
            lines += L'\n';
            if (i + 1 < text.size() && text[i + 1] == L'\n')
                ++i;
        } else {
            lines += text[i];
        }
    }
    return lines;
}

bool BoxContains(CDlgChat& chat, const std::wstring& part)
{
    return BoxText(chat).find(part) != std::wstring::npos;
}

// The character format of the first occurrence of part in the chat box.
CHARFORMATW FormatOf(CDlgChat& chat, const std::wstring& part)
{
    // Selects the text it finds, so the selection in the chat box is different after the call.
    CRichEditText& box = chat.GetChatBox();
    FINDTEXTEXW find = {};
    find.chrg.cpMin = 0;
    // A cpMax of -1 makes the search run to the end of the text.
    find.chrg.cpMax = -1;
    find.lpstrText = part.c_str();
    const LRESULT at = box.SendMessage(EM_FINDTEXTEXW, FR_DOWN | FR_MATCHCASE, reinterpret_cast<LPARAM>(&find));
    CHARFORMATW chars = {};
    // The function returns a value, so the fatal ASSERT macros cannot be used in it. When the text
    // is missing the test is marked failed but runs on, and the format returned then means
    // nothing.
    EXPECT_GE(at, 0) << "no such text in the chat box";
    box.SetSel(long(at), long(at) + long(part.size()));
    box.GetSelectionCharFormat(chars);
    return chars;
}

// A chat dialog in a host window, the user in room 9 on the server's mock and
// on the relay stand-in, and bob in the same relay room.
class ChatTest : public ::testing::Test
{
protected:
    // One relay server serves all tests of the suite; each SetUp asks it for its port, so no port
    // number is written down here.
    static void SetUpTestSuite()
    {
        s_server = new CRelayServer;
        ASSERT_TRUE(relay_test::StartStreamServer(*s_server, 0));
    }
    static void TearDownTestSuite()
    {
        relay_test::StopStreamServer(*s_server);
        delete s_server;
    }

    // Builds the whole chain in order: the own identity and relay connection, the joined room, bob
    // in the user list and in the relay room, and last the dialog in its host.
    void SetUp() override
    {
        g_strConfUserName = L"Me";
        g_strSkinFolder = L"\\skins";
        RuvoRUDProxy_SetSelfInfo(L"grp(me)");
        ASSERT_EQ(1, RuvoRUDProxy_Init(s_server->GetPort(), 0));
        wchar_t address[24] = L"";
        unsigned port = 0;
        ASSERT_EQ(1, RuvoRUDProxy_GetNATInfo(L"127.0.0.1", address, port));

        RuvoServer_TestUseMock(1);
        // The mock's answers have to be scripted before JoinRoom, which is the call that uses
        // them.
        Script(38, 2, RoomRecord(kRoom, L"grp(me)"));
        Script(50, 2);
        Script(175, 2, ParticipantRecord(L"grp(me)") + ParticipantRecord(L"grp(bob)"));
        ASSERT_EQ(1, g_mngrConfce.JoinRoom(kRoom));

        // This entry is where the "name of grp(bob)" in the speaker line comes from;
        // SenderNotLoggedInShowsTheTextAlone clears the list to take it away.
        const std::wstring bobRecord = UserRecord(L"grp(bob)");
        g_mngrLoggedInUserList.ParseRecord(bobRecord.c_str(), int(bobRecord.size()));

        bob.reset(new StreamParticipant(s_server->GetPort(), "grp(bob)"));
        bob->Login();
        bob->Join(kRoom);

        RECT rect = {0, 0, 320, 300};
        ASSERT_TRUE(host.CreateEx(0, nullptr, L"chat host", WS_POPUP | WS_CLIPCHILDREN, rect, nullptr, 0))
            << GetLastError();
        chat.reset(new CDlgChat(&host));
        ASSERT_TRUE(chat->CreateChat(&host));
        chat->MoveWindow(0, 0, 234, 233);
    }

    void TearDown() override
    {
        // The dialog goes before the host window it was created in. The room is reset while the
        // mock is still switched on, and the proxy is released after that.
        chat.reset();
        host.DestroyWindow();
        bob.reset();
        g_mngrConfce.ResetRoom();
        RuvoServer_TestUseMock(0);
        RuvoRUDProxy_Release();
        g_strConfUserName = L"";
    }

    // Keeps this thread's messages running while it waits, because the dialog lives on this
    // thread; it returns as soon as the text is there.
    bool WaitFor(const std::wstring& part)
    {
        return PumpUntil([&] { return BoxContains(*chat, part); }, 10000);
    }

    static CRelayServer* s_server;
    ConferenceState state;
    // Declared before chat, so it is destroyed after it: chat was given a pointer to this window.
    CWnd host;
    std::unique_ptr<CDlgChat> chat;
    std::unique_ptr<StreamParticipant> bob;
};

CRelayServer* ChatTest::s_server = nullptr;

TEST_F(ChatTest, ReceivedLineShowsUnderItsSenderInItsFormat)
{
    bob->Send(kChatType, kRoom, Record(kRoom, u"hello there"));
    ASSERT_TRUE(WaitFor(L"hello there"));
    EXPECT_EQ(L"name of grp(bob) says\nhello there\n", BoxText(*chat));

    const CHARFORMATW text = FormatOf(*chat, L"hello there");
    EXPECT_STREQ(L"Courier New", text.szFaceName);
    EXPECT_EQ(RGB(200, 10, 20), text.crTextColor);
    // CHARFORMATW has no weight field, so the weight of 700 can only be seen as the bold effect.
    EXPECT_NE(0u, text.dwEffects & CFE_BOLD);
    HDC screen = ::GetDC(nullptr);
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(nullptr, screen);
    // yHeight is in twips, 1440 to the inch. At 96 dpi a height of 20 gives 20 * 1440 / 96 = 300
    // twips, which is 15 points.
    EXPECT_EQ(20 * 1440 / dpi, text.yHeight) << "the height travels in logical units";

    const CHARFORMATW speaker = FormatOf(*chat, L"name of grp(bob) says");
    EXPECT_EQ(RGB(112, 112, 112), speaker.crTextColor) << "the speaker line is in the system format";
}

TEST_F(ChatTest, SenderNotLoggedInShowsTheTextAlone)
{
    // With the list empty there is no name to show, and the "says" line is left out altogether,
    // not shown with a blank name.
    g_mngrLoggedInUserList.Clear();
    bob->Send(kChatType, kRoom, Record(kRoom, u"who am i"));
    ASSERT_TRUE(WaitFor(L"who am i"));
    EXPECT_EQ(L"who am i\n", BoxText(*chat));
}

TEST_F(ChatTest, RecordForAnotherRoomIsDropped)
{
    // Both records travel through relay room 9 from the same sender, and only the number inside
    // this one differs. Once the second is on show the first has been dealt with, so its absence
    // can be checked without a further wait.
    bob->Send(kChatType, kRoom, Record(kRoom + 1, u"from elsewhere"));
    bob->Send(kChatType, kRoom, Record(kRoom, u"from here"));
    ASSERT_TRUE(WaitFor(L"from here"));
    EXPECT_FALSE(BoxContains(*chat, L"elsewhere"));
}

TEST_F(ChatTest, HostileRecordsAreShownSafelyOrNotAtAll)
{
    ChatFormat hostile = PeerFormat();
    // Fills the whole array, so no terminating zero is left in the face name.
    std::fill(hostile.faceName, hostile.faceName + CHAT_FACE_UNITS, u'W');
    // INT_MIN has no positive counterpart in an int, so a plain negation of this height would
    // overflow.
    hostile.height = INT_MIN;
    Bytes record = Record(kRoom, std::u16string(CHAT_MAX_TEXT_UNITS, u'x'), hostile);
    // The longest text permitted makes a record of exactly the buffer size, which ties the two
    // constants together.
    ASSERT_EQ(size_t(CHAT_RECORD_BUFFER), record.size());
    bob->Send(kChatType, kRoom, Bytes(record.begin(), record.begin() + 150));  // shorter than a header
    bob->Send(kChatType, kRoom, record);
    bob->Send(kChatType, kRoom, Record(kRoom, u"last"));
    // Sent after the other two, so its arrival shows that the dialog still works after them.
    ASSERT_TRUE(WaitFor(L"last"));

    const std::wstring text = BoxText(*chat);
    const std::wstring full(CHAT_MAX_TEXT_UNITS, L'x');
    // The line break straight after the last x shows that nothing beyond the record's text was
    // taken along.
    EXPECT_NE(std::wstring::npos, text.find(L"says\n" + full + L"\n")) << "the text is bounded by the record";
    const CHARFORMATW chars = FormatOf(*chat, full);
    EXPECT_GT(chars.yHeight, 0);
    HDC screen = ::GetDC(nullptr);
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(nullptr, screen);
    // The same conversion from logical units to twips, applied to the largest height the chat
    // permits.
    EXPECT_LE(chars.yHeight, CHAT_MAX_FONT_HEIGHT * 1440 / dpi);
}

TEST_F(ChatTest, TypedLineGoesToTheRoomAndShowsHere)
{
    LOGFONTW font = chat->GetSystemFormat().font;
    font.lfHeight = -15;
    font.lfItalic = 1;
    ::lstrcpynW(font.lfFaceName, L"Tahoma", LF_FACESIZE);
    chat->SetChatFont(font);
    chat->SetChatColour(RGB(0, 0, 255));

    CRichEditText& input = chat->GetInputBox();
    input.SetWindowText(L"abc");
    // Releasing Return is what sends the line. SendMessage comes back only after the dialog has
    // handled the key, so the checks that follow need no message pump.
    input.SendMessage(WM_KEYUP, VK_RETURN, 0xC0000001);
    EXPECT_EQ(0, input.GetWindowTextLength()) << "the input box clears itself";
    // The own line is there at once, before anything is read from the relay.
    EXPECT_EQ(L"Me says\nabc\n", BoxText(*chat));
    EXPECT_EQ(RGB(0, 0, 255), FormatOf(*chat, L"abc").crTextColor);

    Bytes payload;
    std::string sender;
    ASSERT_TRUE(bob->Receive(kChatType, payload, sender));
    // The sender is known twice, once from the relay packet and once from the record's userId;
    // both have to name the own user.
    EXPECT_EQ("grp(me)", sender);
    ChatRecord record;
    ASSERT_EQ(206u, payload.size());
    ASSERT_TRUE(ParseChatRecord(payload.data(), payload.size(), record));
    EXPECT_EQ(kRoom, record.room);
    EXPECT_EQ(u"grp(me)", record.userId);
    EXPECT_EQ(u"abc", record.text);
    EXPECT_EQ(-15, record.format.height);
    EXPECT_EQ(1, record.format.italic);
    EXPECT_EQ(u"Tahoma", std::u16string(record.format.faceName));
    EXPECT_EQ(uint32_t(RGB(0, 0, 255)), record.format.colour);
}

TEST_F(ChatTest, OutsideARoomTheLineIsOnlyShownHere)
{
    g_mngrConfce.ResetRoom();
    // The second argument is the length of the text: "just me" has 7 characters.
    chat->SendChatText(L"just me", 7);
    EXPECT_EQ(L"Me says\njust me\n", BoxText(*chat));
    // bob's next packet is the server's answer to his own request: no chat came.
    bob->Send(dfUPROXY_CMD_NAT_INFO);
    EXPECT_EQ(dfUPROXY_CMD_NAT_INFO, bob->NextType());
}

TEST_F(ChatTest, NoticeAndInputLimit)
{
    chat->AppendNotice(L"kim entered");
    // A notice gets the same speaker line as a typed text, with the own name.
    EXPECT_EQ(L"Me says\nkim entered\n", BoxText(*chat));
    EXPECT_EQ(500, chat->GetInputBox().SendMessage(EM_GETLIMITTEXT));
    // Twenty characters more than the limit are typed one by one; the control drops those past
    // 500.
    for (int typed = 0; typed < 520; ++typed)
        chat->GetInputBox().SendMessage(WM_CHAR, L'a', 1);
    EXPECT_EQ(500, chat->GetInputBox().GetWindowTextLength()) << "typing stops at 500 characters";
}

TEST_F(ChatTest, LayoutByUiType)
{
    // LayoutFor needs no window, only the UI type and the client size, so fixed numbers can be
    // checked for types this run does not use.
    const CDlgChat::Layout two = CDlgChat::LayoutFor(2, 234, 233);
    EXPECT_EQ(100, two.font.x);
    EXPECT_EQ(172, two.font.y);
    EXPECT_EQ(167, two.colour.x);
    EXPECT_EQ(171, two.chatBox.bottom);
    EXPECT_EQ(198, two.inputBox.top);
    const CDlgChat::Layout zero = CDlgChat::LayoutFor(0, 234, 233);
    EXPECT_EQ(169, zero.font.x);
    EXPECT_EQ(176, zero.font.y);
    EXPECT_EQ(199, zero.colour.x);
    EXPECT_EQ(170, zero.chatBox.bottom);
    EXPECT_EQ(203, zero.inputBox.top);
    EXPECT_EQ(228, zero.inputBox.bottom);

    RECT box;
    chat->GetChatBox().GetWindowRect(&box);
    ::MapWindowPoints(nullptr, chat->m_hWnd, reinterpret_cast<POINT*>(&box), 2);
    RECT client;
    chat->GetClientRect(&client);
    // Taken from the UI type and client size in effect, so the comparison with the real chat box
    // holds whatever g_nUiType is.
    const CDlgChat::Layout now = CDlgChat::LayoutFor(static_cast<int>(g_nUiType), client.right, client.bottom);
    EXPECT_EQ(now.chatBox.top, box.top);
    EXPECT_EQ(now.chatBox.bottom, box.bottom);
}

// Records arrive while the dialog goes away: each round a burst is on its way
// from another thread as the dialog is destroyed; nothing crashes, what comes
// with no dialog is dropped, and a new dialog shows what comes after it.
TEST_F(ChatTest, DialogClosedWhileRecordsArrive)
{
    const Bytes record = Record(kRoom, u"burst");
    for (int round = 0; round < 5; ++round) {
        // Until the join below only this thread uses bob, and the record it shares is never
        // changed.
        std::thread burst([&] {
            for (int i = 0; i < 40; ++i)
                bob->Send(kChatType, kRoom, record);
        });
        testsupport::PumpFor(5);
        // Destroyed while the burst may still be sending, before the join; this overlap is the
        // case under test.
        chat.reset();
        burst.join();
        // Handles messages while no dialog exists, so that late records meet that state too.
        testsupport::PumpFor(20);
        chat.reset(new CDlgChat(&host));
        ASSERT_TRUE(chat->CreateChat(&host));
        // The text differs in each round, so WaitFor cannot be satisfied by a burst record. It is
        // plain ASCII, which lets it be copied unit by unit to UTF-16.
        const std::wstring marker = L"round " + std::to_wstring(round);
        bob->Send(kChatType, kRoom, Record(kRoom, std::u16string(marker.begin(), marker.end())));
        ASSERT_TRUE(WaitFor(marker));
    }
    // The last dialog goes while records may still wait in its queue.
    bob->Send(kChatType, kRoom, record);
    chat.reset();
    testsupport::PumpFor(50);
}

}  // namespace
