// The hidden main dialog on a real display: server events injected into the
// server library reach the dispatcher on the UI thread in order, the queue's
// cap drops (and logs) what does not fit, a lost connection reaches the
// conference window, and nothing is dispatched once the dialog has closed;
// closing the dialog by hand asks the quit question first.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "conference/DlgConfceEx.h"
#include "foundation/AppGlobals.h"
#include "foundation/LoadResString.h"
#include "brivant/BrivantApp.h"
#include "brivant/BrivantDlg.h"
#include "conference/WindowTestSupport.h"
#include "interfaces/ruvoserver.h"
#include "testsupport/PointerHand.h"
#include "testsupport/TestFolders.h"
#include "resources/resource.h"

using namespace brivant_test;

namespace {

// Runs the test's step on the UI thread once the dialog is up and busy, then
// closes the dialog the way the conference window does.
class CTestMainDlg : public CBrivantDlg
{
public:
    std::function<void(CTestMainDlg&)> whileBusy;
    bool closeAfter = true;

    BOOL OnInitDialog() override
    {
        BOOL result = CBrivantDlg::OnInitDialog();
        if (whileBusy)
            whileBusy(*this);
        if (closeAfter)
            PostMessage(WM_CLOSE);
        return result;
    }
};

// A conference window whose creation fails, as when its skin is missing.
class CFailingConfce : public CDlgConfceEx
{
protected:
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override
    {
        if (message == WM_CREATE) {
            result = -1;
            return true;
        }
        return CDlgConfceEx::OnMessage(message, wParam, lParam, result);
    }
};

class CFailingConfceMainDlg : public CTestMainDlg
{
protected:
    CDlgConfceEx* NewConferenceWindow() override { return new CFailingConfce; }
};

void Inject(const std::vector<RuvoServerTestEvent>& events)
{
    ASSERT_EQ(static_cast<int>(events.size()),
              RuvoServer_TestInjectEvents(events.data(), static_cast<int>(events.size())));
    ASSERT_EQ(1, RuvoServer_TestWaitIdle(20000));
}

void RunToEnd(CBrivantDlg& dialog)
{
    dialog.DoModal();
    // The modal run ended on WM_QUIT, which the system posted again for the
    // outer loop; the test's thread has none.
    MSG msg;
    while (PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
}

class EventIntakeTest : public ::testing::Test
{
protected:
    EventIntakeTest() : log(L"eventintake.log") {}
    void SetUp() override { ASSERT_TRUE(log.Loaded()) << "Logger.dll is built into the program folder"; }

    LogCapture log;
    BoxRecorder boxes;
    RecordingStarter modules;
};

TEST_F(EventIntakeTest, BurstWhileBusyIsDispatchedInOrderOnTheUiThreadAndTheOverflowLogged)
{
    std::vector<std::wstring> texts;
    for (int i = 0; i < 150; ++i)
        texts.push_back(L"user" + std::to_wstring(i) + L"\x0001" + L"7\x0001");
    CTestMainDlg dialog;
    dialog.whileBusy = [&](CTestMainDlg&) {
        std::vector<RuvoServerTestEvent> burst;
        for (int i = 0; i < 150; ++i)
            burst.push_back({static_cast<unsigned short>(1000 + i), 0x00050003u, texts[i].c_str(),
                             static_cast<int>(texts[i].size())});
        // The UI thread takes nothing off the queue until this step returns.
        Inject(burst);
    };
    RunToEnd(dialog);

    DWORD uiThread = GetCurrentThreadId();
    std::vector<LogLine> entered = log.Starting(L"(1)서버 커멘드 => Main : ");
    std::vector<LogLine> dispatched = log.Starting(L"DispatchServerEvent : ");
    std::vector<LogLine> before = log.Starting(L"(2)서버 커멘드 => Main : ");
    std::vector<LogLine> after = log.Starting(L"(3)서버 커멘드 => Main : ");
    std::vector<LogLine> dropped = log.Starting(L"CPacketQueue : event dropped");

    ASSERT_EQ(150u, entered.size());
    for (const LogLine& line : entered)
        EXPECT_NE(uiThread, line.thread) << "the callback runs on the server library's thread";
    // At most 101 wait: the rest is dropped, each drop with its own line.
    ASSERT_EQ(101u, dispatched.size());
    EXPECT_EQ(101u, before.size());
    EXPECT_EQ(101u, after.size());
    EXPECT_EQ(49u, dropped.size());
    for (size_t i = 0; i < dispatched.size(); ++i) {
        std::wstring expected = L"DispatchServerEvent : " + std::to_wstring(1000 + i) + L", length " +
                                std::to_wstring(texts[i].size()) + L", field 0 \"user" + std::to_wstring(i) +
                                L"\"";
        EXPECT_EQ(expected, dispatched[i].text);
        EXPECT_EQ(uiThread, dispatched[i].thread);
    }
    EXPECT_TRUE(log.Contains(L"event dropped (command 1101, sub-value 3)"));
    EXPECT_TRUE(log.Contains(L"event dropped (command 1149, sub-value 3)"));
}

TEST_F(EventIntakeTest, NullTextIsNotQueuedAndLongestTextIsDispatchedWhole)
{
    std::wstring longest(38399, L'x');
    CTestMainDlg dialog;
    dialog.whileBusy = [&](CTestMainDlg&) {
        Inject({{11, 0, L"a\x0001", 2}, {12, 0, nullptr, 0}, {13, 0, longest.c_str(), 38399}});
    };
    RunToEnd(dialog);

    std::vector<LogLine> dispatched = log.Starting(L"DispatchServerEvent : ");
    ASSERT_EQ(2u, dispatched.size());
    EXPECT_EQ(0u, dispatched[0].text.find(L"DispatchServerEvent : 11, length 2"));
    EXPECT_EQ(0u, dispatched[1].text.find(L"DispatchServerEvent : 13, length 38399"));
    EXPECT_EQ(3u, log.Starting(L"(1)서버 커멘드").size());
}

TEST_F(EventIntakeTest, ConnectionLostGoesToTheConferenceWindowNotTheDispatcher)
{
    CTestMainDlg dialog;
    dialog.whileBusy = [&](CTestMainDlg&) { Inject({{0xFFFF, 0, L"", 0}}); };
    RunToEnd(dialog);

    EXPECT_TRUE(log.Contains(L"CDlgConfceEx : server connection lost"));
    EXPECT_TRUE(log.Starting(L"DispatchServerEvent").empty());
    ASSERT_EQ(1u, boxes.texts.size());
    EXPECT_EQ(std::wstring(LoadResString(IDS_SERVER_CONNECTION_LOST)), boxes.texts[0]);
    EXPECT_FALSE(boxes.texts[0].empty());
    EXPECT_EQ(0u, log.Starting(L"(2)").size());
}

TEST_F(EventIntakeTest, NothingIsDispatchedAfterShutdown)
{
    CTestMainDlg dialog;
    RunToEnd(dialog);
    EXPECT_EQ(nullptr, g_pMainDlg);
    EXPECT_EQ(nullptr, g_pConfceDlg);
    EXPECT_EQ(nullptr, g_hMainDlgWnd);

    unsigned delivered = RuvoServer_TestDeliveredCount();
    Inject({{21, 0, L"late\x0001", 5}, {0xFFFF, 0, L"", 0}});
    EXPECT_EQ(delivered, RuvoServer_TestDeliveredCount()) << "the callback was unregistered at close";
    EXPECT_TRUE(log.Starting(L"(1)서버 커멘드").empty());
}

TEST_F(EventIntakeTest, ModulesStartAndStopInTheWrittenOrder)
{
    CTestMainDlg dialog;
    // Enter and Escape must not end the main dialog: only WM_CLOSE releases the modules.
    dialog.whileBusy = [](CTestMainDlg& self) {
        self.PostMessage(WM_COMMAND, IDOK, 0);
        self.PostMessage(WM_COMMAND, IDCANCEL, 0);
    };
    RunToEnd(dialog);

    std::vector<std::wstring> expected = {L"ProxyInit " + std::to_wstring(GetRelayPort()) + L" 0",
                                          L"VideoInit 0", L"AudioInit", L"VideoRelease", L"AudioRelease",
                                          L"ProxyRelease"};
    EXPECT_EQ(expected, modules.calls);
    EXPECT_FALSE(modules.conferenceWindowAtRelease) << "the conference window goes before any module";
    EXPECT_NE(nullptr, modules.videoWindow);
}

TEST_F(EventIntakeTest, FilterRegistrationIsWaitedForBeforeTheVideoModuleAndItsFailureLogged)
{
    CTestMainDlg dialog;
    RunToEnd(dialog);
    // There is no filter file beside the tests, so the registration program fails.
    int failure = log.IndexOf(L"RegisterTsFilter : regsvr32 exit code");
    int video = log.IndexOf(L"module VideoInit");
    ASSERT_NE(-1, failure);
    ASSERT_NE(-1, video);
    EXPECT_LT(failure, video);
}

// The filter's class registered from the program's folder, as an earlier
// start left it, for the test's life; what was there before comes back.
class FilterRegisteredHere
{
public:
    FilterRegisteredHere()
    {
        const std::wstring path = testsupport::TestFolder() + L"\\VxMpeg2TS.ax";
        wchar_t previous[MAX_PATH] = {};
        LONG bytes = sizeof(previous);
        m_hadKey = RegQueryValueW(HKEY_CLASSES_ROOT, kServerKey, previous, &bytes) == ERROR_SUCCESS;
        m_previous = previous;
        m_written = RegSetValueW(HKEY_CLASSES_ROOT, kServerKey, REG_SZ, path.c_str(),
                                 static_cast<DWORD>(path.size() * sizeof(wchar_t))) == ERROR_SUCCESS;
    }
    ~FilterRegisteredHere()
    {
        if (m_hadKey)
            RegSetValueW(HKEY_CLASSES_ROOT, kServerKey, REG_SZ, m_previous.c_str(),
                         static_cast<DWORD>(m_previous.size() * sizeof(wchar_t)));
        else
            RegDeleteTreeW(HKEY_CLASSES_ROOT, kClassKey);
    }
    bool Written() const { return m_written; }

private:
    static constexpr const wchar_t* kClassKey = L"CLSID\\{64EAD0AE-B100-4C22-9C08-CD146FC07B5B}";
    static constexpr const wchar_t* kServerKey = L"CLSID\\{64EAD0AE-B100-4C22-9C08-CD146FC07B5B}\\InprocServer32";
    bool m_hadKey = false;
    bool m_written = false;
    std::wstring m_previous;
};

TEST_F(EventIntakeTest, FilterRegisteredFromTheProgramFolderIsNotWaitedFor)
{
    FilterRegisteredHere registered;
    ASSERT_TRUE(registered.Written());
    CTestMainDlg dialog;
    RunToEnd(dialog);
    // The registration still runs (and fails here, with no filter file), but
    // the start goes on without its answer.
    EXPECT_NE(-1, log.IndexOf(L"RegisterTsFilter : registered from this folder already, not waited for"));
    EXPECT_EQ(-1, log.IndexOf(L"RegisterTsFilter : regsvr32 exit code"));
    EXPECT_NE(-1, log.IndexOf(L"module VideoInit"));
}

TEST_F(EventIntakeTest, ConferenceWindowFailureShowsAMessageAndCloses)
{
    CFailingConfceMainDlg dialog;
    dialog.closeAfter = false;
    RunToEnd(dialog);
    EXPECT_EQ(nullptr, g_pConfceDlg);
    ASSERT_EQ(1u, boxes.texts.size());
    EXPECT_EQ(std::wstring(LoadResString(IDS_MAIN_WINDOW_FAILED)), boxes.texts[0]);
    EXPECT_TRUE(log.Contains(L"conference window could not be created"));
    // It closed itself: the modules were released.
    ASSERT_FALSE(modules.calls.empty());
    EXPECT_EQ(L"ProxyRelease", modules.calls.back());
}

// The user closes the program's main window with the keyboard (as a window
// manager or the task bar does): the program asks its quit question first and
// stays on a no; the quit button's yes then ends it.
struct QuitSteps {
    int ticks = 0;
    bool askedBeforeYes = false;
    bool stayedAfterNo = false;
} g_quit;
BoxRecorder* g_quitBoxes = nullptr;

void CALLBACK CloseByKeyboard(HWND, UINT, UINT_PTR, DWORD)
{
    HWND main = g_hMainDlgWnd;
    if (main == nullptr || g_pConfceDlg == nullptr)
        return;
    ++g_quit.ticks;
    if (g_quit.ticks == 5) {
        SetForegroundWindow(main);
        SetFocus(main);
    } else if (g_quit.ticks == 6) {
        INPUT keys[4] = {};
        for (INPUT& key : keys)
            key.type = INPUT_KEYBOARD;
        keys[0].ki.wVk = keys[3].ki.wVk = VK_MENU;
        keys[1].ki.wVk = keys[2].ki.wVk = VK_F4;
        keys[2].ki.dwFlags = keys[3].ki.dwFlags = KEYEVENTF_KEYUP;
        SendInput(4, keys, sizeof(INPUT));
    } else if (g_quit.ticks == 12) {
        g_quit.askedBeforeYes = !g_quitBoxes->texts.empty();
        g_quit.stayedAfterNo = g_pMainDlg != nullptr && g_pConfceDlg != nullptr;
        ::PostMessageW(main, WM_CLOSE, 0, 0);
    }
}

TEST(QuitTest, ClosingTheMainWindowAsksTheQuitQuestionAndANoKeepsTheProgram)
{
    BoxRecorder boxes(IDNO);
    g_quitBoxes = &boxes;
    RecordingStarter modules;
    CTestMainDlg dialog;
    dialog.closeAfter = false;
    const UINT_PTR timer = SetTimer(nullptr, 0, 200, &CloseByKeyboard);
    RunToEnd(dialog);
    KillTimer(nullptr, timer);
    g_quitBoxes = nullptr;
    ASSERT_GE(g_quit.ticks, 12) << "the program ended before the test's steps";
    EXPECT_TRUE(g_quit.askedBeforeYes) << "closed without the quit question";
    EXPECT_TRUE(g_quit.stayedAfterNo);
    ASSERT_FALSE(boxes.texts.empty());
    EXPECT_EQ(std::wstring(LoadResString(IDS_LEAVE_PROGRAM)), boxes.texts[0]);
}

}  // namespace
