// Two programs in one meeting chat both ways: this process runs the program's
// window as alice; a second Brivant.exe, run from a copy of the program
// folder, is bob. Alice's line shows in bob's chat box in her font and
// colour; bob's line, typed into his input box, shows in hers under his
// name; the relay carries both on channel 4.
//
// Two logins, an invitation answered by itself and the second program's
// start take some thirty seconds.
#include <winsock2.h>
#include <windows.h>
#include <richedit.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "classlib/Handle.h"
#include "conference/DlgChat.h"
#include "conference/DlgConfceEx.h"
#include "conference/MngrLoggedInUserList.h"
#include "foundation/AppGlobals.h"
#include "foundation/AppUtils.h"
#include "foundation/ConfigStore.h"
#include "foundation/LoadResString.h"
#include "conference/ServerRunTestSupport.h"
#include "conference/WindowTestSupport.h"
#include "testsupport/KeyboardHand.h"
#include "testsupport/TestFolders.h"
#include "view/DlgVideoFrame.h"

using namespace brivant_test;

namespace {

// A window of another process: a control by its identifier and window class
// (rich edit boxes of the chat), or the login tool button.
struct Search {
    DWORD process;
    int id;
    const wchar_t* classPart;
    HWND found;
};
BOOL CALLBACK MatchChild(HWND window, LPARAM data)
{
    Search& search = *reinterpret_cast<Search*>(data);
    wchar_t type[64] = {};
    GetClassNameW(window, type, 64);
    if (GetDlgCtrlID(window) == search.id && IsWindowVisible(window) &&
        (search.classPart == nullptr || wcsstr(_wcsupr(type), search.classPart) != nullptr)) {
        search.found = window;
        return FALSE;
    }
    return TRUE;
}
BOOL CALLBACK MatchTop(HWND window, LPARAM data)
{
    Search& search = *reinterpret_cast<Search*>(data);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == search.process)
        EnumChildWindows(window, &MatchChild, data);
    return search.found == nullptr;
}
HWND FindControl(DWORD process, int id, const wchar_t* classPart)
{
    Search search = {process, id, classPart, nullptr};
    EnumWindows(&MatchTop, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The format of part in a rich edit box of another process: the box finds
// the text and reports its format into memory of its own process.
bool FormatIn(HANDLE process, HWND box, const std::wstring& part, CHARFORMATW& chars)
{
    struct Block {
        FINDTEXTEXW find;
        CHARFORMATW chars;
        wchar_t text[64];
    };
    Block local = {};
    char* remote = static_cast<char*>(VirtualAllocEx(process, nullptr, sizeof(Block), MEM_COMMIT, PAGE_READWRITE));
    if (remote == nullptr || part.size() >= 64)
        return false;
    lstrcpynW(local.text, part.c_str(), 64);
    local.find.chrg.cpMin = 0;
    local.find.chrg.cpMax = -1;
    local.find.lpstrText = reinterpret_cast<const wchar_t*>(remote + offsetof(Block, text));
    local.chars.cbSize = sizeof(CHARFORMATW);
    SIZE_T moved = 0;
    bool ok = WriteProcessMemory(process, remote, &local, sizeof(local), &moved) != FALSE;
    const LRESULT at = ok ? SendMessageW(box, EM_FINDTEXTEXW, FR_DOWN | FR_MATCHCASE,
                                         reinterpret_cast<LPARAM>(remote + offsetof(Block, find)))
                          : -1;
    ok = ok && at >= 0;
    if (ok) {
        SendMessageW(box, EM_SETSEL, at, at + static_cast<LRESULT>(part.size()));
        SendMessageW(box, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(remote + offsetof(Block, chars)));
        ok = ReadProcessMemory(process, remote, &local, sizeof(local), &moved) != FALSE;
        chars = local.chars;
    }
    VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    return ok;
}

// Text with its line breaks shown, for a failure's message.
std::string Shown(const std::wstring& text)
{
    std::string shown;
    for (wchar_t c : text)
        shown += c == L'\r' ? std::string("<CR>") : c == L'\n' ? std::string("<LF>") : std::string(1, char(c));
    return shown;
}

// A line of the transcript that holds both parts.
bool HasLine(const std::string& transcript, const std::string& first, const std::string& second)
{
    size_t start = 0;
    while (start < transcript.size()) {
        size_t end = transcript.find('\n', start);
        if (end == std::string::npos)
            end = transcript.size();
        const std::string line = transcript.substr(start, end - start);
        if (line.find(first) != std::string::npos && line.find(second) != std::string::npos)
            return true;
        start = end + 1;
    }
    return false;
}

class ChatPeersTest : public ServersTest
{
protected:
    ChatPeersTest() : ServersTest(L"chatpeers") {}
};

TEST_F(ChatPeersTest, TwoProgramsExchangeFormattedLinesBothWays)
{
    // Bob: UI type 0 with the chat, logs in when told without asking, and
    // answers invitations by himself.
    testsupport::ScratchFolder scratch(L"chatpeers");
    const std::wstring bobLog = scratch.File(L"bob.log");
    CProcess bob;
    ASSERT_NO_FATAL_FAILURE(StartBob(scratch.File(L"program"), 0, bobLog, bob));
    struct Ender {
        CProcess& p;
        ~Ender()
        {
            p.Terminate(0);
            p.Wait(10000);
        }
    } ender = {bob};
    auto bobSays = [&] { return "\nbob's log:\n" + testsupport::ReadBytes(bobLog); };

    // Bob's login button, pressed as he would.
    HWND loginButton = nullptr;
    DWORD until = GetTickCount() + 60000;
    while (loginButton == nullptr && GetTickCount() < until) {
        Sleep(200);
        loginButton = FindControl(bob.m_processId, 4096 + 10, nullptr);
    }
    ASSERT_NE(nullptr, loginButton) << "bob's window did not show" << bobSays();
    PostMessageW(GetParent(loginButton), WM_COMMAND, MAKEWPARAM(4096 + 10, BN_CLICKED),
                 reinterpret_cast<LPARAM>(loginButton));

    // Alice: logs in, invites bob, and once both are in the meeting says a line
    // in her font; bob answers by typing into his input box.
    HWND bobBox = nullptr;
    CHARFORMATW bobSees = {}, aliceSees = {};
    std::wstring aliceText, bobText;
    bool formatRead = false;
    ASSERT_TRUE(RunProgram({
        {[] { return g_nLoginState == LoginState::LoggedOut; }, [] { g_pConfceDlg->LoginView().Login(); }},
        // Bob can be invited once alice's list of logged-in users holds him:
        // his login reaches her as an event, which a busy machine may hand
        // her well after his own requests are in the server's transcript.
        {[&] {
             return State(1) && ServerTranscript().find("[grp(bob)] request 173") != std::string::npos &&
                    g_mngrLoggedInUserList.Contains(L"grp(bob)");
         },
         [] { g_pConfceDlg->InviteUser(L"grp(bob)"); }},
        {[&] {
             bobBox = FindControl(bob.m_processId, IDC_CHAT_BOX, L"RICHEDIT");
             return State(2) && g_pConfceDlg->LoginView().GetChat() != nullptr &&
                    g_pConfceDlg->GetVideoFrame(1)->IsInUse() && bobBox != nullptr && RelayTranscript().find("sender grp(bob)") != std::string::npos;
         },
         [] {
             CDlgChat* chat = g_pConfceDlg->LoginView().GetChat();
             LOGFONTW font = chat->GetSystemFormat().font;
             font.lfHeight = -16;
             font.lfWeight = FW_BOLD;
             lstrcpynW(font.lfFaceName, L"Courier New", LF_FACESIZE);
             chat->SetChatFont(font);
             chat->SetChatColour(RGB(200, 0, 0));
             chat->SendChatText(L"hello bob", 9);
         }},
        {[&] { return testsupport::WindowText(bobBox).find(L"hello bob") != std::wstring::npos; },
         [&] {
             bobText = testsupport::WindowText(bobBox);
             formatRead = FormatIn(bob, bobBox, L"hello bob", bobSees);
             HWND input = FindControl(bob.m_processId, IDC_CHAT_INPUT, L"RICHEDIT");
             testsupport::TypeText(input, L"hi alice");
             testsupport::ReleaseEnter(input);
         }},
        {[] { return g_pConfceDlg->LoginView().GetChat()->GetText().Find(L"hi alice") >= 0; },
         [&] {
             CDlgChat* chat = g_pConfceDlg->LoginView().GetChat();
             aliceText = chat->GetText().GetString();
             FormatIn(GetCurrentProcess(), chat->GetChatBox(), L"hi alice", aliceSees);
             g_pConfceDlg->EndConference();
         }},
    }, 120000)) << "steps taken: " << Progress().next << bobSays() << "\nrelay:\n" << RelayTranscript();

    // Bob sees alice's line under her name, in her face, weight and colour.
    const size_t speaker = bobText.find(L"alice");
    EXPECT_NE(std::wstring::npos, speaker);
    EXPECT_LT(speaker, bobText.find(L"hello bob")) << Shown(bobText);
    ASSERT_TRUE(formatRead);
    EXPECT_STREQ(L"Courier New", bobSees.szFaceName);
    EXPECT_EQ(RGB(200, 0, 0), bobSees.crTextColor);
    EXPECT_NE(0u, bobSees.dwEffects & CFE_BOLD) << std::hex << bobSees.dwMask << " " << bobSees.dwEffects << " " << Shown(bobText);
    // Alice sees bob's line under his name, in his own format.
    CStringW says;
    says.Format(LoadResString(IDS_CHAT_SAYS), L"grp(bob)");
    EXPECT_NE(std::wstring::npos, aliceText.find(says.GetString() + std::wstring(L"\r\n") + L"hi alice"))
        << Shown(aliceText);
    EXPECT_NE(RGB(200, 0, 0), aliceSees.crTextColor);

    // Both lines went through the relay on channel 4, each from its speaker.
    const std::string relay = RelayTranscript();
    EXPECT_TRUE(HasLine(relay, "sender grp(alice) ", "chat \"hello bob\"")) << relay;
    EXPECT_TRUE(HasLine(relay, "sender grp(bob) ", "chat \"hi alice\"")) << relay;
}

}  // namespace
