/*
 * Finds the windows of a running program from outside its process and acts on them. Searches over
 * the visible top-level windows tell the wanted one by class, control identifier, text or place.
 * Actions then post or send messages to it, or go through the testsupport keyboard and pointer
 * helpers. No state is kept between calls, so a handle is good only while its window lives, and
 * WaitFor lets a caller look again until something shows. A posted action returns before the
 * program has handled it, so its effect has to be read back.
 */
#include "brivant/meeting/MeetingHand.h"

#include <commctrl.h>

#include "conference/ConfLayout.h"
#include "conference/DlgChat.h"
#include "conference/DlgUserList.h"
#include "resources/resource.h"
#include "testsupport/KeyboardHand.h"
#include "testsupport/PointerHand.h"

namespace meeting_hand {

namespace {

struct IdSearch {
    int id;
    HWND found;
};

BOOL CALLBACK MatchId(HWND window, LPARAM context)
{
    auto* s = reinterpret_cast<IdSearch*>(context);
    // Returning FALSE ends the enumeration, so of several windows with one identifier the first
    // one visited wins.
    if (GetDlgCtrlID(window) != s->id)
        return TRUE;
    s->found = window;
    return FALSE;
}

// Searches every level below the parent, where GetDlgItem sees direct children only. A null parent
// would make EnumChildWindows walk the top-level windows instead, so callers test for null first.
HWND FindDescendant(HWND parent, int id)
{
    IdSearch search = {id, nullptr};
    EnumChildWindows(parent, &MatchId, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::wstring ClassOf(HWND window)
{
    // The zeroed buffer makes a failed call give an empty string; a class name over 63 characters
    // is cut.
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

std::wstring TextOf(HWND window)
{
    // For a control of another process GetWindowTextW gives the caption, not what an edit box
    // holds. ChatText therefore reads through testsupport::WindowText.
    wchar_t text[256] = {};
    GetWindowTextW(window, text, 256);
    return text;
}

BOOL CALLBACK CollectTopLevel(HWND window, LPARAM context)
{
    if (IsWindowVisible(window))
        reinterpret_cast<std::vector<HWND>*>(context)->push_back(window);
    return TRUE;
}

std::vector<HWND> TopLevelWindows()
{
    // A snapshot: a window in it may close while the caller still walks the list, and calls on it
    // then simply find nothing.
    std::vector<HWND> windows;
    EnumWindows(&CollectTopLevel, reinterpret_cast<LPARAM>(&windows));
    return windows;
}

struct FrameSearch {
    HWND conference;
    std::vector<HWND> frames;
};

// The conference window's video frames, in the order they were made.
BOOL CALLBACK CollectFrame(HWND window, LPARAM context)
{
    // EnumChildWindows also visits deeper levels, so the parent is compared to keep direct
    // children only. Hidden frames are collected too; FindFramePane tests visibility itself.
    auto* s = reinterpret_cast<FrameSearch*>(context);
    if (GetParent(window) == s->conference && TextOf(window) == L"Video")
        s->frames.push_back(window);
    return TRUE;
}

const int kLoginCommand = conflayout::kFirstToolCommand + kLoginButton;
// The user list's buttons.
const int kUserListFirstButton = CDlgUserList::FirstButtonId;
const int kUserListSearchButton = CDlgUserList::SearchButton;
const int kUserListCallButton = CDlgUserList::Call;

}  // namespace

bool WaitFor(const std::function<bool()>& condition, DWORD waitMs, DWORD pollMs)
{
    const DWORD start = GetTickCount();
    while (!condition()) {
        // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
        // gives 32 ms. The condition is tested before the time, so it runs at least once even with
        // a wait of 0.
        if (GetTickCount() - start > waitMs)
            return false;
        Sleep(pollMs);
    }
    return true;
}

std::wstring Widen(const std::string& text)
{
    // The first call only measures. The length is passed explicitly, so no terminator is counted,
    // and empty text measures 0 and skips the second call.
    const int chars = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(chars), L'\0');
    if (chars > 0)
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide[0], chars);
    return wide;
}

std::string Narrow(const std::wstring& text)
{
    // Measured in bytes, since one wide character can take several: a Hangul syllable becomes
    // three bytes in UTF-8.
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                          nullptr, nullptr);
    std::string narrow(static_cast<size_t>(bytes), '\0');
    if (bytes > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &narrow[0], bytes, nullptr,
                            nullptr);
    return narrow;
}

HWND FindConferenceWindow()
{
    // The window that holds the video frames.
    for (HWND window : TopLevelWindows()) {
        // A new search for each window keeps the frames of different windows from adding up to
        // two.
        FrameSearch search = {window, {}};
        EnumChildWindows(window, &CollectFrame, reinterpret_cast<LPARAM>(&search));
        if (search.frames.size() == 2)
            return window;
    }
    return nullptr;
}

bool Place(HWND conference, int x, int y, int width, int height)
{
    if (conference == nullptr)
        return false;
    // Restored first, as moving alone would leave the window marked maximized or minimized.
    if (IsZoomed(conference) || IsIconic(conference))
        ShowWindow(conference, SW_RESTORE);
    // SWP_NOZORDER makes the null second argument ignored, so the window keeps its place among the
    // others.
    return SetWindowPos(conference, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE) != FALSE;
}

HWND FindUserList()
{
    // A child of the conference window, or a window of its own beside it.
    HWND list = nullptr;
    // The class is compared because another window may use the same identifier. The loop does not
    // stop at a match: the last one found counts, and its parent is the dialog returned.
    for (HWND window : TopLevelWindows()) {
        HWND found = FindDescendant(window, IDC_USERLIST_LIST);
        if (found != nullptr && ClassOf(found) == WC_LISTVIEWW)
            list = found;
    }
    return list != nullptr ? GetParent(list) : nullptr;
}

bool InviteFromUserList(const std::wstring& name)
{
    HWND dialog = FindUserList();
    HWND list = dialog != nullptr ? GetDlgItem(dialog, IDC_USERLIST_LIST) : nullptr;
    HWND search = dialog != nullptr ? GetDlgItem(dialog, IDC_USERLIST_SEARCH) : nullptr;
    // Testing the search box is enough: the dialog was found as the parent of its list, so the
    // list is there whenever the dialog is.
    if (search == nullptr)
        return false;
    // The name into the search box, the search button, then the one row
    // found is selected from the keyboard and called.
    SendMessageW(search, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(name.c_str()));
    // Sent, not posted: the search has been handled when the call returns, so the row count below
    // is that of its result.
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(kUserListFirstButton + kUserListSearchButton, BN_CLICKED), 0);
    if (SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) != 1)
        return false;
    // Home moves a list view's selection to row 0. Key messages carry no pointer, whereas
    // LVM_SETITEMSTATE would need a structure in the other process's memory. LVM_GETNEXTITEM then
    // answers 0 for the first row, or -1 when none is selected.
    SendMessageW(list, WM_KEYDOWN, VK_HOME, 0);
    SendMessageW(list, WM_KEYUP, VK_HOME, 0);
    // The call button calls the selected row: none selected, none called.
    if (SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED) != 0)
        return false;
    // Posted, because the call can bring up a question that AnswerMessageBoxes has to answer; a
    // sent message could wait here for that answer. True means the press was posted, not that the
    // call went through.
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(kUserListFirstButton + kUserListCallButton, BN_CLICKED), 0);
    return true;
}

HWND FindToolButton(HWND conference, int index)
{
    return conference != nullptr ? FindDescendant(conference, conflayout::kFirstToolCommand + index) : nullptr;
}

bool ClickByHand(HWND window)
{
    if (window == nullptr || !IsWindowVisible(window))
        return false;
    // The outcome of the click is not known here: true says only that the window was visible.
    testsupport::ClickOn(window);
    return true;
}

bool ClickWithPointer(HWND window)
{
    if (window == nullptr || !IsWindowVisible(window))
        return false;
    // The middle is taken once, so press and release fall on the same point even if the window
    // moves meanwhile.
    const POINT at = testsupport::MiddleOf(window);
    return testsupport::RunPointerSteps({{testsupport::PointerStep::Move, at},
                                         {testsupport::PointerStep::Press, at},
                                         {testsupport::PointerStep::Release, at}});
}

HWND FindTaskBarButton(HWND window)
{
    // Wine's task bar shows a button only for a window without an owner: an
    // owned window is on it through the window that owns it.
    HWND shown = GetAncestor(window, GA_ROOTOWNER);
    HWND bar = FindWindowW(L"Shell_TrayWnd", nullptr);
    // With no task bar the loop does not run. Each button's identifier is read as a window handle
    // and compared with the root owner, not with the window passed in.
    for (HWND button = bar != nullptr ? GetWindow(bar, GW_CHILD) : nullptr; button != nullptr;
         button = GetWindow(button, GW_HWNDNEXT))
        if (reinterpret_cast<HWND>(GetWindowLongPtrW(button, GWLP_ID)) == shown && IsWindowVisible(button))
            return button;
    return nullptr;
}

HWND FindQuestionBox()
{
    // #32770 is the system's window class for dialogs. A box with only an OK button has no IDYES
    // and is passed over.
    for (HWND window : TopLevelWindows())
        if (IsWindowVisible(window) && ClassOf(window) == L"#32770" && GetDlgItem(window, 0xFFFF) != nullptr &&
            GetDlgItem(window, IDYES) != nullptr)
            return window;
    return nullptr;
}

bool PressToolButton(HWND conference, int index)
{
    const int command = conflayout::kFirstToolCommand + index;
    HWND button = conference != nullptr ? FindDescendant(conference, command) : nullptr;
    // A posted command would reach the window even for a disabled button, which a user could not
    // press, so that case is refused here.
    if (button == nullptr || !IsWindowEnabled(button))
        return false;
    return PostMessageW(conference, WM_COMMAND, MAKEWPARAM(command, BN_CLICKED), reinterpret_cast<LPARAM>(button)) !=
           FALSE;
}

HWND FindDialogWith(int controlId, const wchar_t* controlClass)
{
    for (HWND window : TopLevelWindows()) {
        // The control's class settles which dialog it is when identifiers are shared: the pen
        // setup is asked for as IDC_PEN_SIZE with "ComboBox".
        HWND control = ClassOf(window) == L"#32770" ? GetDlgItem(window, controlId) : nullptr;
        if (control != nullptr && ClassOf(control) == controlClass)
            return window;
    }
    return nullptr;
}

bool PressDialogButton(HWND dialog, int id)
{
    HWND button = dialog != nullptr ? GetDlgItem(dialog, id) : nullptr;
    if (button == nullptr || !IsWindowEnabled(button))
        return false;
    return PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button)) != FALSE;
}

// Counts the presses posted, not the boxes closed: a box still showing at the next call is pressed
// and counted again.
int AnswerMessageBoxes()
{
    int pressed = 0;
    for (HWND window : TopLevelWindows()) {
        // A message box: a dialog with the box's text and its buttons.
        if (ClassOf(window) != L"#32770" || FindDescendant(window, kLoginCommand) != nullptr)
            continue;
        if (GetDlgItem(window, 0xFFFF) == nullptr)
            continue;
        // Yes wins where the box has it, else OK; a box with neither is left alone and not
        // counted.
        const int answer = GetDlgItem(window, IDYES) != nullptr ? IDYES : IDOK;
        HWND button = GetDlgItem(window, answer);
        if (button == nullptr)
            continue;
        PostMessageW(window, WM_COMMAND, MAKEWPARAM(answer, BN_CLICKED), reinterpret_cast<LPARAM>(button));
        ++pressed;
    }
    return pressed;
}

namespace {

// Where the window is on the screen, "left,top-right,bottom".
std::wstring PlaceOf(HWND window)
{
    // Zeroed, so a window that has gone reads "0,0-0,0".
    RECT rect = {};
    GetWindowRect(window, &rect);
    return std::to_wstring(rect.left) + L"," + std::to_wstring(rect.top) + L"-" + std::to_wstring(rect.right) + L"," +
           std::to_wstring(rect.bottom);
}

BOOL CALLBACK DescribeChild(HWND child, LPARAM context)
{
    // Children of all depths arrive here and get the same indent, so the text does not show which
    // holds which.
    auto* out = reinterpret_cast<std::wstring*>(context);
    *out += L"  " + ClassOf(child) + L" " + std::to_wstring(GetDlgCtrlID(child)) +
            (IsWindowVisible(child) ? L" shown" : L" hidden") + L" \"" + TextOf(child) + L"\" at " + PlaceOf(child) +
            L"\n";
    return TRUE;
}

}  // namespace

HWND FindFramePane(HWND conference, int index)
{
    FrameSearch search = {conference, {}};
    if (conference == nullptr)
        return nullptr;
    EnumChildWindows(conference, &CollectFrame, reinterpret_cast<LPARAM>(&search));
    // Both frames must exist, even when only one is wanted, because the index relies on their
    // order. A hidden frame gives null.
    if (search.frames.size() != 2 || index < 0 || index > 1 || !IsWindowVisible(search.frames[index]))
        return nullptr;
    // The pane inside the frame holds the picture.
    HWND pane = GetWindow(search.frames[index], GW_CHILD);
    // A frame without a child window stands in for its own pane.
    return pane != nullptr ? pane : search.frames[index];
}

bool SayInChat(HWND conference, const std::wstring& line)
{
    HWND input = conference != nullptr ? FindDescendant(conference, IDC_CHAT_INPUT) : nullptr;
    if (input == nullptr || !IsWindowVisible(input))
        return false;
    // The text has to be in the box before Enter is released. True means it was typed; whether it
    // was said shows in ChatText.
    testsupport::TypeText(input, line);
    testsupport::ReleaseEnter(input);
    return true;
}

bool ClickIntoChat(HWND conference)
{
    return ClickWithPointer(conference != nullptr ? FindDescendant(conference, IDC_CHAT_INPUT) : nullptr);
}

std::wstring ChatText(HWND conference)
{
    // Unlike SayInChat this does not ask for visibility: a hidden box is read too, and a missing
    // one gives empty text.
    HWND box = conference != nullptr ? FindDescendant(conference, IDC_CHAT_BOX) : nullptr;
    return box != nullptr ? testsupport::WindowText(box) : std::wstring();
}

namespace {

// The drawing window over the pane: the child ("Draw") of the overlay that
// lies exactly over it. The overlay is a window of its own that follows its
// pane when the conference window moves or lays out its frames; until it
// has, there is none.
HWND DrawingWindowOver(HWND pane)
{
    RECT paneRect;
    if (!ScreenRect(pane, paneRect))
        return nullptr;
    for (HWND window : TopLevelWindows()) {
        // Only the overlay's first child is looked at. All four edges must match, so an overlay
        // still one pixel behind its pane does not count yet.
        HWND draw = GetWindow(window, GW_CHILD);
        RECT rect;
        if (draw != nullptr && TextOf(draw) == L"Draw" && ScreenRect(window, rect) && EqualRect(&rect, &paneRect))
            return draw;
    }
    return nullptr;
}

}  // namespace

bool ChooseDrawingTool(HWND conference, UINT command)
{
    // A zero high word and a zero lParam are what a menu choice sends, where a button would pass
    // its handle.
    return conference != nullptr && PostMessageW(conference, WM_COMMAND, MAKEWPARAM(command, 0), 0) != FALSE;
}

bool DrawStroke(HWND conference, int index, int fromX, int toX, int y)
{
    // The user draws once the drawing window shows over the picture: after
    // the window was moved its overlay follows a moment later.
    HWND pane = nullptr;
    HWND draw = nullptr;
    // Pane and drawing window are both looked up again at every poll, so the rectangle taken below
    // belongs to the pane that matched.
    WaitFor([&] { return (draw = DrawingWindowOver(pane = FindFramePane(conference, index))) != nullptr; }, 15000, 50);
    RECT rect = {};
    if (draw == nullptr || !ScreenRect(pane, rect))
        return false;
    auto at = [&rect](int x, int y) {
        // Multiplied before dividing, as 200 / 1000 alone would be 0. With a pane from 100 to 740,
        // x = 200 gives 100 + 640 * 200 / 1000 = 228.
        return POINT{rect.left + (rect.right - rect.left) * x / 1000, rect.top + (rect.bottom - rect.top) * y / 1000};
    };
    // The display's own pointer, pressed, moved and released there: the
    // input goes where the display sends it, as a user's mouse does.
    return testsupport::DragPointer(at(fromX, y), at(toX, y), 16);
}

RECT ChatBoxRect(HWND conference)
{
    RECT rect = {};
    HWND box = conference != nullptr ? FindDescendant(conference, IDC_CHAT_BOX) : nullptr;
    // ScreenRect can fail after filling in a rectangle without area, so it is cleared for callers
    // that test IsRectEmpty.
    if (box == nullptr || !IsWindowVisible(box) || !ScreenRect(box, rect))
        SetRectEmpty(&rect);
    return rect;
}

bool ScreenRect(HWND window, RECT& rect)
{
    // A window without width or height counts as having no rectangle. For a null window rect is
    // not written at all, so it must not be read after false.
    return window != nullptr && GetWindowRect(window, &rect) != FALSE && rect.right > rect.left &&
           rect.bottom > rect.top;
}

RECT OnDisplay(RECT rect)
{
    const POINT origin = testsupport::DisplayOrigin();
    // With the origin at 0,504 a rectangle 0,0-640,500 becomes 0,504-640,1004. The argument is a
    // copy, so the caller's own stays in screen coordinates.
    OffsetRect(&rect, origin.x, origin.y);
    return rect;
}

bool DisplayRect(HWND window, RECT& rect)
{
    if (!ScreenRect(window, rect))
        return false;
    rect = OnDisplay(rect);
    return true;
}

std::wstring DescribeWindows()
{
    std::wstring text;
    for (HWND window : TopLevelWindows()) {
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        wchar_t styles[64] = {};
        swprintf(styles, 64, L" style %08lX/%08lX", static_cast<unsigned long>(GetWindowLongW(window, GWL_STYLE)),
                 static_cast<unsigned long>(GetWindowLongW(window, GWL_EXSTYLE)));
        text += L"process " + std::to_wstring(process) + L" " + ClassOf(window) + L" \"" + TextOf(window) + L"\" at " +
                PlaceOf(window) + styles + L"\n";
        // The children are appended to the same text, so they follow directly under their window's
        // line.
        EnumChildWindows(window, &DescribeChild, reinterpret_cast<LPARAM>(&text));
    }
    return text;
}

}  // namespace meeting_hand
