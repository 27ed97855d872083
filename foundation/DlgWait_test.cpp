// The wait dialog: its texts, cancelling with Escape, closing twice, and the
// message pump that keeps the screen alive during long work.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "classlib/window/WinApp.h"
#include "foundation/DlgWait.h"
#include "resources/resource.h"

namespace {

const UINT WM_WAIT_CANCELLED = WM_APP + 11;

std::wstring ItemText(HWND dialog, int id)
{
    wchar_t text[256] = {};
    GetDlgItemTextW(dialog, id, text, 256);
    return text;
}

std::wstring Caption(HWND window)
{
    wchar_t text[256] = {};
    GetWindowTextW(window, text, 256);
    return text;
}

// Counts the cancel messages posted to it.
class COwnerWindow : public CWnd
{
public:
    int cancelled = 0;

protected:
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override
    {
        switch (message) {
        case WM_WAIT_CANCELLED:
            ++cancelled;
            result = 0;
            return true;
        }
        return CWnd::OnMessage(message, wParam, lParam, result);
    }
};

class DlgWaitTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_locale = GetThreadLocale();
        SetThreadLocale(MAKELCID(1033, SORT_DEFAULT));
    }
    void TearDown() override { SetThreadLocale(m_locale); }

private:
    LCID m_locale = 0;
};

TEST_F(DlgWaitTest, WithoutCaptionAndTextShowsWorkingAndText235)
{
    int flag = 1;
    CDlgWait wait(&flag, nullptr, nullptr, nullptr, 0, 0);
    ASSERT_NE(nullptr, wait.m_hWnd);
    EXPECT_TRUE(IsWindowVisible(wait.m_hWnd));
    EXPECT_EQ(L"Working", Caption(wait.m_hWnd));
    EXPECT_EQ(L"Initializing...", ItemText(wait.m_hWnd, IDC_WAIT_TEXT));
}

TEST_F(DlgWaitTest, GivenCaptionAndTextAndLaterTextAreShown)
{
    int flag = 1;
    CDlgWait wait(&flag, L"Title", L"First", nullptr, 0, 0);
    EXPECT_EQ(L"Title", Caption(wait.m_hWnd));
    EXPECT_EQ(L"First", ItemText(wait.m_hWnd, IDC_WAIT_TEXT));
    wait.SetMessageText(L"Second");
    EXPECT_EQ(L"Second", ItemText(wait.m_hWnd, IDC_WAIT_TEXT));
}

TEST_F(DlgWaitTest, EscapeClearsTheFlagTellsTheOwnerAndClosesOnce)
{
    COwnerWindow owner;
    ASSERT_TRUE(owner.CreateEx(0, nullptr, L"owner", 0, CRect(), HWND_MESSAGE, 0));
    int flag = 1;
    {
        CDlgWait wait(&flag, nullptr, nullptr, &owner, 0, WM_WAIT_CANCELLED);
        HWND window = wait.m_hWnd;
        // Escape reaches the modeless dialog through the thread's pump.
        PostMessageW(window, WM_KEYDOWN, VK_ESCAPE, 0);
        PumpMessages();
        PumpMessages();
        EXPECT_EQ(0, flag);
        EXPECT_FALSE(IsWindow(window));
        EXPECT_EQ(1, owner.cancelled);
        // The object outlives its window; closing again finds nothing.
        wait.SetMessageText(L"ignored");
        EXPECT_EQ(0, wait.Close());
    }
    EXPECT_EQ(1, owner.cancelled);
}

TEST_F(DlgWaitTest, PumpStopsAtQuitAndPostsItAgain)
{
    int flag = 1;
    CDlgWait wait(&flag, nullptr, nullptr, nullptr, 0, 0);
    PostQuitMessage(5);
    EXPECT_EQ(0, PumpMessages());
    MSG msg;
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    // With the quit message gone, the pump finishes normally.
    EXPECT_EQ(1, PumpMessages());
}

}  // namespace
