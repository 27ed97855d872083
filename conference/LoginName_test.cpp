// The login name dialog: which names it accepts, the identifier it shows, its
// refusals, and the automatic confirmation. Run with the Korean system code
// page (949), in which a Hangul syllable takes two bytes.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "conference/DlgLogin.h"
#include "conference/LoginName.h"
#include "foundation/AppGlobals.h"
#include "foundation/ConfigStore.h"
#include "foundation/LoadResString.h"
#include "brivant/BrivantApp.h"
#include "conference/WindowTestSupport.h"
#include "resources/resource.h"
#include "testsupport/TestFolders.h"

using brivant_test::BoxRecorder;

namespace {

// CheckLoginName tests the trimmed length first, then control characters, then bytes, so a case
// must pass the earlier tests to reach its own verdict: "kim\tlee" is long enough, and its
// identifier would take only 5 + 1 + 7 + 1 = 14 bytes.
TEST(LoginName, VerdictsByNameAndIdentifierBytes)
{
    // Ends the test at once on another code page, where the byte counts below do not hold: under
    // 1252 each syllable becomes one "?", and the 20-byte Hangul identifier would count 11.
    ASSERT_EQ(949u, GetACP()) << "the test runs with the Korean code page";
    struct Case {
        const wchar_t* group;
        const wchar_t* name;
        LoginNameVerdict verdict;
    } cases[] = {
        {L"", L"", LoginNameTooShort},             // "()": the identifier has 2 characters
        {L"Sales", L"", LoginNameTooShort},        // a long group does not make an empty name pass
        {L"Sales", L"   ", LoginNameTooShort},     // blanks only
        {L"Sales", L" a ", LoginNameTooShort},     // one character once trimmed
        {L"Sales", L"ab", LoginNameAccepted},
        {L"", L"kim", LoginNameAccepted},
        {L"가나다라", L"마바사아자", LoginNameTooLong},   // 8 + 1 + 10 + 1 = 20 bytes
        {L"가나다라a", L"마바사아", LoginNameAccepted},   // 9 + 1 + 8 + 1 = 19 bytes
        {L"abcdefgh", L"abcdefghij", LoginNameTooLong},  // 20 bytes
        {L"abcdefg", L"abcdefghij", LoginNameAccepted},  // 19 bytes
        {L"Sales", L"kim\tlee", LoginNameControlCharacter},   // pasted with a tab
        {L"Sales", L"kim\x0001", LoginNameControlCharacter},  // the server's field separator
        {L"Sales", L"ki\x0085m", LoginNameControlCharacter},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.verdict, CheckLoginName(c.group, c.name)) << "group \"" << c.group << "\" name \"" << c.name << "\"";
    EXPECT_EQ(CStringW(L"Sales(kim)"), LoginIdentifier(L"Sales", L"kim"));
    EXPECT_EQ(20, LoginIdentifierBytes(L"가나다라(마바사아자)"));
    // 60 letters convert to 61 bytes with the terminator; 60 remain without it, and the cap makes
    // them 49.
    EXPECT_EQ(49, LoginIdentifierBytes(std::wstring(60, L'x').c_str())) << "at most 49 bytes are counted";
}

// Sends the notification a button gives its parent. It returns after the dialog has handled it, so
// a check may follow directly; the button's own tick does not change.
void Click(HWND dialog, int id)
{
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

std::wstring ItemText(HWND dialog, int id)
{
    wchar_t text[128] = {};
    GetDlgItemTextW(dialog, id, text, 128);
    return text;
}

// The dialog works on a user file of its own: the tests of other programs in
// the same machine read and write the product's user file meanwhile.
class LoginDialogTest : public ::testing::Test
{
protected:
    // Swaps the global configuration, the group and the thread locale for the test's own, keeping
    // the previous values for TearDown. The alias and the automatic login flag are set last
    // because they go into the new store.
    void SetUp() override
    {
        CConfigLocations places;
        places.productFile = theApp.m_config.GetProductFilePath();
        places.documentsRoot = m_folder.Path().c_str();
        places.commonRoot = m_folder.Path().c_str();
        places.registryKey = L"SOFTWARE\\Tamsell\\LoginNameTest";
        m_store.reset(new CConfigStore(places));
        m_previous = g_pAppConfig;
        g_pAppConfig = m_store.get();
        m_group = g_strGroup;
        m_locale = GetThreadLocale();
        SetThreadLocale(MAKELCID(1033, SORT_DEFAULT));
        g_strGroup = L"Sales";
        lstrcpynW(Config().GetUserConfig()->alias, L"kim", 40);
        // Off by default, so that a dialog confirms itself only in the test that turns this on.
        Config().GetOptionConfig()->general_login_auto_login = 0;
    }
    void TearDown() override
    {
        // The global pointer goes back before the store is destroyed, so it never points to a
        // deleted store.
        g_pAppConfig = m_previous;
        m_store.reset();
        g_strGroup = m_group;
        SetThreadLocale(m_locale);
    }
    static CConfigStore& Config() { return *g_pAppConfig; }

private:
    testsupport::ScratchFolder m_folder{L"loginname"};  // goes after the store
    std::unique_ptr<CConfigStore> m_store;
    CConfigStore* m_previous = nullptr;
    CStringW m_group;
    LCID m_locale;
};

TEST_F(LoginDialogTest, ShowsTheLastNameAndItsIdentifierAndFollowsTheEdit)
{
    CDlgLogin dialog;
    ASSERT_TRUE(dialog.Create(IDD_DLGLOGIN));
    EXPECT_EQ(L"kim", ItemText(dialog, IDC_LOGIN_NAME));
    EXPECT_EQ(L"Sales(kim)", ItemText(dialog, IDC_LOGIN_PREVIEW));
    EXPECT_EQ(CStringW(L"kim"), g_strConfUserName);
    EXPECT_EQ(10, SendDlgItemMessageW(dialog, IDC_LOGIN_NAME, EM_GETLIMITTEXT, 0, 0));
    // Setting the text of a single-line edit notifies the dialog by itself, so the preview must
    // follow without a message sent by hand.
    SetDlgItemTextW(dialog, IDC_LOGIN_NAME, L"lee");
    EXPECT_EQ(L"Sales(lee)", ItemText(dialog, IDC_LOGIN_PREVIEW));
    EXPECT_EQ(BST_UNCHECKED, IsDlgButtonChecked(dialog, IDC_LOGIN_AUTO));
    dialog.DestroyWindow();
}

TEST_F(LoginDialogTest, RefusalsKeepTheDialogOpenWithTheirTexts)
{
    struct Case {
        const wchar_t* name;
        UINT textId;  // 0: accepted
    } cases[] = {
        {L"", IDS_LOGIN_NAME_TOO_SHORT},
        {L"x", IDS_LOGIN_NAME_TOO_SHORT},
        {L"abcdefghij", IDS_LOGIN_NAME_TOO_LONG},  // "Sales-East(abcdefghij)": 22 bytes
        {L"pa\trk", IDS_LOGIN_NAME_CONTROL_CHAR},
        {L"park", 0},
    };
    // The longer group makes the too-long case possible: with "Sales" the ten letters would take
    // 17 bytes and pass. "park" still fits with 10 + 1 + 4 + 1 = 16.
    g_strGroup = L"Sales-East";
    for (const Case& c : cases) {
        // A new recorder for each case, so that the count of boxes below is that of this case
        // alone.
        BoxRecorder boxes;
        CDlgLogin dialog;
        ASSERT_TRUE(dialog.Create(IDD_DLGLOGIN));
        SetDlgItemTextW(dialog, IDC_LOGIN_NAME, c.name);
        Click(dialog, IDOK);
        if (c.textId == 0) {
            EXPECT_TRUE(boxes.texts.empty()) << c.name;
            EXPECT_FALSE(dialog.IsWindow()) << c.name;
            // The name must remain readable after the window is gone, since a caller asks for it
            // once the dialog has closed.
            EXPECT_EQ(CStringW(c.name), dialog.GetName());
            continue;
        }
        // An assertion, not an expectation: the next lines read the first element.
        ASSERT_EQ(1u, boxes.texts.size()) << c.name;
        EXPECT_EQ(std::wstring(LoadResString(c.textId)), boxes.texts[0]);
        // Compares the topmost bit and the icon only; other bits, such as the choice of buttons,
        // are left open.
        EXPECT_EQ(UINT(MB_TOPMOST | MB_ICONINFORMATION), boxes.types[0] & (MB_TOPMOST | MB_ICONMASK));
        EXPECT_TRUE(dialog.IsWindow()) << c.name << ": stays open";
        EXPECT_EQ(std::wstring(c.name), ItemText(dialog, IDC_LOGIN_NAME)) << "keeps the text";
        dialog.DestroyWindow();
    }
}

TEST_F(LoginDialogTest, TickingAutomaticLoginIsSaved)
{
    CDlgLogin dialog;
    ASSERT_TRUE(dialog.Create(IDD_DLGLOGIN));
    // CheckDlgButton changes the tick without notifying the dialog, hence the click sent after it.
    CheckDlgButton(dialog, IDC_LOGIN_AUTO, BST_CHECKED);
    Click(dialog, IDC_LOGIN_AUTO);
    EXPECT_EQ(1, Config().GetOptionConfig()->general_login_auto_login);
    // A marker that was never saved: reading the user file must replace it, so the 1 found
    // afterwards can only come from the file.
    Config().GetOptionConfig()->general_login_auto_login = 7;
    Config().LoadUserSettings();
    EXPECT_EQ(1, Config().GetOptionConfig()->general_login_auto_login) << "saved to the user file";
    dialog.DestroyWindow();
}

// Thread timers run inside the dialog's modal loop: they find the dialog and
// act on it while it waits.
struct ModalScript {
    static BOOL CALLBACK Find(HWND window, LPARAM found)
    {
        // The dialog is known by its automatic login box; while it is still hidden it does not
        // count as found.
        if (IsWindowVisible(window) && GetDlgItem(window, IDC_LOGIN_AUTO) != nullptr) {
            *reinterpret_cast<HWND*>(found) = window;
            return FALSE;
        }
        return TRUE;
    }
    // Null until the dialog is shown; the timer callbacks then do nothing and try again at their
    // next tick.
    static HWND Dialog()
    {
        HWND found = nullptr;
        EnumThreadWindows(GetCurrentThreadId(), &Find, reinterpret_cast<LPARAM>(&found));
        return found;
    }
    static void CALLBACK Untick(HWND, UINT, UINT_PTR id, DWORD)
    {
        HWND dialog = Dialog();
        if (dialog == nullptr)
            return;
        // Stopped before the click, so the box is unticked once only.
        KillTimer(nullptr, id);
        CheckDlgButton(dialog, IDC_LOGIN_AUTO, BST_UNCHECKED);
        Click(dialog, IDC_LOGIN_AUTO);
        untickedAt = GetTickCount();
    }
    static void CALLBACK Cancel(HWND, UINT, UINT_PTR id, DWORD)
    {
        HWND dialog = Dialog();
        // Waits 2500 ms from the unticking, longer than the two seconds of the automatic
        // confirmation: a countdown still running would close the dialog with IDOK first. The
        // unsigned difference stays right when the tick count wraps around.
        if (dialog == nullptr || untickedAt == 0 || GetTickCount() - untickedAt < 2500)
            return;
        KillTimer(nullptr, id);
        stillOpen = true;
        // Posted, so the dialog closes from its own message loop after this callback has returned.
        PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    }
    static DWORD untickedAt;
    static bool stillOpen;
};
// Static because a timer callback is handed no pointer of the test's; 0 means not unticked yet,
// which holds Cancel back.
DWORD ModalScript::untickedAt = 0;
bool ModalScript::stillOpen = false;

TEST_F(LoginDialogTest, AutomaticLoginConfirmsAfterTwoSecondsUnlessUnticked)
{
    Config().GetOptionConfig()->general_login_auto_login = 1;
    {
        CDlgLogin dialog;
        DWORD start = GetTickCount();
        EXPECT_EQ(IDOK, dialog.DoModal());
        // 100 ms short of the two seconds, as slack for the coarse steps of timers and the tick
        // count.
        EXPECT_GE(GetTickCount() - start, 1900u);
        EXPECT_EQ(CStringW(L"kim"), dialog.GetName());
    }
    {
        CDlgLogin dialog;
        // With no window given, the system picks the timer's identifier and returns it; the
        // callback receives the same one and can stop its own timer.
        UINT_PTR untick = SetTimer(nullptr, 0, 50, &ModalScript::Untick);
        UINT_PTR cancel = SetTimer(nullptr, 0, 100, &ModalScript::Cancel);
        EXPECT_EQ(IDCANCEL, dialog.DoModal());
        // Needed when the dialog closed before a callback stopped its timer, which would otherwise
        // go on firing in later message loops; for a timer already stopped the call has no effect.
        KillTimer(nullptr, untick);
        KillTimer(nullptr, cancel);
        EXPECT_TRUE(ModalScript::stillOpen) << "open 2.5 s after unticking";
        // The untick is kept although the dialog was cancelled.
        EXPECT_EQ(0, Config().GetOptionConfig()->general_login_auto_login);
    }
}

}  // namespace
