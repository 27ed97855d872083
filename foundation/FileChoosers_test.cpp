/*
 * Runs the real dialogs, which block the test's thread until a button is pressed, so a second
 * thread presses it. Close must therefore come before the chooser call: it starts the thread,
 * which polls for the dialog and posts the click. TearDown waits for that thread, since it works
 * on the fixture's m_closer.
 */
#include "foundation/FileChoosers.h"

#include <process.h>

#include <gtest/gtest.h>

#include "classlib/Handle.h"

namespace {

// Ends the first dialog this process shows with the given button, as a user would.
struct DialogCloser
{
    int button;
    HWND seen = nullptr;
    static BOOL CALLBACK FindOwnDialog(HWND window, LPARAM data)
    {
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        wchar_t className[16] = {};
        GetClassNameW(window, className, 16);
        // "#32770" is the system's window class for dialog boxes; the process check keeps other
        // programs' dialogs out.
        if (process == GetCurrentProcessId() && wcscmp(className, L"#32770") == 0 && IsWindowVisible(window)) {
            *reinterpret_cast<HWND*>(data) = window;
            // Ends the enumeration, so the first match is kept.
            return FALSE;
        }
        return TRUE;
    }
    static unsigned __stdcall Run(void* object)
    {
        DialogCloser* self = static_cast<DialogCloser*>(object);
        // About 20 seconds at most (1000 tries of 20 ms), within the 30 seconds TearDown waits.
        for (int tries = 0; tries < 1000 && !self->seen; ++tries) {
            EnumWindows(FindOwnDialog, reinterpret_cast<LPARAM>(&self->seen));
            if (!self->seen)
                Sleep(20);
        }
        if (self->seen) {
            Sleep(300);  // let the dialog finish its initialisation
            PostMessageW(self->seen, WM_COMMAND, MAKEWPARAM(self->button, BN_CLICKED), 0);
        }
        return 0;
    }
};

class ChooserTest : public ::testing::Test
{
protected:
    // The shell's folder browser needs COM on the calling thread.
    void SetUp() override { CoInitialize(nullptr); }
    void TearDown() override
    {
        if (m_thread.IsValid())
            m_thread.Wait(30000);
        CoUninitialize();
    }
    void Close(int button)
    {
        m_closer.button = button;
        m_thread.Attach(reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, DialogCloser::Run, &m_closer, 0, nullptr)));
    }
    DialogCloser m_closer;
    CHandle m_thread;
};

TEST_F(ChooserTest, BrowseForFolderConfirmedGivesTheInitialFolder)
{
    wchar_t windows[MAX_PATH];
    GetWindowsDirectoryW(windows, MAX_PATH);
    CStringW folder(L"unchanged");
    Close(IDOK);
    EXPECT_EQ(1, BrowseForFolder(nullptr, windows, L"Folder", folder));
    // Compared without case, as the shell may spell the path differently from
    // GetWindowsDirectoryW.
    EXPECT_EQ(0, folder.CompareNoCase(windows)) << folder.GetString();
}

TEST_F(ChooserTest, BrowseForFolderCancelledLeavesTheText)
{
    CStringW folder(L"unchanged");
    Close(IDCANCEL);
    EXPECT_EQ(0, BrowseForFolder(nullptr, L"C:\\", L"Folder", folder));
    EXPECT_STREQ(L"unchanged", folder);
}

TEST_F(ChooserTest, ChooseFileToOpenCancelled)
{
    CStringW path(L"unchanged");
    Close(IDCANCEL);
    EXPECT_EQ(0, ChooseFileToOpen(nullptr, path, nullptr, L"Pictures (*.bmp)|*.bmp|All files|*.*||"));
    EXPECT_STREQ(L"unchanged", path);
}

}  // namespace
