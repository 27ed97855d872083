// The fax dialog as the program opens it for a snapshot: it hosts the
// registered fax job control, which sends the picture to the fax job service
// stand-in; every refusal shows its text, there is no built-in account, and
// the copy that is sent is always the picture of this send.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "classlib/com/ControlHost.h"
#include "classlib/window/MessageBox.h"
#include "conference/DlgFax.h"
#include "foundation/AppUtils.h"
#include "foundation/LoadResString.h"
#include "foundation/ProtectedPassword.h"
#include "outside/faxservice/FaxService.h"
#include "resources/resource.h"
#include "testsupport/BoxRecorder.h"
#include "testsupport/Regsvr32.h"
#include "testsupport/SkinTestSupport.h"
#include "testsupport/TestFolders.h"

namespace {

using testsupport::RecordBox;
// Filled by RecordBox, which takes the place of real message boxes; Drive watches it through
// giveUp to learn of a refusal.
std::vector<testsupport::RecordedBox>& g_boxes = testsupport::RecordedBoxes();

// The same path that the dialog reads its settings from.
std::wstring ConfigIni()
{
    return std::wstring(GetCommonConfigFolder()) + L"\\config.ini";
}

// An empty value is passed on as null, which deletes the key. The dialog then sees a missing
// setting, not an empty one.
void WriteFax(const wchar_t* key, const std::wstring& value)
{
    WritePrivateProfileStringW(L"FAX", key, value.empty() ? nullptr : value.c_str(), ConfigIni().c_str());
}

// Knows the dialog by its fax number field, so other windows of the thread are passed over.
// Returning FALSE ends the enumeration at the first match.
BOOL CALLBACK KeepFaxDialog(HWND window, LPARAM param)
{
    if (GetDlgItem(window, IDC_FAX_NUMBER) == nullptr)
        return TRUE;
    *reinterpret_cast<HWND*>(param) = window;
    return FALSE;
}

// Searching the current thread is enough because Run opens the dialog on the test's own thread.
// Null while no dialog is open.
HWND FindFaxDialog()
{
    HWND found = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), KeepFaxDialog, reinterpret_cast<LPARAM>(&found));
    return found;
}

// What the user does in the dialog, run from a timer of the dialog's modal loop.
struct Script
{
    std::wstring faxNumber;
    std::wstring callback;
    std::wstring title = L"snapshot";
    // Once the send was pressed: when the user gives up and presses Cancel.
    std::function<bool()> giveUp;
    // Splits the ticks in two: the first one that finds the dialog fills it in and presses OK, the
    // later ones only decide whether to cancel.
    bool pressed = false;
    // Tick count at the start of Run. The unsigned subtraction in Drive stays right when the
    // counter wraps, for example from 0xFFFFFFF0 to 0x10, which gives 32.
    DWORD started = 0;
};

// A timer callback gets no pointer of its own, so the running script is passed through this
// global. It is null outside Run.
Script* g_script = nullptr;

void CALLBACK Drive(HWND, UINT, UINT_PTR, DWORD)
{
    HWND dialog = FindFaxDialog();
    if (dialog == nullptr || g_script == nullptr)
        return;
    if (!g_script->pressed) {
        g_script->pressed = true;
        SetDlgItemTextW(dialog, IDC_FAX_NUMBER, g_script->faxNumber.c_str());
        SetDlgItemTextW(dialog, IDC_FAX_CALLBACK, g_script->callback.c_str());
        SetDlgItemTextW(dialog, IDC_FAX_TITLE, g_script->title.c_str());
        // Posted rather than sent, so the callback returns first and OnOK runs from the dialog's
        // own message loop.
        PostMessageW(dialog, WM_COMMAND, IDOK, 0);
        return;
    }
    // A stuck dialog ends the test rather than hanging it.
    if ((g_script->giveUp && g_script->giveUp()) || GetTickCount() - g_script->started > 30000)
        PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
}

// The suite registers the control and sets up COM and sockets once; each test gets its own fax
// service, settings and picture.
class FaxDialogTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        OleInitialize(nullptr);
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        ASSERT_EQ(0, testsupport::RunRegsvr32(testsupport::ProgramFolder() + L"\\FennikCtrl.ocx", false));
        ASSERT_TRUE(EnableControlContainer());
        // Without a handler the first refusal would open a real modal box and wait for a user.
        SetMessageBoxHandler(RecordBox);
    }
    // Undoes the suite's setup in reverse order, so the control is unregistered while COM is still
    // up.
    static void TearDownTestSuite()
    {
        SetMessageBoxHandler(nullptr);
        testsupport::RunRegsvr32(testsupport::ProgramFolder() + L"\\FennikCtrl.ocx", true);
        WSACleanup();
        OleUninitialize();
    }

    void SetUp() override
    {
        g_boxes.clear();
        FaxServiceSettings settings;
        settings.root = m_root.Path();
        settings.transcriptPath = m_root.File(L"transcript.txt");
        // The service has to be running before the settings are written, since the port values
        // below are asked from it.
        ASSERT_TRUE(m_service.Start(settings));
        WriteFax(L"ID", L"alice");
        // Stored protected, so that a login only succeeds if OnInitDialog turns it back into plain
        // text.
        WriteFax(L"Password", std::wstring(ProtectPassword(L"pa55word")));
        WriteFax(L"Host", L"127.0.0.1");
        WriteFax(L"Port", std::to_wstring(m_service.GetLoginPort()));
        WriteFax(L"ReportHost", L"127.0.0.1:" + std::to_wstring(m_service.GetReportPort()));
        m_snapshot = m_files.File(L"20261215.bmp");
        // A small 24-bit bitmap file, as the snapshot viewer saves one.
        const auto pixel = [](int x, int y) { return RGB(x * 6, y * 8, (x + y) * 3); };
        ASSERT_TRUE(skintest::WriteBmp(m_snapshot, 40, 30, pixel));
        // Kept to compare with both the file the service received and the local copy.
        m_bytes = testsupport::ReadBytes(m_snapshot);
        // The name that SentFileName builds for a .bmp picture.
        m_sent = std::wstring(GetCommonConfigFolder()) + L"\\Fax.bmp";
    }
    // Removes the settings and the copy, which lie in the configuration folder and not in a
    // scratch folder, so nothing carries over to the next test.
    void TearDown() override
    {
        m_service.Stop();
        for (const wchar_t* key : {L"ID", L"Password", L"Host", L"Port", L"ReportHost"})
            WriteFax(key, L"");
        DeleteFileW(m_sent.c_str());
    }

    // Runs the dialog as the program does, with the script driving it.
    INT_PTR Run(Script& script, const std::wstring& file)
    {
        script.started = GetTickCount();
        g_script = &script;
        // With no window given, the timer belongs to the thread, and the dialog's modal loop
        // dispatches its callback. A tick that comes before the dialog exists finds nothing and
        // returns.
        UINT_PTR timer = SetTimer(nullptr, 0, 50, Drive);
        INT_PTR result = RunFaxDialog(file.c_str(), nullptr);
        // The timer was made without a window, so it can only be stopped by the id SetTimer
        // returned.
        KillTimer(nullptr, timer);
        g_script = nullptr;
        return result;
    }
    std::string Transcript() const { return testsupport::ReadBytes(m_root.File(L"transcript.txt")); }

    // Members are destroyed in reverse order, so the folders declared here outlive the service
    // that works in them.
    testsupport::ScratchFolder m_root{L"faxdialog-service"};
    testsupport::ScratchFolder m_files{L"faxdialog-files"};
    CFaxService m_service;
    std::wstring m_snapshot;
    std::wstring m_sent;
    std::string m_bytes;
};

TEST_F(FaxDialogTest, SnapshotIsFaxedThroughTheControl)
{
    Script script;
    script.faxNumber = L"0233334444";
    script.callback = L"0211112222";
    ASSERT_EQ(IDOK, Run(script, m_snapshot)) << "a successful send closes the dialog";
    EXPECT_TRUE(g_boxes.empty());

    std::string transcript = Transcript();
    EXPECT_NE(std::string::npos, transcript.find("request 1 user alice"));
    EXPECT_NE(std::string::npos, transcript.find("request 2 login user alice password given"));
    // The values trace back to the dialog: reg 0 is the number OnInitDialog fills in, the subject
    // is the script's default title, and "from" carries the callback number.
    EXPECT_NE(std::string::npos,
              transcript.find("request 24 task service 1 reg 0 count 1 user alice subject snapshot from 0211112222 "
                              "start  to 0233334444 type bmp"));
    // The transcript may say that a password was given but must not contain it.
    EXPECT_EQ(std::string::npos, transcript.find("pa55word"));
    EXPECT_TRUE(testsupport::ReadBytes(m_root.File(L"0\\contents.bmp")) == m_bytes) << "the service got the picture";
    EXPECT_TRUE(testsupport::ReadBytes(m_sent) == m_bytes) << "Fax.bmp in the configuration folder";
}

struct RefusalCase
{
    const char* name;
    std::wstring faxNumber;
    std::wstring callback;
    const wchar_t* id;         // the account's ID setting; null: none
    const wchar_t* file;       // the picture, in the files folder
    std::string fileBytes;     // written there first, unless empty and named "missing"
    UINT text;
    // Zero also marks a text without a number, which is then compared as loaded.
    long code;                 // the code a formatted text carries
    bool copies;               // the send got as far as the copy
};

// The cases follow the order of the chain: the two numbers, the account, the copy, then the task
// itself. All five share one service and one transcript, because SetUp runs once per test.
TEST_F(FaxDialogTest, EachRefusalShowsItsText)
{
    const RefusalCase cases[] = {
        {"no fax number", L"", L"0211112222", L"alice", L"a.bmp", "BM", IDS_FAX_NO_NUMBER, 0, false},
        {"no callback number", L"0233334444", L"", L"alice", L"a.bmp", "BM", IDS_FAX_NO_CALLBACK, 0, false},
        {"no account: no built-in one", L"0233334444", L"0211112222", nullptr, L"a.bmp", "BM", IDS_FAX_INIT_FAILED, 0, false},
        {"picture gone", L"0233334444", L"0211112222", L"alice", L"missing.bmp", "", IDS_FAX_COPY_FAILED, 0, true},
        {"empty picture refused by the control", L"0233334444", L"0211112222", L"alice", L"empty.bmp", "",
         IDS_FAX_REQUEST_FAILED, 37, true},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        g_boxes.clear();
        WriteFax(L"ID", c.id != nullptr ? c.id : L"");
        std::wstring file = m_files.File(c.file);
        // The file name alone decides. empty.bmp is written with no bytes, so the copy succeeds
        // and the refusal comes from the task call.
        if (std::wstring(c.file) != L"missing.bmp") {
            ASSERT_TRUE(testsupport::WriteBytes(file, c.fileBytes));
        }
        // An earlier send's copy never goes out in place of this one.
        ASSERT_TRUE(testsupport::WriteBytes(m_sent, "old picture"));
        Script script;
        script.faxNumber = c.faxNumber;
        script.callback = c.callback;
        // A refusal leaves the dialog open, so the script cancels as soon as a box has been
        // recorded.
        script.giveUp = [] { return !g_boxes.empty(); };
        EXPECT_EQ(IDCANCEL, Run(script, file));
        // Exactly one box: the chain must stop at its first refusal.
        ASSERT_EQ(1u, g_boxes.size());
        CStringW expected = LoadResString(c.text);
        // The empty picture's code, 37, is put into the text the same way the dialog does it.
        if (c.code != 0)
            expected.Format(LoadResString(c.text), c.code);
        EXPECT_EQ(std::wstring(expected), g_boxes[0].text);
        // Early refusals must leave the old copy alone. Past that point it must be gone: deleted
        // for the missing picture, overwritten with nothing for the empty one.
        EXPECT_EQ(!c.copies, testsupport::ReadBytes(m_sent) == "old picture");
    }
    std::string transcript = Transcript();
    EXPECT_EQ(std::string::npos, transcript.find("request 24")) << "nothing was sent";
    // Two logins are expected from five cases: the missing and the empty picture. The other three
    // stop in OnOK before Connect.
    EXPECT_EQ(2u, [&] {
        size_t n = 0;
        for (size_t at = transcript.find("request 2 login"); at != std::string::npos;
             at = transcript.find("request 2 login", at + 1))
            ++n;
        return n;
    }()) << "only the sends that got past the numbers and the account logged in";
}

TEST_F(FaxDialogTest, SentCopyKeepsTheExtensionOrABareDot)
{
    EXPECT_EQ(std::wstring(L"C:\\cfg\\Fax.bmp"), std::wstring(CDlgFax::SentFileName(L"C:\\cfg", L"D:\\snap\\1.bmp")));
    EXPECT_EQ(std::wstring(L"C:\\cfg\\Fax.jpeg"),
              std::wstring(CDlgFax::SentFileName(L"C:\\cfg", L"D:\\v1.0\\photo.jpeg")));
    // The folder has a dot and the file has none, so a search over the whole path would wrongly
    // find an extension.
    EXPECT_EQ(std::wstring(L"C:\\cfg\\Fax."), std::wstring(CDlgFax::SentFileName(L"C:\\cfg", L"D:\\v1.0\\photo")));
}

// Code 6 stands for any unlisted answer, and 0 is what CallControl gives when the call fails.
TEST_F(FaxDialogTest, ConnectAndLoginCodesName204To207)
{
    const struct
    {
        long code;
        UINT text;
    } cases[] = {{12, IDS_FAX_NO_USER_ID}, {13, IDS_FAX_NO_PASSWORD}, {3, IDS_FAX_COMM_ERROR}, {6, IDS_FAX_OTHER_ERROR},
                 {0, IDS_FAX_OTHER_ERROR}};
    for (const auto& c : cases)
        EXPECT_EQ(c.text, CDlgFax::ResultText(c.code)) << c.code;
}

} // namespace
