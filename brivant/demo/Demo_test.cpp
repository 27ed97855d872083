// The demo machine as a user meets it: demo.sh prepares the machine with
// scripts/demo-machine.sh (the same script as ./run.sh), starts the suite
// through the launcher and runs this test in the same Wine machine, beside
// the running program. A user's hand presses every tool button and every
// menu command of the logged-in window of the UI type the machine was made
// for (DEMO_UI); each must open its window or dialog, or change the window,
// with no error box; what opened is closed again. Quitting ends the program.
//
// DEMO_DIR is the demo folder: the program folder <DEMO_DIR>\alice, the
// program's log alice.log and the servers' transcripts.
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "classlib/Handle.h"
#include "brivant/meeting/MeetingHand.h"
#include "resources/resource.h"
#include "testsupport/BitmapFile.h"
#include "testsupport/KeyboardHand.h"
#include "testsupport/MessagePump.h"
#include "testsupport/PointerHand.h"
#include "testsupport/Prerequisite.h"
#include "testsupport/Regsvr32.h"
#include "testsupport/ScreenView.h"
#include "testsupport/TestFolders.h"
#include "testsupport/UnixShell.h"

using namespace meeting_hand;

namespace {

const DWORD kAppearMs = 30000;
// What the program logs for every press of its login button.
const char* const kLoginPressed = "login button in login state";

std::wstring Environment(const wchar_t* name)
{
    wchar_t value[MAX_PATH] = {};
    const DWORD length = GetEnvironmentVariableW(name, value, MAX_PATH);
    return length > 0 && length < MAX_PATH ? value : L"";
}

std::wstring DemoFile(const std::wstring& name)
{
    return Environment(L"DEMO_DIR") + L"\\" + name;
}

int UiType()
{
    return _wtoi(Environment(L"DEMO_UI").c_str());
}

std::string ProgramLog()
{
    return testsupport::ReadBytes(DemoFile(L"alice.log"));
}

std::string LastLines(const std::string& text, size_t lines)
{
    size_t at = text.size();
    for (size_t seen = 0; at > 0 && seen <= lines; --at)
        if (text[at - 1] == '\n')
            ++seen;
    return text.substr(at);
}

size_t Count(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

std::wstring ClassOf(HWND window)
{
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

DWORD ProcessOf(HWND window)
{
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    return process;
}

struct ProcessWindowSearch {
    DWORD process;
    std::vector<HWND> found;
    bool hiddenToo = false;
};

BOOL CALLBACK CollectProcessWindow(HWND window, LPARAM context)
{
    auto* search = reinterpret_cast<ProcessWindowSearch*>(context);
    if ((search->hiddenToo || IsWindowVisible(window)) && ProcessOf(window) == search->process)
        search->found.push_back(window);
    return TRUE;
}

// The shown top-level windows of the program's process.
std::vector<HWND> ProgramWindows(DWORD process)
{
    ProcessWindowSearch search = {process, {}};
    EnumWindows(&CollectProcessWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// A message box of the program: a dialog with the box's text (static 0xFFFF).
HWND ShownMessageBox(DWORD process, std::wstring* text = nullptr)
{
    for (HWND window : ProgramWindows(process)) {
        HWND words = ClassOf(window) == L"#32770" ? GetDlgItem(window, 0xFFFF) : nullptr;
        if (words == nullptr)
            continue;
        if (text != nullptr)
            *text = testsupport::WindowText(words);
        return window;
    }
    return nullptr;
}

// A dialog of the program holding a control of that identifier and class.
HWND ShownDialog(DWORD process, int id, const wchar_t* controlClass)
{
    for (HWND window : ProgramWindows(process)) {
        HWND control = ClassOf(window) == L"#32770" ? GetDlgItem(window, id) : nullptr;
        if (control != nullptr && ClassOf(control) == controlClass)
            return window;
    }
    return nullptr;
}

// The common file dialog (save or open): its file name box and its OK button.
HWND ShownFileDialog(DWORD process)
{
    for (HWND window : ProgramWindows(process))
        if (ClassOf(window) == L"#32770" && GetDlgItem(window, IDOK) != nullptr &&
            (GetDlgItem(window, 0x480) != nullptr || GetDlgItem(window, 0x47C) != nullptr))
            return window;
    return nullptr;
}

// A pop-up menu shown on the display.
HWND ShownMenu()
{
    HWND menu = FindWindowW(L"#32768", nullptr);
    return menu != nullptr && IsWindowVisible(menu) ? menu : nullptr;
}

// The device check wizard, by its caption in either language.
HWND ShownWizard(DWORD process)
{
    for (HWND window : ProgramWindows(process)) {
        const std::wstring title = testsupport::WindowText(window);
        if (title == L"Device Check" || title == L"\uC7A5\uCE58\uC810\uAC80")
            return window;
    }
    return nullptr;
}

bool CloseDialog(HWND dialog, int button = IDCANCEL)
{
    return dialog != nullptr && PressDialogButton(dialog, button) &&
           WaitFor([dialog] { return !IsWindow(dialog) || !IsWindowVisible(dialog); }, kAppearMs);
}

// The screen's pixels in the rectangle, read by the host from the display.
testsupport::Picture Screen(const RECT& rect, const wchar_t* name = L"screen.bmp")
{
    const std::wstring file = DemoFile(name);
    const std::string crop = std::to_string(rect.right - rect.left) + "x" + std::to_string(rect.bottom - rect.top) +
                             "+" + std::to_string(rect.left) + "+" + std::to_string(rect.top);
    DeleteFileW(file.c_str());
    testsupport::RunUnixCommand("import -window root -crop " + crop + " -type TrueColor 'BMP3:" +
                                    testsupport::UnixPath(file) + "'",
                                DemoFile(L"screen.rc"), 30000);
    return testsupport::ReadPicture(file);
}

// How many columns of the picture show a horizontal line across its middle:
// the camera's bars run from top to bottom (and move sideways), so a column
// whose middle differs from a few rows above and below is crossed by one.
int LineAcrossTheMiddle(const testsupport::Picture& picture)
{
    if (picture.width == 0 || picture.height < 20)
        return -1;
    const int middle = picture.height / 2;
    int crossed = 0;
    for (int x = 0; x < picture.width; ++x) {
        bool line = false;
        for (int y = middle - 2; y <= middle + 2 && !line; ++y)
            line = picture.At(x, y) != picture.At(x, middle - 8) && picture.At(x, y) != picture.At(x, middle + 8);
        crossed += line ? 1 : 0;
    }
    return crossed;
}

// One command of the window: what the user gives, what must appear, and what
// closes it again.
struct Command {
    const char* command;
    const char* appears;
    std::function<bool()> give;
    std::function<bool()> appeared;
    std::function<bool()> close;
    bool asks = false;  // what appears is the program's question, answered by close
    // The window that appeared, which the user must see whole (on the screen,
    // not covered, its title bar reachable); null: none to look at.
    std::function<HWND()> seen = [] { return static_cast<HWND>(nullptr); };
};

// The screen saved as a PNG picture beside the demo's logs, for a person to look at.
void KeepScreen(const std::string& name)
{
    testsupport::RunUnixCommand("import -window root '" + testsupport::UnixPath(DemoFile(L"")) + "screen-" + name +
                                    ".png'",
                                DemoFile(L"keep.rc"), 30000);
}

// The window's X window, activated through the window manager, as the user
// does on the task bar: a window restored this way comes back as it was. What
// went wrong is said: a desktop without a window manager cannot do it.
bool ActivateThroughWindowManager(HWND window)
{
    const ULONG_PTR xid = reinterpret_cast<ULONG_PTR>(GetPropW(window, L"__wine_x11_whole_window"));
    if (xid == 0) {
        printf("demo: the window has no X window to give the window manager\n");
        return false;
    }
    const int code = testsupport::RunUnixCommand("xdotool windowactivate " + std::to_string(xid),
                                                 DemoFile(L"activate.rc"), 30000);
    if (code != 0)
        printf("demo: xdotool windowactivate %lu ended with %d\n", static_cast<unsigned long>(xid), code);
    return code == 0;
}

// Waits for what a click leads to. A busy desktop may not take a click: when
// ten seconds pass without it, giveAgain gives the click again, as a person
// would (false when it could not, and the wait goes on).
bool WaitGivingAgain(const std::function<bool()>& came, const std::function<bool()>& giveAgain)
{
    DWORD clicked = GetTickCount();
    return WaitFor(
        [&] {
            if (came())
                return true;
            if (GetTickCount() - clicked > 10000 && giveAgain())
                clicked = GetTickCount();
            return false;
        },
        kAppearMs);
}

class Demo : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (Environment(L"DEMO_DIR").empty())
            return;
        // The launcher started the program; its window shows.
        WaitFor([] { return FindConferenceWindow() != nullptr; }, 120000);
    }

    void SetUp() override
    {
        SKIP_UNLESS_PRESENT(!Environment(L"DEMO_DIR").empty(),
                            "DEMO_DIR: run the test through demo.sh (ctest -R demo)");
        // A command before may still be bringing the window back (a failed
        // device check restarts the camera first): wait as a user would.
        WaitFor([this] { return (m_window = FindConferenceWindow()) != nullptr; }, kAppearMs);
        ASSERT_NE(nullptr, m_window) << "the program's window does not show\n" << Narrow(DescribeWindows());
        m_process = ProcessOf(m_window);
    }

    // The user's click on tool button index, with the window in front; a
    // user waits for a window that is coming back before clicking.
    bool Press(int index)
    {
        HWND button = nullptr;
        if (!WaitFor([&] {
                button = FindToolButton(m_window, index);
                return button != nullptr && IsWindowVisible(button) && IsWindowEnabled(button);
            }, kAppearMs))
            return false;
        SetForegroundWindow(m_window);
        testsupport::PumpFor(200);
        // A person clicks where the button is, not where it was: after a
        // maximise or a restore the window manager may still be moving the
        // window, and a click at the old place meets another window or none.
        RECT before = {};
        GetWindowRect(button, &before);
        WaitFor([&] {
            RECT now = {};
            GetWindowRect(button, &now);
            const bool still = EqualRect(&now, &before) != FALSE;
            before = now;
            return still && WindowFromPoint(testsupport::MiddleOf(button)) == button;
        }, 10000, 300);
        return ClickByHand(button);
    }

    // The menu of tool button index, then its item at position (counted from
    // 1, separators left out) chosen from the keyboard.
    bool Choose(int index, int position)
    {
        if (!Press(index) || !WaitFor([] { return ShownMenu() != nullptr; }, kAppearMs))
            return false;
        for (int i = 0; i < position; ++i)
            testsupport::StrikeKey(VK_DOWN);
        testsupport::StrikeKey(VK_RETURN);
        return WaitFor([] { return ShownMenu() == nullptr; }, kAppearMs);
    }

    // A box that is not expected: its text, and it is answered so that the
    // next command finds the window free.
    std::string UnexpectedBox()
    {
        std::wstring text;
        HWND box = ShownMessageBox(m_process, &text);
        if (box == nullptr)
            return std::string();
        PressDialogButton(box, GetDlgItem(box, IDOK) != nullptr ? IDOK : IDNO);
        return Narrow(text);
    }

    bool LoggedIn() const { return Count(ProgramLog(), "login state 1") > m_logins; }

    // The own camera's picture.
    RECT OwnPicture() const
    {
        RECT rect = {};
        ScreenRect(FindFramePane(m_window, 0), rect);
        return rect;
    }

    // A stroke by hand across the middle of the own picture.
    bool StrokeByHand()
    {
        const RECT rect = OwnPicture();
        const int y = (rect.top + rect.bottom) / 2;
        return testsupport::DragPointer(POINT{rect.left + 10, y}, POINT{rect.right - 10, y}, 16);
    }

    // The commands of the logged-in window of the UI type, in the order the
    // hand gives them, handed to use (they refer to what lives here).
    void WithTable(int ui, const std::function<void(const std::vector<Command>&)>& use)
    {
        HWND& viewer = m_viewer;
        HWND& dialog = m_dialog;
        RECT& pane = m_pane;
        auto dialogWith = [this, &dialog](int id, const wchar_t* cls) {
            return [this, &dialog, id, cls] { return (dialog = ShownDialog(m_process, id, cls)) != nullptr; };
        };
        auto closeDialog = [&dialog] { return CloseDialog(dialog); };
        auto noClose = [] { return true; };
        auto escape = [] {
            testsupport::StrikeKey(VK_ESCAPE);
            return WaitFor([] { return ShownMenu() == nullptr; }, kAppearMs);
        };
        auto menuShows = [] { return ShownMenu() != nullptr; };
        auto strokeShows = [this] {
            return WaitFor([&] {
                const testsupport::Picture now = Screen(OwnPicture(), L"stroke.bmp");
                return LineAcrossTheMiddle(now) > now.width / 2;
            }, 10000, 500);
        };
        auto strokeGone = [this] {
            return WaitFor([&] {
                const testsupport::Picture now = Screen(OwnPicture(), L"erased.bmp");
                return now.width > 0 && LineAcrossTheMiddle(now) < now.width / 20;
            }, 10000, 500);
        };
        auto loggedIn = [this] { return WaitFor([this] { return LoggedIn(); }, 60000); };

        std::vector<Command> table;
        if (ui == 0) {
            table = {
                {"Local button", "the Local menu", [&] { return Press(0); }, menuShows, escape},
                {"Local > User List", "the user list beside the window, over none of its buttons",
                 [&] { return Choose(0, 2); },
                 [&] { return dialogWith(IDC_USERLIST_LIST, L"SysListView32")() && ButtonsFree(dialog); }, noClose,
                 false, [&] { return dialog; }},
                {"Local > Camera Setting", "the camera dialog", [&] { return Choose(0, 3); },
                 dialogWith(IDC_CAMERA_LIST, L"ComboBox"), closeDialog, false, [&] { return dialog; }},
                {"Local > Configuration", "the configuration dialog", [&] { return Choose(0, 4); },
                 dialogWith(IDC_CONFIG_GENERAL, L"Button"), closeDialog, false, [&] { return dialog; }},
                {"Local > Exit Program", "the leave question, answered No", [&] { return Choose(0, 6); },
                 [&] { return (dialog = FindQuestionBox()) != nullptr; }, [&] { return CloseDialog(dialog, IDNO); }, true,
                 [&] { return dialog; }},
                {"Rotate button", "the own picture turned",
                 [&] { return ScreenRect(FindFramePane(m_window, 0), pane) && Press(1); },
                 [&] {
                     RECT now = {};
                     return ScreenRect(FindFramePane(m_window, 0), now) && !EqualRect(&now, &pane);
                 },
                 [&] {
                     RECT now = {};
                     return Press(1) && WaitFor([&] {
                                return ScreenRect(FindFramePane(m_window, 0), now) && EqualRect(&now, &pane);
                            }, kAppearMs);
                 }},
                {"Capture button", "the snapshot viewer", [&] { return Press(kOwnSnapshotButton); },
                 [&] { return (viewer = ShownDialog(m_process, IDC_SNAPSHOT_FAX, L"Button")) != nullptr; }, noClose,
                 false, [&] { return viewer; }},
                {"viewer: Save", "the file dialog, in front of the viewer",
                 [&] { return PressDialogButton(viewer, IDC_SNAPSHOT_SAVE); },
                 [&] { return (dialog = ShownFileDialog(m_process)) != nullptr && GetWindow(dialog, GW_OWNER) == viewer; },
                 closeDialog, false, [&] { return dialog; }},
                {"viewer: Send Fax", "the fax dialog in front of the viewer, whose Send the fax service takes",
                 [&] { return PressDialogButton(viewer, IDC_SNAPSHOT_FAX); },
                 [&] {
                     if (!WaitFor(dialogWith(IDC_FAX_NUMBER, L"Edit"), kAppearMs))
                         return false;
                     // As the user sees it: owned by the viewer, in front of it, whole.
                     m_seen = GetWindow(dialog, GW_OWNER) == viewer ? testsupport::UserSees(dialog)
                                                                    : std::string("not owned by the viewer");
                     KeepScreen("ui0-fax");
                     testsupport::TypeText(GetDlgItem(dialog, IDC_FAX_NUMBER), L"0233334444");
                     testsupport::TypeText(GetDlgItem(dialog, IDC_FAX_CALLBACK), L"0211112222");
                     WaitFor([&] { return testsupport::WindowText(GetDlgItem(dialog, IDC_FAX_CALLBACK)) == L"0211112222"; },
                             10000);
                     const size_t stored = Count(testsupport::ReadBytes(DemoFile(L"fax.transcript")), "stored reg");
                     return PressDialogButton(dialog, IDOK) &&
                            WaitFor([&] {
                                return !IsWindow(dialog) &&
                                       Count(testsupport::ReadBytes(DemoFile(L"fax.transcript")), "stored reg") > stored;
                            }, 60000) &&
                            m_seen.empty();
                 },
                 noClose},
                {"viewer: Close", "the viewer closed", [&] { return PressDialogButton(viewer, IDCANCEL); },
                 [&] { return WaitFor([&] { return !IsWindow(viewer); }, kAppearMs); }, noClose},
                {"Draw button", "the drawing menu", [&] { return Press(kDrawToolButton); }, menuShows, escape},
                {"Draw > Pen, a stroke by hand", "the stroke over the own picture",
                 [&] { return strokeGone() && Choose(kDrawToolButton, 1) && StrokeByHand(); }, strokeShows, noClose},
                {"Erase button", "the stroke gone", [&] { return Press(kEraseButton); }, strokeGone, noClose},
                {"Draw > Line, a stroke by hand", "the line over the own picture",
                 [&] { return Choose(kDrawToolButton, 2) && StrokeByHand(); }, strokeShows,
                 [&] { return Press(kEraseButton) && strokeGone() && Choose(kDrawToolButton, 2); }},
                {"Draw > Pen Setup", "the pen dialog", [&] { return Choose(kDrawToolButton, 3); },
                 dialogWith(IDC_PEN_SIZE, L"ComboBox"), closeDialog, false, [&] { return dialog; }},
            };
        } else {
            table = {
                // A click the window took while it came back (from an error
                // box, on a busy machine) is given again, as a user does.
                {"Device check button", "the device check wizard",
                 [&] {
                     auto answered = [&] {
                         return ShownWizard(m_process) != nullptr || ShownMessageBox(m_process, nullptr) != nullptr;
                     };
                     for (int attempt = 0; attempt < 2; ++attempt)
                         if ((attempt > 0 && answered()) || (Press(12) && WaitFor(answered, 15000)))
                             return true;
                     return IsWindowVisible(m_window) != FALSE;
                 },
                 [&] { return (dialog = ShownWizard(m_process)) != nullptr; },
                 [&] {
                     PostMessageW(dialog, WM_CLOSE, 0, 0);
                     return WaitFor([&] { return !IsWindow(dialog) && IsWindowVisible(m_window); }, 60000);
                 },
                 false, [&] { return dialog; }},
                {"Device check, every step", "speaker, microphone, both, the camera's picture, passed",
                 [&] {
                     // A click the window took while it came back is given again, as a user does.
                     for (int attempt = 0; attempt < 2; ++attempt)
                         if (Press(12) && WaitFor([&] { return (dialog = ShownWizard(m_process)) != nullptr; }, 15000))
                             return StepThroughTheWizard(dialog);
                     return false;
                 },
                 [&] { return true; },
                 [&] { return WaitFor([&] { return !IsWindow(dialog) && IsWindowVisible(m_window); }, 60000); }},
            };
        }
        // Both types: the window's own size buttons, the login button that logs
        // out and in again. (The recording buttons wait for a meeting or a camera
        // that records itself: the test camera is neither.)
        // Restored from the task bar, through the window manager, as a user does.
        // A click the window did not take (a busy machine) is made again
        // after a while, as a person would.
        table.push_back({"Minimise button", "the window minimised, then back from the task bar, whole",
                         [&] {
                             m_pressed = GetTickCount();
                             return Press(14);
                         },
                         [&] {
                             if (IsIconic(m_window))
                                 return true;
                             if (GetTickCount() - m_pressed > 10000) {
                                 Press(14);
                                 m_pressed = GetTickCount();
                             }
                             return false;
                         },
                         [&] {
                             return ActivateThroughWindowManager(m_window) &&
                                    WaitFor([&] { return !IsIconic(m_window); }, kAppearMs) &&
                                    WaitFor([&] { return (m_seen = testsupport::UserSees(m_window)).empty(); }, 10000,
                                            500);
                         }});
        // The button turns a maximized window back and a restored one maximized.
        table.push_back({"Maximise button", "the window restored or maximized, and back",
                         [&] {
                             m_wasZoomed = IsZoomed(m_window) != FALSE;
                             return Press(15);
                         },
                         [&] { return (IsZoomed(m_window) != FALSE) != m_wasZoomed; },
                         [&] {
                             return Press(15) &&
                                    WaitFor([&] { return (IsZoomed(m_window) != FALSE) == m_wasZoomed; }, kAppearMs);
                         },
                         false, [&] { return m_window; }});
        // UI type 1 has no login button: it logs in at start.
        // A click the program never took (its log names every press of the
        // button) is made again after a while, as a person would; one it
        // took is waited for.
        if (ui == 0)
            table.push_back({"Login button, logged in", "logged out, and in again by the same button",
                             [&] {
                                 m_logins = Count(ProgramLog(), "login state 1");
                                 m_logouts = Count(ProgramLog(), "login state 0");
                                 m_presses = Count(ProgramLog(), kLoginPressed);
                                 m_pressed = GetTickCount();
                                 return Press(kLoginButton);
                             },
                             [&] {
                                 const std::string log = ProgramLog();
                                 if (Count(log, "login state 0") > m_logouts)
                                     return true;
                                 if (Count(log, kLoginPressed) == m_presses && GetTickCount() - m_pressed > 10000) {
                                     printf("demo: the login button's click was not taken; clicked again\n");
                                     Press(kLoginButton);
                                     m_pressed = GetTickCount();
                                 }
                                 return false;
                             },
                             [&] { return Press(kLoginButton) && loggedIn(); }});
        use(table);
    }

    // Gives the command and sees what appears, then closes it: an empty
    // text when all went as it should, else what went wrong.
    std::string Run(const Command& row)
    {
        m_seen.clear();
        if (!row.give())
            return std::string(row.command) + ": the user could not give it\n" + Narrow(DescribeWindows());
        const bool appeared = WaitFor(row.appeared, kAppearMs);
        const std::string box = row.asks ? std::string() : UnexpectedBox();
        std::string trouble;
        if (!appeared)
            trouble += std::string(row.appears) + " did not appear\n";
        if (!box.empty())
            trouble += "an error box: " + box + "\n";
        if (appeared) {
            // Seen whole once the desktop has settled: the window manager
            // shows and places a window a moment after the program has
            // changed it, more than a second later on a busy machine.
            HWND seen = row.seen();
            std::string sees;
            if (seen != nullptr)
                WaitFor([&] { return (sees = testsupport::UserSees(seen)).empty(); }, 10000, 500);
            if (!sees.empty())
                trouble += std::string("not seen whole: ") + sees + "\n";
            if (seen != nullptr)
                KeepScreen("ui" + std::to_string(UiType()) + "-" + FileNameOf(row.command));
        }
        if (appeared && !row.close())
            trouble += "what opened did not close" + (m_seen.empty() ? std::string() : ": " + m_seen) + "\n";
        const std::string late = UnexpectedBox();
        if (!late.empty())
            trouble += "a box after it closed: " + late + "\n";
        if (FindConferenceWindow() == nullptr)
            trouble += "the window is gone\n";
        SYSTEMTIME now;
        GetLocalTime(&now);
        printf("demo: %02d:%02d:%02d %-32s -> %s%s\n", now.wHour, now.wMinute, now.wSecond, row.command, row.appears,
               trouble.empty() ? "" : "  FAILED");
        return trouble.empty() ? trouble
                               : std::string(row.command) + ": " + trouble + Narrow(DescribeWindows()) +
                                     "the program's log ends:\n" + LastLines(ProgramLog(), 20);
    }

    static const Command* Find(const std::vector<Command>& table, const std::string& command)
    {
        for (const Command& row : table)
            if (command == row.command)
                return &row;
        return nullptr;
    }

    // The login first (UI type 1 logs in at start): every later command is
    // the logged-in window's.
    void LogIn()
    {
        if (UiType() == 1) {
            ASSERT_TRUE(WaitFor([] { return Count(ProgramLog(), "login state 1") > 0; }, 120000))
                << "not logged in at start\n" << ProgramLog();
        } else if (Count(ProgramLog(), "login state 1") <= Count(ProgramLog(), "login state 0")) {
            m_logins = Count(ProgramLog(), "login state 1");
            ASSERT_TRUE(Press(kLoginButton));
            ASSERT_TRUE(WaitFor([this] { return LoggedIn(); }, 60000))
                << "the login button did not log in: " << UnexpectedBox() << "\n" << ProgramLog();
        }
    }

    // None of the window's shown buttons lies under the window (the user list).
    bool ButtonsFree(HWND over) const
    {
        RECT rect = {};
        if (over == nullptr || !GetWindowRect(over, &rect))
            return false;
        for (int index = 0; index < 17; ++index) {
            HWND button = FindToolButton(m_window, index);
            if (button != nullptr && IsWindowVisible(button)) {
                const POINT middle = testsupport::MiddleOf(button);
                if (PtInRect(&rect, middle))
                    return false;
            }
        }
        return true;
    }

    // The device check's every step as a user goes through it, answering
    // yes: the speaker plays its sound, the microphone's level shows, both
    // together, and the camera's picture shows in the preview; then OK.
    bool StepThroughTheWizard(HWND wizard)
    {
        auto usable = [wizard](int id) {
            HWND control = GetDlgItem(wizard, id);
            return control != nullptr && IsWindowVisible(control) && IsWindowEnabled(control);
        };
        // A click the wizard did not take (seen once on a busy desktop) is
        // given again while the control still stands.
        auto click = [&](int id, const std::function<bool()>& came) {
            if (!WaitFor([&] { return usable(id); }, kAppearMs)) {
                printf("demo: wizard control %d does not show\n", id);
                return false;
            }
            HWND control = GetDlgItem(wizard, id);
            ClickByHand(control);
            const bool done = WaitGivingAgain(came, [&] {
                if (!usable(id))
                    return false;
                printf("demo: wizard control %d clicked again\n", id);
                return ClickByHand(control);
            });
            if (!done)
                printf("demo: wizard control %d led nowhere\n", id);
            return done && (testsupport::PumpFor(500), true);
        };
        auto shows = [&](int id) { return [&usable, id] { return usable(id); }; };
        // Speaker: the test sound, the question, yes; microphone: yes; both
        // together: finished; the camera.
        if (!click(4245, shows(4266)) || !click(4266, shows(4267)) || !click(4267, shows(4270)) ||
            !click(4270, shows(4282)) || !click(4282, shows(4285)) || !click(4285, shows(4297)) ||
            !click(4297, shows(4296)) || !click(4296, shows(4315)))
            return false;
        HWND preview = GetDlgItem(wizard, 4320);
        RECT rect = {};
        const bool seen = preview != nullptr && WaitFor([&] {
            if (!GetWindowRect(preview, &rect))
                return false;
            return DistinctColours(Screen(rect, L"preview.bmp")) >= 4;
        }, 20000, 500);
        KeepScreen("ui1-wizard-video");
        if (!seen) {
            printf("demo: the wizard's preview shows no camera picture\n");
            return false;
        }
        return click(4315, [&] { return !IsWindowVisible(GetDlgItem(wizard, 4315)); }) &&
               click(4243, [wizard] { return !IsWindow(wizard); });
    }

    // How many strongly coloured hues the picture shows (the camera's bars: several).
    static int DistinctColours(const testsupport::Picture& picture)
    {
        std::vector<unsigned> seen;
        for (unsigned pixel : picture.pixels) {
            const int r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
            const unsigned hue = (r > 160 ? 4u : 0u) | (g > 160 ? 2u : 0u) | (b > 160 ? 1u : 0u);
            if (hue != 0 && hue != 7 && std::find(seen.begin(), seen.end(), hue) == seen.end())
                seen.push_back(hue);
        }
        return static_cast<int>(seen.size());
    }

    static std::string FileNameOf(const char* command)
    {
        std::string name;
        for (const char* c = command; *c != '\0'; ++c)
            name += isalnum(static_cast<unsigned char>(*c)) ? static_cast<char>(tolower(*c)) : '-';
        return name;
    }

    bool m_wasZoomed = false;
    DWORD m_pressed = 0;
    std::string m_seen;
    HWND m_viewer = nullptr;
    HWND m_dialog = nullptr;
    RECT m_pane = {};
    HWND m_window = nullptr;
    DWORD m_process = 0;
    size_t m_logins = 0;
    size_t m_logouts = 0;
    size_t m_presses = 0;
};

}  // namespace

TEST_F(Demo, EveryButtonAndMenuCommandOpensWhatItShould)
{
    LogIn();
    WithTable(UiType(), [this](const std::vector<Command>& table) {
        for (const Command& row : table)
            EXPECT_EQ("", Run(row));
    });
}

// The same commands find out a component that the installation did not
// register: the fax control in UI type 0, the device check wizard in UI type
// 1. Registered again, the command works again.
TEST_F(Demo, ACommandWhoseComponentIsNotRegisteredFails)
{
    LogIn();
    WithTable(UiType(), [this](const std::vector<Command>& table) {
        const bool fax = UiType() == 0;
        const std::wstring component = DemoFile(fax ? L"alice\\FennikCtrl.ocx" : L"alice\\Probenix.dll");
        const Command* command = Find(table, fax ? "viewer: Send Fax" : "Device check button");
        ASSERT_NE(nullptr, command);
        if (fax) {
            ASSERT_EQ("", Run(*Find(table, "Capture button")));
        }
        ASSERT_EQ(0, testsupport::RunRegsvr32(component, true));
        const std::string trouble = Run(*command);
        EXPECT_NE(std::string::npos, trouble.find("an error box")) << trouble;
        const size_t box = trouble.find("an error box");
        printf("demo: without %s: %s\n", Narrow(component).c_str(),
               box == std::string::npos ? "no box" : trouble.substr(box, trouble.find('\n', box) - box).c_str());
        // What the failed command left open.
        if (HWND left = ShownDialog(m_process, IDC_FAX_NUMBER, L"Edit"))
            CloseDialog(left);
        ASSERT_EQ(0, testsupport::RunRegsvr32(component, false));
        EXPECT_EQ("", Run(*command));
        if (fax) {
            EXPECT_EQ("", Run(*Find(table, "viewer: Close")));
        }
    });
}

// The machine has the picture editor that UI type 2 hands a snapshot to: the
// program starts it by its bare name from its own folder, which finds it on
// the system's path.
TEST(DemoMachine, HasThePictureEditorASnapshotIsHandedTo)
{
    SKIP_UNLESS_PRESENT(!Environment(L"DEMO_DIR").empty(), "DEMO_DIR: run the test through demo.sh (ctest -R demo)");
    std::wstring path(32768, L'\0');
    path.resize(GetEnvironmentVariableW(L"PATH", &path[0], static_cast<DWORD>(path.size())));
    wchar_t editor[MAX_PATH] = {};
    ASSERT_NE(0u, SearchPathW(path.c_str(), L"mspaint.exe", nullptr, MAX_PATH, editor, nullptr))
        << "no mspaint.exe on the path " << Narrow(path);

    const std::wstring picture = DemoFile(L"picture.bmp");
    const std::wstring log = DemoFile(L"mspaint-test.log");
    ASSERT_TRUE(testsupport::WriteBytes(picture, "BM"));
    DeleteFileW(log.c_str());
    SetEnvironmentVariableW(L"OUTSIDE_MSPAINT_LOG", log.c_str());
    const std::wstring parameter = L"\"" + picture + L"\"";
    SHELLEXECUTEINFOW run = {};
    run.cbSize = sizeof(run);
    run.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    run.lpVerb = L"open";
    run.lpFile = editor;
    run.lpParameters = parameter.c_str();
    run.nShow = SW_SHOWNORMAL;
    const BOOL started = ShellExecuteExW(&run);
    const DWORD error = GetLastError();
    SetEnvironmentVariableW(L"OUTSIDE_MSPAINT_LOG", nullptr);
    ASSERT_TRUE(started) << "ShellExecuteEx(" << Narrow(editor) << ") failed with error " << error;
    CHandle process(run.hProcess);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process, 30000));
    EXPECT_NE(std::string::npos, testsupport::ReadBytes(log).find("|exists")) << testsupport::ReadBytes(log);
    DeleteFileW(picture.c_str());
}

// Quitting asks first; Yes ends the program, with exit code 0.
TEST_F(Demo, QuitAsksAndEndsTheProgram)
{
    CHandle process(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, m_process));
    ASSERT_TRUE(process.IsValid());
    ASSERT_TRUE(Press(kQuitButton));
    HWND question = nullptr;
    ASSERT_TRUE(WaitGivingAgain([&] { return (question = FindQuestionBox()) != nullptr; },
                                [&] {
                                    Press(kQuitButton);
                                    return true;
                                }))
        << Narrow(DescribeWindows());
    ASSERT_TRUE(PressDialogButton(question, IDYES));
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process, 60000)) << "the program did not end";
    DWORD code = 1;
    GetExitCodeProcess(process, &code);
    EXPECT_EQ(0u, code);
}

// Quitting while a dialog of another component or of the window is open:
// the device check wizard (run for the window, with the window hidden in UI
// type 1), the fax dialog over the snapshot viewer, the snapshot's file
// dialog. The user closes the program from the task bar (the window
// manager's close of the main window) and answers yes: what is open ends,
// and the program ends with code 0. The session's end (log-off or
// shut-down, with nothing open or the wizard or the fax dialog) asks nothing
// and ends the program the same way, having left the server before the
// system may end the process. Each case runs a program of its own,
// started as the launcher starts it; the last may be the launcher's own.
class DemoQuit : public Demo
{
protected:
    // Each case starts its program when none runs.
    static void SetUpTestSuite() {}
    void SetUp() override
    {
        SKIP_UNLESS_PRESENT(!Environment(L"DEMO_DIR").empty(),
                            "DEMO_DIR: run the test through demo.sh (ctest -R demo)");
    }

    // The program that runs, or a new one once the last has ended; its
    // window shows, and in UI type 1 it has logged in at start.
    bool ProgramRuns(int run)
    {
        m_window = FindConferenceWindow();
        if (m_window != nullptr) {
            m_process = ProcessOf(m_window);
            m_program.Attach(
                OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE, FALSE, m_process));
            return m_program.IsValid();
        }
        const std::wstring kept = DemoFile(L"alice-quit-" + std::to_wstring(run) + L".log");
        MoveFileExW(DemoFile(L"alice.log").c_str(), kept.c_str(), MOVEFILE_REPLACE_EXISTING);
        std::wstring command = L"\"" + DemoFile(L"alice\\Brivant.exe") + L"\"";
        SetEnvironmentVariableW(L"OUTSIDE_LOGGER_FILE", DemoFile(L"alice.log").c_str());
        // A write into freed memory ends the program (foundation/HeapWatch.h):
        // Wine's free checking for this program only, and its heap watch.
        SetEnvironmentVariableW(L"VISTELLE_HEAPCHECK", L"1");
        m_freeChecking.Create(HKEY_LOCAL_MACHINE, kProgramOptions, KEY_SET_VALUE, 0);
        const DWORD freeChecking = 0x20;
        m_freeChecking.SetValue(L"GlobalFlag", REG_DWORD, &freeChecking, sizeof(freeChecking));
        CProcess process;
        const bool started = process.Create(nullptr, &command[0], 0, DemoFile(L"alice").c_str());
        SetEnvironmentVariableW(L"OUTSIDE_LOGGER_FILE", nullptr);
        SetEnvironmentVariableW(L"VISTELLE_HEAPCHECK", nullptr);
        if (!started || !WaitFor([this] { return (m_window = FindConferenceWindow()) != nullptr; }, 120000))
            return false;
        m_process = process.m_processId;
        m_program.Attach(process.Detach());
        return UiType() != 1 || WaitFor([] { return Count(ProgramLog(), "login state 1") > 0; }, 120000);
    }

    // The program's close from the task bar, the question answered yes;
    // empty when the program then ended with code 0, else what happened.
    std::string QuitFromTheTaskBar(HWND mainWindow)
    {
        if (mainWindow == nullptr || !PostMessageW(mainWindow, WM_SYSCOMMAND, SC_CLOSE, 0))
            return "no main window to close";
        HWND question = nullptr;
        if (!WaitFor([&] { return (question = FindQuestionBox()) != nullptr; }, kAppearMs))
            return "no question before quitting\n" + Narrow(DescribeWindows());
        PressDialogButton(question, IDYES);
        return ProgramEnded();
    }

    // The session's end as Wine's wineboot --end-session brings it to the
    // program: every top-level window of the process, shown or not, is
    // asked whether the session may end, then told that it ends. The
    // system may then end the process at any time, so the server must have
    // been left by then (before anything the program logs once the code
    // that ran under the open dialogs has returned); this test lets the
    // program go on and expects it to end by itself. Empty when it did so
    // with code 0 and had left the server, else what happened.
    std::string EndTheSession()
    {
        ProcessWindowSearch search = {m_process, {}, true};
        EnumWindows(&CollectProcessWindow, reinterpret_cast<LPARAM>(&search));
        if (search.found.empty())
            return "no window of the program";
        for (HWND window : search.found) {
            DWORD_PTR answer = TRUE;
            if (SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_NORMAL, 60000, &answer) &&
                answer == FALSE)
                return "a window of the program held the session's end back\n" + Narrow(DescribeWindows());
        }
        for (HWND window : search.found) {
            DWORD_PTR answer = 0;
            SendMessageTimeoutW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_NORMAL, 60000, &answer);
        }
        std::string trouble = ProgramEnded();
        if (!trouble.empty())
            return trouble;
        const std::string log = ProgramLog();
        const size_t ends = log.find("the session ends");
        const size_t left = log.find("logged out, disconnected from the server", ends == std::string::npos ? 0 : ends);
        const size_t returned = log.find("the code that held the close has returned", ends == std::string::npos ? 0 : ends);
        if (ends == std::string::npos || left == std::string::npos)
            return "the program ended without leaving the server at the session's end";
        if (returned != std::string::npos && returned < left)
            return "the server was left only once the code under the open dialogs had returned";
        return std::string();
    }

    // Empty when the program ends with code 0 (in time), else what happened.
    std::string ProgramEnded()
    {
        if (WaitForSingleObject(m_program, 120000) != WAIT_OBJECT_0) {
            const std::string left = Narrow(DescribeWindows());
            // Ended here, so that the next case starts alone.
            TerminateProcess(m_program, 1);
            WaitForSingleObject(m_program, 30000);
            return "the program did not end\n" + left;
        }
        DWORD code = STILL_ACTIVE;
        GetExitCodeProcess(m_program, &code);
        if (code == 0)
            return std::string();
        char text[80];
        snprintf(text, sizeof(text), "the program ended with code %lx", static_cast<unsigned long>(code));
        return text + std::string(Count(ProgramLog(), "heap check:") > 0 ? ", its heap check failed" : "");
    }

    void TearDown() override
    {
        if (m_freeChecking.m_hKey != nullptr)
            RegDeleteKeyW(HKEY_LOCAL_MACHINE, kProgramOptions);
    }

    static constexpr const wchar_t* kProgramOptions =
        L"Software\\Microsoft\\Windows NT\\CurrentVersion\\Image File Execution Options\\Brivant.exe";
    CHandle m_program;
    CRegKey m_freeChecking;
};

TEST_F(DemoQuit, QuittingOrTheSessionsEndWhileTheWizardOrADialogOfTheWindowIsOpenEndsTheProgram)
{
    HWND& viewer = m_viewer;
    HWND& dialog = m_dialog;
    auto viewerShows = [&] {
        return Press(kOwnSnapshotButton) &&
               WaitFor([&] { return (viewer = ShownDialog(m_process, IDC_SNAPSHOT_FAX, L"Button")) != nullptr; },
                       kAppearMs);
    };
    auto wizardShows = [&] {
        // Logged out, UI type 0 offers the device check in its Local menu;
        // UI type 1 logs in at start and has a button for it, and a click
        // the window did not take is given again, as a user does.
        if (UiType() == 0)
            return Choose(0, 5) && WaitFor([&] { return (dialog = ShownWizard(m_process)) != nullptr; }, kAppearMs);
        for (int attempt = 0; attempt < 2; ++attempt)
            if (Press(12) && WaitFor([&] { return (dialog = ShownWizard(m_process)) != nullptr; }, 15000))
                return true;
        return false;
    };
    auto faxDialogShows = [&] {
        return viewerShows() && PressDialogButton(viewer, IDC_SNAPSHOT_FAX) &&
               WaitFor([&] { return (dialog = ShownDialog(m_process, IDC_FAX_NUMBER, L"Edit")) != nullptr; },
                       kAppearMs);
    };
    auto fileDialogShows = [&] {
        return viewerShows() && PressDialogButton(viewer, IDC_SNAPSHOT_SAVE) &&
               WaitFor([&] { return (dialog = ShownFileDialog(m_process)) != nullptr; }, kAppearMs);
    };
    auto nothingOpens = [] { return true; };
    struct Case {
        const char* open;
        std::function<bool()> opens;  // true once it shows
        bool sessionEnds;             // the session's end (log-off) rather than the quit
    };
    std::vector<Case> cases = {
        {"the device check wizard", wizardShows, false},
        {"nothing", nothingOpens, true},
        {"the device check wizard", wizardShows, true},
    };
    if (UiType() == 0) {
        cases.push_back({"the fax dialog over the snapshot viewer", faxDialogShows, false});
        cases.push_back({"the snapshot's file dialog", fileDialogShows, false});
        cases.push_back({"the fax dialog over the snapshot viewer", faxDialogShows, true});
    }
    int run = 0;
    for (const Case& c : cases) {
        const char* end = c.sessionEnds ? "the session's end" : "quit";
        SCOPED_TRACE(std::string(end) + " over " + c.open);
        ASSERT_TRUE(ProgramRuns(++run)) << "the program did not start\n" << LastLines(ProgramLog(), 20);
        HWND mainWindow = GetWindow(m_window, GW_OWNER);
        ASSERT_TRUE(c.opens()) << c.open << " did not open\n" << Narrow(DescribeWindows());
        const std::string trouble = c.sessionEnds ? EndTheSession() : QuitFromTheTaskBar(mainWindow);
        printf("demo: %s over %s -> %s\n", end, c.open, trouble.empty() ? "ended with code 0" : trouble.c_str());
        EXPECT_EQ("", trouble) << "the program's log ends:\n" << LastLines(ProgramLog(), 30);
        m_program.Close();
    }
}
