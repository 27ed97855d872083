// Windows and dialogs of the class layer on a real display: messages reach
// the class's own switch from the very first one, the dialog commands end or
// destroy the dialog, the thread's pump feeds modeless dialogs their keys,
// a hook is called only while its owner holds it, and every message box can
// be answered by a test.
#include <windows.h>
#include <commdlg.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "classlib/window/Controls.h"
#include "classlib/window/Dialog.h"
#include "classlib/window/Hook.h"
#include "classlib/window/MessageBox.h"
#include "classlib/window/WinApp.h"
#include "classlib/window/WindowOwner.h"
#include "classlib/window/window_test_resource.h"

namespace {

const UINT WM_TEST_PROBE = WM_APP + 5;

// Records the messages that reach its switch and can close itself from
// inside OnInitDialog by posting a command.
class CRecordingDialog : public CDialog
{
public:
    CRecordingDialog() : CDialog(IDD_WINDOW_TEST) {}

    std::vector<UINT> seen;
    WPARAM commandToPost = 0;
    bool postQuit = false;
    int okCalls = 0, cancelCalls = 0, ncDestroyed = 0;

    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        if (commandToPost != 0)
            PostMessage(WM_COMMAND, commandToPost, 0);
        if (postQuit)
            PostMessage(WM_QUIT, 7, 0);
        return TRUE;
    }
    void OnOK() override
    {
        ++okCalls;
        CDialog::OnOK();
    }
    void OnCancel() override
    {
        ++cancelCalls;
        CDialog::OnCancel();
    }

protected:
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override
    {
        seen.push_back(message);
        switch (message) {
        case WM_TEST_PROBE:
            result = OnProbe(static_cast<int>(wParam));
            return true;
        }
        return CDialog::OnMessage(message, wParam, lParam, result);
    }
    void PostNcDestroy() override { ++ncDestroyed; }

private:
    LRESULT OnProbe(int value) { return value * 2; }
};

int IndexOf(const std::vector<UINT>& messages, UINT message)
{
    for (size_t i = 0; i < messages.size(); ++i)
        if (messages[i] == message)
            return static_cast<int>(i);
    return -1;
}

void PumpPending()
{
    MSG msg;
    for (int round = 0; round < 50; ++round) {
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
            if (msg.message == WM_QUIT)
                return;
            PumpThreadMessage();
        }
        if (MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT) == WAIT_TIMEOUT)
            return;
    }
}

bool TakeQuit(WPARAM* code)
{
    MSG msg;
    if (!PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE))
        return false;
    *code = msg.wParam;
    return true;
}

struct ModalCase {
    const char* name;
    WPARAM command;
    INT_PTR expected;
    int okCalls, cancelCalls;
};

class ModalDialogTest : public ::testing::TestWithParam<ModalCase> {};

TEST_P(ModalDialogTest, CommandEndsTheModalRunWithItsCode)
{
    const ModalCase& c = GetParam();
    CRecordingDialog dialog;
    dialog.commandToPost = c.command;
    EXPECT_EQ(c.expected, dialog.DoModal());
    EXPECT_EQ(c.okCalls, dialog.okCalls);
    EXPECT_EQ(c.cancelCalls, dialog.cancelCalls);
    EXPECT_EQ(nullptr, dialog.m_hWnd);
    EXPECT_EQ(1, dialog.ncDestroyed);
}

INSTANTIATE_TEST_SUITE_P(Commands, ModalDialogTest,
                         ::testing::Values(ModalCase{"Ok", IDOK, IDOK, 1, 0},
                                           ModalCase{"Cancel", IDCANCEL, IDCANCEL, 0, 1}),
                         [](const ::testing::TestParamInfo<ModalCase>& info) { return info.param.name; });

TEST(DialogMessages, CreationMessagesReachTheClassBeforeInitDialog)
{
    CRecordingDialog dialog;
    dialog.commandToPost = IDOK;
    dialog.DoModal();
    // A dialog whose WM_CREATE went unseen could not start anything while it is created.
    int create = IndexOf(dialog.seen, WM_CREATE);
    int init = IndexOf(dialog.seen, WM_INITDIALOG);
    ASSERT_NE(-1, IndexOf(dialog.seen, WM_NCCREATE));
    ASSERT_NE(-1, create);
    ASSERT_NE(-1, init);
    EXPECT_LT(create, init);
    EXPECT_EQ(WM_NCDESTROY, dialog.seen.back());
}

TEST(DialogMessages, QuitEndsTheModalRunAndIsPostedAgain)
{
    CRecordingDialog dialog;
    dialog.postQuit = true;
    dialog.DoModal();
    EXPECT_EQ(nullptr, dialog.m_hWnd);
    WPARAM code = 0;
    ASSERT_TRUE(TakeQuit(&code));
    EXPECT_EQ(7u, code);
}

TEST(ModelessDialog, TypedHandlerAnswersAndEscapeThroughThePumpDestroysIt)
{
    CRecordingDialog dialog;
    ASSERT_TRUE(dialog.Create(IDD_WINDOW_TEST));
    HWND window = dialog.m_hWnd;
    EXPECT_EQ(&dialog, CWnd::FromHandlePermanent(window));
    EXPECT_EQ(42, dialog.SendMessage(WM_TEST_PROBE, 21));

    CStatic text;
    ASSERT_TRUE(text.AttachDlgItem(window, IDC_WINDOW_TEXT));
    EXPECT_EQ(CStringW(L"template text"), text.GetWindowText());

    // Escape reaches a modeless dialog only if the pump offers it to IsDialogMessage.
    PostMessageW(dialog.GetDlgItem(IDOK), WM_KEYDOWN, VK_ESCAPE, 0);
    PumpPending();
    EXPECT_EQ(1, dialog.cancelCalls);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(nullptr, dialog.m_hWnd);
    EXPECT_EQ(nullptr, CWnd::FromHandlePermanent(window));
    EXPECT_EQ(1, dialog.ncDestroyed);
}

TEST(ModelessDialog, ObjectDestroysAWindowItStillOwns)
{
    HWND window = nullptr;
    {
        CRecordingDialog dialog;
        ASSERT_TRUE(dialog.Create(IDD_WINDOW_TEST));
        window = dialog.m_hWnd;
    }
    EXPECT_FALSE(IsWindow(window));
}

TEST(ModelessDialog, MissingTemplateFails)
{
    CRecordingDialog dialog;
    EXPECT_FALSE(dialog.Create(12345));
    EXPECT_EQ(nullptr, dialog.m_hWnd);
}

// The dialogs of an owner cancelled from inside the innermost modal loop, as
// a close that comes while they show does: a message box or a file dialog
// over a modal dialog.
struct OwnerToEnd {
    HWND owner = nullptr;  // with unowned, the window kept
    int ended = -1;
    bool unowned = false;
};
OwnerToEnd* g_ownerToEnd = nullptr;

VOID CALLBACK EndTheOwnersDialogs(HWND, UINT, UINT_PTR id, DWORD)
{
    ::KillTimer(nullptr, id);
    g_ownerToEnd->ended = g_ownerToEnd->unowned ? EndUnownedModalDialogs(g_ownerToEnd->owner)
                                                : EndModalDialogsOf(g_ownerToEnd->owner);
}

const UINT WM_TEST_OPEN_INNER = WM_APP + 6;

// What a modal dialog opens over itself, owned by its own owner (by itself
// when it has none).
enum class Inner { Box, SaveAs };

// A modal dialog that opens what its test gives it once its loop runs.
class COpeningDialog : public CDialog
{
public:
    explicit COpeningDialog(CWnd* parent = nullptr) : CDialog(IDD_WINDOW_TEST, parent) {}

    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        PostMessage(WM_TEST_OPEN_INNER);
        return TRUE;
    }

protected:
    virtual void OpenInner() = 0;

    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override
    {
        if (message != WM_TEST_OPEN_INNER)
            return CDialog::OnMessage(message, wParam, lParam, result);
        OpenInner();
        result = 0;
        return true;
    }
};

class CInnerOpeningDialog : public COpeningDialog
{
public:
    CInnerOpeningDialog(CWnd* parent, Inner inner) : COpeningDialog(parent), m_inner(inner) {}
    INT_PTR innerAnswer = -1;

protected:
    void OpenInner() override
    {
        ::SetTimer(nullptr, 0, 300, &EndTheOwnersDialogs);
        HWND owner = m_pParentWnd != nullptr ? m_pParentWnd->m_hWnd : m_hWnd;
        if (m_inner == Inner::Box) {
            innerAnswer = MessageBoxW(owner, L"Go on?", L"Window test", MB_YESNO);
        } else {
            wchar_t file[MAX_PATH] = L"chosen.txt";
            OPENFILENAMEW request = {};
            request.lStructSize = sizeof(request);
            request.hwndOwner = owner;
            request.lpstrFile = file;
            request.nMaxFile = MAX_PATH;
            request.Flags = OFN_EXPLORER | OFN_HIDEREADONLY;
            innerAnswer = GetSaveFileNameW(&request);
        }
    }

private:
    Inner m_inner;
};

struct InnerCase {
    const char* name;
    Inner inner;
    INT_PTR cancelled;  // what the inner dialog's caller gets
};

class ModalDialogsOfAWindowTest : public ::testing::TestWithParam<InnerCase> {};

TEST_P(ModalDialogsOfAWindowTest, AreCancelledWhileItsModelessDialogStays)
{
    CRecordingDialog owner;
    ASSERT_TRUE(owner.Create(IDD_WINDOW_TEST));
    owner.ShowWindow(SW_SHOW);
    CRecordingDialog modeless;
    ASSERT_TRUE(modeless.Create(IDD_WINDOW_TEST, &owner));
    modeless.ShowWindow(SW_SHOW);
    OwnerToEnd toEnd;
    toEnd.owner = owner.m_hWnd;
    g_ownerToEnd = &toEnd;

    CInnerOpeningDialog dialog(&owner, GetParam().inner);
    EXPECT_EQ(IDCANCEL, dialog.DoModal());
    g_ownerToEnd = nullptr;
    EXPECT_EQ(2, toEnd.ended);
    EXPECT_EQ(GetParam().cancelled, dialog.innerAnswer);
    EXPECT_TRUE(IsWindowVisible(modeless.m_hWnd));
    EXPECT_EQ(0, modeless.cancelCalls);
    EXPECT_TRUE(IsWindowEnabled(owner.m_hWnd));
    EXPECT_EQ(0, EndModalDialogsOf(owner.m_hWnd)) << "nothing modal is left";
}

INSTANTIATE_TEST_SUITE_P(Inner, ModalDialogsOfAWindowTest,
                         ::testing::Values(InnerCase{"Box", Inner::Box, IDCANCEL},
                                           InnerCase{"SaveAs", Inner::SaveAs, FALSE}),
                         [](const ::testing::TestParamInfo<InnerCase>& info) { return info.param.name; });

// A program's main dialog, run modally without an owner, which runs another
// component's wizard: a modal dialog without an owner that opens a box over
// itself.
class CWizardRunningDialog : public COpeningDialog
{
public:
    INT_PTR wizardAnswer = -1;
    INT_PTR boxAnswer = -1;

protected:
    void OpenInner() override
    {
        g_ownerToEnd->owner = m_hWnd;
        CInnerOpeningDialog wizard(nullptr, Inner::Box);
        wizardAnswer = wizard.DoModal();
        boxAnswer = wizard.innerAnswer;
        EndDialog(IDOK);
    }
};

TEST(ModalDialogsOwnedByNone, AreCancelledWithTheirBoxesButTheOneKeptGoesOn)
{
    OwnerToEnd toEnd;
    toEnd.unowned = true;
    g_ownerToEnd = &toEnd;
    CWizardRunningDialog program;
    EXPECT_EQ(IDOK, program.DoModal()) << "the dialog kept ends by itself";
    g_ownerToEnd = nullptr;
    EXPECT_EQ(2, toEnd.ended);
    EXPECT_EQ(IDCANCEL, program.wizardAnswer);
    EXPECT_EQ(IDCANCEL, program.boxAnswer);
}

// A plain window that fails its creation on request.
class CPlainWindow : public CWnd
{
public:
    bool failCreate = false;
    int creates = 0;

protected:
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override
    {
        switch (message) {
        case WM_CREATE:
            ++creates;
            result = failCreate ? -1 : 0;
            return true;
        }
        return CWnd::OnMessage(message, wParam, lParam, result);
    }
};

TEST(PlainWindow, MessageOnlyWindowIsBoundFromCreation)
{
    CPlainWindow window;
    ASSERT_TRUE(window.CreateEx(0, nullptr, L"probe", 0, CRect(), HWND_MESSAGE, 0));
    EXPECT_EQ(1, window.creates);
    // Unhandled messages fall through to the default procedure.
    EXPECT_EQ(0, window.SendMessage(WM_USER + 1));
    EXPECT_TRUE(window.DestroyWindow());
    EXPECT_EQ(nullptr, window.m_hWnd);
}

TEST(PlainWindow, CreateFailureInWmCreateLeavesNoWindow)
{
    CPlainWindow window;
    window.failCreate = true;
    EXPECT_FALSE(window.CreateEx(0, nullptr, L"probe", 0, CRect(), HWND_MESSAGE, 0));
    EXPECT_EQ(1, window.creates);
    EXPECT_EQ(nullptr, window.m_hWnd);
}

// Counts its deletions, so that an owner's Reset shows what it did.
class CCountedWindow : public CPlainWindow
{
public:
    explicit CCountedWindow(int& deleted) : m_deleted(deleted) {}
    ~CCountedWindow() override { ++m_deleted; }

private:
    int& m_deleted;
};

TEST(WindowOwner, DestroysTheWindowThenDeletesItsObjectOnceAlsoWhenTheWindowWentFirst)
{
    int deleted = 0;
    HWND window = nullptr;
    {
        WindowOwner<CCountedWindow> owner(new CCountedWindow(deleted));
        ASSERT_TRUE(owner->CreateEx(0, nullptr, L"probe", 0, CRect(), HWND_MESSAGE, 0));
        window = owner->m_hWnd;
        // Another object: the first window goes with its object.
        owner.Reset(new CCountedWindow(deleted));
        EXPECT_FALSE(IsWindow(window));
        EXPECT_EQ(1, deleted);
        ASSERT_TRUE(owner->CreateEx(0, nullptr, L"probe", 0, CRect(), HWND_MESSAGE, 0));
        window = owner->m_hWnd;
        EXPECT_TRUE(DestroyWindow(window));
    }
    EXPECT_EQ(2, deleted);
    WindowOwner<CCountedWindow> empty;
    EXPECT_FALSE(empty);
    empty.Reset();
}

// A parent that answers one colour message itself, and a child control that
// answers what reaches it as reflected.
class CParentWindow : public CWnd
{
protected:
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override
    {
        if (message == WM_CTLCOLORBTN) {
            result = 11;
            return true;
        }
        return CWnd::OnMessage(message, wParam, lParam, result);
    }
};

class CReflectingChild : public CWnd
{
public:
    std::vector<UINT> reflected;

protected:
    bool OnReflectedMessage(UINT message, WPARAM, LPARAM, LRESULT& result) override
    {
        reflected.push_back(message);
        result = 22;
        return message != WM_CTLCOLOREDIT;
    }
};

TEST(PlainWindow, ParentsLeaveColourAndNotificationMessagesToTheirControl)
{
    CParentWindow parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, L"parent", 0, CRect(), HWND_MESSAGE, 0));
    CReflectingChild child;
    ASSERT_TRUE(child.CreateEx(0, nullptr, L"child", WS_CHILD, CRect(), parent.m_hWnd, 7));
    HWND other = CreateWindowExW(0, L"Static", L"", WS_CHILD, 0, 0, 0, 0, parent.m_hWnd, nullptr, nullptr, nullptr);
    NMHDR notify = {child.m_hWnd, 7, NM_CLICK};
    NMHDR fromOther = {other, 8, NM_CLICK};
    EXPECT_EQ(22, parent.SendMessage(WM_CTLCOLORSTATIC, 0, reinterpret_cast<LPARAM>(child.m_hWnd)));
    EXPECT_EQ(22, parent.SendMessage(WM_NOTIFY, 7, reinterpret_cast<LPARAM>(&notify)));
    EXPECT_EQ(11, parent.SendMessage(WM_CTLCOLORBTN, 0, reinterpret_cast<LPARAM>(child.m_hWnd)))
        << "what the parent answers does not reach the control";
    EXPECT_NE(22, parent.SendMessage(WM_CTLCOLOREDIT, 0, reinterpret_cast<LPARAM>(child.m_hWnd)))
        << "what the control leaves goes to the parent's default";
    EXPECT_EQ(0, parent.SendMessage(WM_NOTIFY, 8, reinterpret_cast<LPARAM>(&fromOther)))
        << "a control of another kind is not asked";
    EXPECT_EQ((std::vector<UINT>{WM_CTLCOLORSTATIC, WM_NOTIFY, WM_CTLCOLOREDIT}), child.reflected);
    DestroyWindow(other);
}

TEST(ThreadPump, ReportsQuitWithoutPostingItAgain)
{
    PostQuitMessage(3);
    EXPECT_FALSE(PumpThreadMessage());
    WPARAM code = 0;
    EXPECT_FALSE(TakeQuit(&code));
}

// The recorder that every message box of a test goes to.
struct BoxRecord {
    std::wstring text, caption;
    UINT type;
};
std::vector<BoxRecord> g_boxes;
int g_boxAnswer = IDOK;

int RecordBox(HWND, const wchar_t* text, const wchar_t* caption, UINT type)
{
    g_boxes.push_back({text, caption, type});
    return g_boxAnswer;
}

int g_hookCalls = 0;

LRESULT CALLBACK CountingHook(int code, WPARAM wParam, LPARAM lParam)
{
    ++g_hookCalls;
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// Calls of the thread's message hook for one posted message.
int HookCallsForOneMessage()
{
    g_hookCalls = 0;
    PostThreadMessageW(GetCurrentThreadId(), WM_TEST_PROBE, 0, 0);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    }
    return g_hookCalls;
}

TEST(WindowsHook, CalledWhileHeldAndTakenOutWhenUnhookedOrGone)
{
    {
        CWindowsHook hook;
        ASSERT_TRUE(hook.Set(WH_GETMESSAGE, &CountingHook, nullptr, GetCurrentThreadId()));
        EXPECT_TRUE(hook.IsSet());
        EXPECT_GT(HookCallsForOneMessage(), 0);
        EXPECT_TRUE(hook.Unhook());
        EXPECT_FALSE(hook.IsSet());
        EXPECT_EQ(0, HookCallsForOneMessage());
        ASSERT_TRUE(hook.Set(WH_GETMESSAGE, &CountingHook, nullptr, GetCurrentThreadId()));
        // Set again: the first hook is taken out, so one call per message.
        ASSERT_TRUE(hook.Set(WH_GETMESSAGE, &CountingHook, nullptr, GetCurrentThreadId()));
        EXPECT_EQ(1, HookCallsForOneMessage());
    }
    EXPECT_EQ(0, HookCallsForOneMessage()) << "the hook outlived its owner";
}

TEST(MessageBoxSeam, RecorderGetsTheBoxAndGivesTheScriptedAnswer)
{
    g_boxes.clear();
    g_boxAnswer = IDNO;
    MessageBoxHandler before = SetMessageBoxHandler(RecordBox);
    EXPECT_EQ(IDNO, ShowMessageBox(nullptr, L"Leave?", L"Title", MB_YESNO));
    // A null text must not reach the recorder (or the system) as a null pointer.
    EXPECT_EQ(IDNO, ShowMessageBox(nullptr, nullptr, nullptr, MB_OK));
    EXPECT_EQ(&RecordBox, SetMessageBoxHandler(before));
    ASSERT_EQ(2u, g_boxes.size());
    EXPECT_EQ(L"Leave?", g_boxes[0].text);
    EXPECT_EQ(L"Title", g_boxes[0].caption);
    EXPECT_EQ(static_cast<UINT>(MB_YESNO), g_boxes[0].type);
    EXPECT_EQ(L"", g_boxes[1].text);
}

}  // namespace
