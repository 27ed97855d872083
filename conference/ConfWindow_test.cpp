// The conference window on the display in UI types 0, 1 and 2, logged out,
// logged in and in a meeting: which buttons exist and show, where the frames,
// the chat and the user list sit, and what the screen shows of the buttons;
// the hand over the buttons; the user list back after a picture in full
// screen and after its own close button; the remote frame cleared when the
// connection is lost; a missing button image stops the
// start with its text; the zoom slider's first paint sends no zoom; what the
// screen shows of the window and its user list after the device check, of
// the own picture after Rotate, of the chat after the window grew and of UI
// type 2's tool bar.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "classlib/window/Gdi.h"
#include "classlib/window/MessageBox.h"
#include "conference/ConfLayout.h"
#include "conference/DlgChat.h"
#include "conference/ConfCommands.h"
#include "conference/DlgConfceEx.h"
#include "conference/DlgMenuBar.h"
#include "conference/DlgUserList.h"
#include "conference/MngrConfUserList.h"
#include "conference/MngrLoggedInUserList.h"
#include "foundation/AppGlobals.h"
#include "foundation/ConfigStore.h"
#include "foundation/DrawingState.h"
#include "foundation/LoadResString.h"
#include "foundation/library/controlslib/BtnSkin.h"
#include "brivant/BrivantApp.h"
#include "conference/WindowTestSupport.h"
#include "resources/resource.h"
#include "view/DlgDrawBack.h"
#include "view/DlgSnapshot.h"
#include "view/DlgVideo.h"
#include "view/DlgVideoFrame.h"
#include "view/VideoTurn.h"
#include "testsupport/MessagePump.h"
#include "testsupport/PointerHand.h"
#include "testsupport/SkinTestSupport.h"

#include <gdiplus.h>

using namespace brivant_test;
using namespace conflayout;

namespace {

using testsupport::PumpFor;
using testsupport::PumpUntil;

// The login dialog that UI type 1 opens at the start is cancelled; counted.
int g_loginDialogs = 0;
BOOL CALLBACK CancelLoginDialog(HWND window, LPARAM)
{
    if (IsWindowVisible(window) && GetDlgItem(window, IDC_LOGIN_AUTO) != nullptr &&
        GetPropW(window, L"cancelled") == nullptr) {
        SetPropW(window, L"cancelled", reinterpret_cast<HANDLE>(1));
        ++g_loginDialogs;
        PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
    }
    return TRUE;
}
void CALLBACK WatchLoginDialog(HWND, UINT, UINT_PTR, DWORD)
{
    EnumThreadWindows(GetCurrentThreadId(), &CancelLoginDialog, 0);
}

// Zoom messages posted to frame 0, seen as the window's thread takes them.
std::vector<int> g_zooms;
HWND g_zoomTarget = nullptr;
LRESULT CALLBACK WatchZoom(int code, WPARAM wParam, LPARAM lParam)
{
    const MSG* msg = reinterpret_cast<const MSG*>(lParam);
    if (code == HC_ACTION && wParam == PM_REMOVE && msg->message == WM_SET_ZOOM &&
        (g_zoomTarget == nullptr || msg->hwnd == g_zoomTarget))
        g_zooms.push_back(static_cast<int>(msg->wParam));
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// The participant record of the peer: 17 fields.
const wchar_t kPeer[] = L"grp(bob)";
const wchar_t kPeerRecord[] =
    L"grp(bob)\x0001M\x0001" L"bob\x0001N\x0001N\x0001N\x0001N\x0001N\x0001\x0001" L"127.0.0.1\x0001Student\x0001"
    L"127.0.0.1\x0001" L"9000\x0001\x0001\x0001\x0001\x0002";
const wchar_t kPeerLoggedIn[] = L"grp(bob)\x0001" L"bob\x0001N\x0001N\x0001N\x0001N\x0001" L"0\x0001\x0001\x0001\x0002";

class ConfWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
        InitCommonControlsEx(&controls);
        m_userId = g_strConfUserId;
        SetCursorPos(0, 0);
        g_loginDialogs = 0;
        m_loginWatch = SetTimer(nullptr, 0, 50, &WatchLoginDialog);
    }
    void TearDown() override
    {
        Close();
        KillTimer(nullptr, m_loginWatch);
        g_strConfUserId = m_userId;
        g_nLoginState = g_nPrevLoginState = LoginState::LoggedOut;
        g_mngrConfUserList.Clear();
        g_mngrLoggedInUserList.Clear();
    }

    bool Open(int uiType)
    {
        g_nUiType = static_cast<UiType>(uiType);
        g_strSkinFolder = uiType == 1 ? L"\\skins1" : L"\\skins";
        g_nLoginState = g_nPrevLoginState = LoginState::LoggedOut;
        m_window = new CDlgConfceEx(nullptr);
        g_pConfceDlg = m_window;
        if (!m_window->CreateWindowFor(nullptr)) {
            delete m_window;
            m_window = nullptr;
            g_pConfceDlg = nullptr;
            return false;
        }
        // UI type 1 opens the login dialog at once.
        if (uiType == 1)
            testsupport::PumpUntil([] { return g_loginDialogs > 0; }, 10000);
        PumpFor(300);
        return true;
    }
    void Close()
    {
        if (m_window == nullptr)
            return;
        g_nLoginState = LoginState::LoggedOut;
        m_window->DestroyWindow();
        delete m_window;
        m_window = nullptr;
        g_pConfceDlg = nullptr;
        PumpFor(50);
    }
    // From the state before: 1 logs in, 2 starts a meeting with the peer.
    void EnterState(int state)
    {
        if (state == 1) {
            g_nPrevLoginState = LoginState::LoggedOut;
            g_nLoginState = LoginState::LoggedIn;
            m_window->LoginView().OnLoginStateChanged();
        }
        if (state == 2) {
            g_mngrLoggedInUserList.ParseRecordReplacing(kPeerLoggedIn, static_cast<int>(wcslen(kPeerLoggedIn)));
            g_mngrConfUserList.ParseRecord(kPeerRecord, static_cast<int>(wcslen(kPeerRecord)));
            g_nPrevLoginState = LoginState::LoggedIn;
            g_nLoginState = LoginState::InConference;
            m_window->LoginView().OnLoginStateChanged();
            m_window->Meeting().AttachRemoteUser(kPeer);
            m_window->ArrangeLayout(0, 1);
        }
        PumpFor(300);
    }

    // The window restored at the top left with the size: on a display
    // without a window manager a maximized window keeps its first size there.
    void RestoreTo(int width, int height)
    {
        ShowWindow(m_window->m_hWnd, SW_RESTORE);
        SetWindowPos(m_window->m_hWnd, nullptr, 0, 0, width, height, SWP_NOZORDER);
        PumpFor(500);
    }

    // The child's rectangle in the window's client coordinates.
    Rect ClientRectOf(HWND child) const
    {
        RECT r;
        GetWindowRect(child, &r);
        MapWindowPoints(nullptr, m_window->m_hWnd, reinterpret_cast<POINT*>(&r), 2);
        return Rect{r.left, r.top, r.right, r.bottom};
    }
    LayoutInput Input() const
    {
        LayoutInput in;
        in.uiType = static_cast<int>(g_nUiType);
        in.loginState = static_cast<int>(g_nLoginState);
        RECT client;
        GetClientRect(m_window->m_hWnd, &client);
        in.client = Size{client.right, client.bottom};
        in.toolBarTop = g_nUiType == UiType::Custom ? 42 : 33;
        in.userListShown = false;
        return in;
    }

    RecordingStarter m_modules;
    BoxRecorder m_boxes;
    CDlgConfceEx* m_window = nullptr;

private:
    brivant_test::KeptWindowSettings m_kept;
    CStringW m_userId;
    UINT_PTR m_loginWatch = 0;
};

// A pixel of the button's own image at (x, y) of its normal state.
COLORREF ImagePixel(const std::wstring& file, int x, int y)
{
    CBitmap bitmap;
    bitmap.Attach(LoadImageW(nullptr, file.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
    if (bitmap.m_hObject == nullptr)
        return CLR_INVALID;
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    COLORREF colour = GetPixel(dc, x, y);
    SelectObject(dc, old);
    DeleteDC(dc);
    bitmap.DeleteObject();
    return colour;
}

bool Near(COLORREF a, COLORREF b)
{
    return abs(GetRValue(a) - GetRValue(b)) < 8 && abs(GetGValue(a) - GetGValue(b)) < 8 &&
           abs(GetBValue(a) - GetBValue(b)) < 8;
}

struct StateCase {
    int uiType;
    int state;
};

class ConfWindowStates : public ConfWindowTest, public ::testing::WithParamInterface<int>
{
protected:
    void Check(const StateCase c);
};

// One window per UI type goes through the states logged out, logged in and
// in a meeting (a shown window takes seconds to destroy under Wine).
TEST_P(ConfWindowStates, ButtonsFramesAndPanelsAsTheLayoutSays)
{
    const int uiType = GetParam();
    ASSERT_TRUE(Open(uiType));
    for (int state = 0; state <= 2; ++state) {
        SCOPED_TRACE("state " + std::to_string(state));
        if (state > 0)
            EnterState(state);
        Check(StateCase{uiType, state});
    }
}

void ConfWindowStates::Check(const StateCase c)
{
    HWND window = m_window->m_hWnd;
    ASSERT_TRUE(IsWindowVisible(window));

    // Buttons: exactly those of the UI type.
    for (int i = 0; i < kToolButtonCount; ++i)
        EXPECT_EQ(ToolButtonExists(c.uiType, i, true), m_window->ToolButtons().GetButton(i) != nullptr) << "button " << i;
    auto visible = [&](int i) { return m_window->ToolButtons().GetButton(i) != nullptr && IsWindowVisible(*m_window->ToolButtons().GetButton(i)); };
    if (c.uiType != 1) {
        EXPECT_TRUE(visible(10)) << "login button";
        EXPECT_EQ(c.state == 2, visible(8)) << "window recording shows only in a meeting";
        EXPECT_EQ(c.state == 2, visible(4)) << "the second capture shows only in a meeting";
    } else {
        EXPECT_TRUE(visible(14) && visible(15) && visible(16));
        EXPECT_EQ(c.state != 2, visible(12)) << "the device check hides in a meeting";
    }

    // Frames where the layout puts them.
    const Children want = PlaceChildren(Input());
    CDlgVideoFrame* own = m_window->GetVideoFrame(0);
    CDlgVideoFrame* remote = m_window->GetVideoFrame(1);
    ASSERT_TRUE(own != nullptr && remote != nullptr);
    EXPECT_TRUE(IsWindowVisible(*own));
    EXPECT_EQ(want.frame[0], ClientRectOf(*own));
    EXPECT_EQ(c.state == 2, IsWindowVisible(*remote) != FALSE);
    if (c.state == 2) {
        EXPECT_EQ(want.frame[1], ClientRectOf(*remote));
        EXPECT_TRUE(remote->IsInUse());
        EXPECT_EQ(0, m_window->Meeting().FindFrameByUserId(L"GRP(BOB)") - 1) << "frame 1 shows the peer, any case";
    }

    // Chat in a meeting (not in UI type 1); user list once logged in (and
    // from the start in UI types 1 and 2).
    const bool chat = c.state == 2 && c.uiType != 1;
    EXPECT_EQ(chat, m_window->LoginView().GetChat() != nullptr && IsWindowVisible(*m_window->LoginView().GetChat()));
    if (chat) {
        EXPECT_EQ(want.chat, ClientRectOf(*m_window->LoginView().GetChat()));
    }
    const bool list = c.state >= 1 || c.uiType != 0;
    EXPECT_EQ(list, m_window->UserListPlace().GetUserList() != nullptr);
    if (c.uiType == 1 && c.state == 1) {
        const CaptionPlacement place = PlaceCaptionButtons(Input(), 0, 0, 0);
        EXPECT_EQ(place.userList, ClientRectOf(*m_window->UserListPlace().GetUserList()));
    }
    if (c.uiType == 0 && list) {
        // The list's own caption buttons lie side by side.
        const CDlgUserList& userList = *m_window->UserListPlace().GetUserList();
        for (int i = CDlgUserList::Minimise; i < CDlgUserList::Close; ++i) {
            RECT left = {}, right = {}, both = {};
            GetWindowRect(*userList.GetButton(i), &left);
            GetWindowRect(*userList.GetButton(i + 1), &right);
            EXPECT_FALSE(IntersectRect(&both, &left, &right)) << "caption buttons " << i << " and " << i + 1;
        }
    }

    // UI type 1 offers the login at the start; the others wait for the button.
    EXPECT_EQ(c.uiType == 1 ? 1 : 0, g_loginDialogs);

    // The window shows the buttons' own pictures: a pixel inside the quit
    // button's normal image, read back from the button's window.
    CBtnSkin* quit = m_window->ToolButtons().GetButton(16);
    ASSERT_NE(nullptr, quit);
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    PumpFor(100);
    const int x = quit->GetWidth() / 2, y = 2;
    std::wstring file = testsupport::TestFolder() + std::wstring(g_strSkinFolder) + L"\\buttons\\quit.bmp";
    COLORREF expected = ImagePixel(file, x, y);
    ASSERT_NE(CLR_INVALID, expected) << "the skin set beside the tests";
    const skintest::CCapture shown(*quit);
    EXPECT_TRUE(Near(expected, shown.At(x, y))) << std::hex << expected << " vs " << shown.At(x, y);
}

INSTANTIATE_TEST_SUITE_P(UiTypes, ConfWindowStates, ::testing::Values(0, 1, 2),
                         [](const ::testing::TestParamInfo<int>& info) { return "Type" + std::to_string(info.param); });

// The pointer over a button shows the hand, the program's cursor 129: over the
// window's tool buttons and the user list's. The pointer is put there by the
// system (SetCursorPos), which hit-tests it and asks the window under it for
// its cursor as a move of the mouse does.
TEST_F(ConfWindowTest, ThePointerOverAButtonShowsTheHand)
{
    ASSERT_TRUE(Open(0));
    EnterState(1);
    ASSERT_NE(nullptr, m_window->UserListPlace().GetUserList());
    CBtnSkin* buttons[] = {m_window->ToolButtons().GetButton(0), m_window->ToolButtons().GetButton(5),
                           m_window->UserListPlace().GetUserList()->GetButton(CDlgUserList::SearchButton)};
    for (CBtnSkin* button : buttons) {
        ASSERT_NE(nullptr, button);
        const HCURSOR hand = button->GetCursorHandle();
        EXPECT_NE(nullptr, hand) << "the button has a cursor of its own";
        // The user's window is in front, as it is when the user points at
        // it: Wine's GetCursor reads the foreground input's cursor.
        SetForegroundWindow(GetAncestor(*button, GA_ROOT));
        const POINT middle = testsupport::MiddleOf(*button);
        // The windows shown a moment ago may still be settling.
        PumpUntil([&] { return WindowFromPoint(middle) == button->m_hWnd; }, 5000);
        const HWND cover = WindowFromPoint(middle);
        ASSERT_EQ(button->m_hWnd, cover) << "button " << GetDlgCtrlID(*button) << " is covered by window "
                                         << GetDlgCtrlID(cover) << " of " << GetAncestor(cover, GA_ROOT);
        SetCursorPos(middle.x, middle.y);
        EXPECT_TRUE(PumpUntil([&] { return GetCursor() == hand; }, 5000)) << GetDlgCtrlID(*button);
        // Off the button, the hand goes.
        SetCursorPos(0, 0);
        EXPECT_TRUE(PumpUntil([&] { return GetCursor() != hand; }, 5000)) << GetDlgCtrlID(*button);
    }
}

// A picture in full screen hides the conference window and the user list;
// back from it, both show again, in every UI type (in UI type 1 the list
// holds the button that leaves a meeting). In UI type 0 the list's close
// button hides it, and the window's command brings it back.
TEST_F(ConfWindowTest, TheUserListComesBackAfterFullScreenAndAfterItsClose)
{
    for (int uiType : {0, 1}) {
        SCOPED_TRACE("UI type " + std::to_string(uiType));
        ASSERT_TRUE(Open(uiType));
        EnterState(1);
        EnterState(2);
        CDlgUserList* list = m_window->UserListPlace().GetUserList();
        ASSERT_NE(nullptr, list);
        ASSERT_TRUE(IsWindowVisible(*list));
        CDlgVideoFrame* own = m_window->GetVideoFrame(0);
        own->ToggleFullScreen();
        PumpFor(300);
        EXPECT_TRUE(own->GetPane()->IsFullScreen());
        EXPECT_FALSE(IsWindowVisible(*list)) << "hidden behind the full screen";
        own->ToggleFullScreen();
        PumpFor(300);
        EXPECT_TRUE(IsWindowVisible(*m_window));
        EXPECT_TRUE(IsWindowVisible(*list)) << "back with the window";
        if (uiType == 1) {
            CBtnSkin* exit = list->GetButton(CDlgUserList::ExitConference);
            ASSERT_NE(nullptr, exit);
            EXPECT_TRUE(IsWindowVisible(*exit)) << "the meeting can be left";
        } else {
            list->SendMessage(WM_COMMAND, MAKEWPARAM(CDlgUserList::FirstButtonId + CDlgUserList::Close, BN_CLICKED), 0);
            PumpFor(100);
            EXPECT_FALSE(IsWindowVisible(*list)) << "closed";
            HMENU menu = CConfCommands(*m_window).BuildLocalMenu();
            EXPECT_FALSE(GetMenuState(menu, ID_LOCAL_USER_LIST, MF_BYCOMMAND) & MF_GRAYED);
            DestroyMenu(menu);
            EXPECT_TRUE(CConfCommands(*m_window).OnMenuCommand(ID_LOCAL_USER_LIST));
            PumpFor(100);
            EXPECT_TRUE(IsWindowVisible(*list)) << "shown again by the window's command";
        }
        Close();
    }
}

// What the remote frame shows while the box of a lost connection is open.
COLORREF g_remoteWhileBoxed = CLR_INVALID;
int LookAtTheRemoteFrame(HWND, const wchar_t* text, const wchar_t*, UINT)
{
    if (text != std::wstring(LoadResString(IDS_SERVER_CONNECTION_LOST)))
        return IDOK;
    // A box lets the window's messages run while the user reads it.
    PumpFor(300);
    CDlgVideo* pane = g_pConfceDlg->GetVideoFrame(1)->GetPane();
    const skintest::CCapture shown(*pane);
    g_remoteWhileBoxed = shown.At(shown.Width() / 2, shown.Height() / 2);
    return IDOK;
}

// A lost connection ends the meeting: the remote frame lets its user go and
// shows neither the last picture nor the name, already while the box says so.
TEST_F(ConfWindowTest, TheRemoteFrameIsClearedWhenTheConnectionIsLost)
{
    ASSERT_TRUE(Open(0));
    EnterState(1);
    EnterState(2);
    CDlgVideo* pane = m_window->GetVideoFrame(1)->GetPane();
    ASSERT_TRUE(pane->IsInUse());
    // A red picture from the peer.
    BITMAPINFOHEADER header = {sizeof(BITMAPINFOHEADER), 160, 120, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    const std::vector<BYTE> red = [] {
        std::vector<BYTE> bits(160 * 120 * 3);
        for (size_t i = 2; i < bits.size(); i += 3)
            bits[i] = 255;
        return bits;
    }();
    for (int i = 0; i < 5; ++i) {
        pane->DrawFrame(&header, red.data());
        PumpFor(50);
    }
    {
        const skintest::CCapture before(*pane);
        ASSERT_TRUE(Near(RGB(255, 0, 0), before.At(before.Width() / 2, before.Height() / 2))) << "the peer's picture";
    }
    g_remoteWhileBoxed = CLR_INVALID;
    MessageBoxHandler previous = SetMessageBoxHandler(&LookAtTheRemoteFrame);
    m_window->SendMessage(WM_SERVER_CONNECTION_LOST);
    SetMessageBoxHandler(previous);
    ASSERT_NE(CLR_INVALID, g_remoteWhileBoxed) << "the box showed";
    EXPECT_FALSE(Near(RGB(255, 0, 0), g_remoteWhileBoxed)) << "the last picture stays: " << std::hex << g_remoteWhileBoxed;
    EXPECT_FALSE(pane->IsInUse());
    EXPECT_EQ(LoginState::LoggedOut, g_nLoginState);
    EXPECT_FALSE(IsWindowVisible(*m_window->GetVideoFrame(1))) << "the logged-out view has no remote frame";
}

TEST_F(ConfWindowTest, TheVideoThreadLooksForTheSendersFrameUnderThePaneLock)
{
    ASSERT_TRUE(Open(0));
    EnterState(1);
    EnterState(2);
    // The UI thread gives a pane its user under the pane lock; a remote
    // picture that comes meanwhile looks for its frame only once the user
    // is written, and then finds it.
    std::atomic<int> found(-2);
    std::thread look;
    {
        CDlgVideo::CPaneLock writing(*m_window->GetVideoFrame(1)->GetPane());
        look = std::thread([&] { found = m_window->Meeting().FindFrameByUserId(kPeer); });
        Sleep(300);
        EXPECT_EQ(-2, found.load()) << "the look did not wait for the pane's writer";
    }
    look.join();
    EXPECT_EQ(1, found.load());
}

// A picture of 640 x 480, larger than the smallest size that zooms, as the
// camera or the peer sends it.
void FeedPictures(CDlgVideo* pane)
{
    BITMAPINFOHEADER header = {sizeof(BITMAPINFOHEADER), 640, 480, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    const std::vector<BYTE> bits(640 * 480 * 3, 0x80);
    for (int i = 0; i < 5; ++i) {
        pane->DrawFrame(&header, bits.data());
        PumpFor(50);
    }
}

// One picture under the user's hand: the wheel over it zooms it in and out,
// and with it zoomed a drag with the left button moves it, which the own
// camera's mouse hook follows. The other picture keeps its zoom.
void WheelAndDrag(CDlgVideoFrame* frame, CDlgVideoFrame* other)
{
    const int otherZoom = other->GetZoom();
    const POINT middle = testsupport::MiddleOf(*frame);
    const int start = frame->GetZoom();
    ASSERT_TRUE(testsupport::TurnWheel(middle, 1)) << testsupport::PointerTrouble();
    const int zoomedIn = frame->GetZoom();
    EXPECT_GT(zoomedIn, start) << "the wheel turned away zooms in";
    ASSERT_TRUE(testsupport::TurnWheel(middle, 1)) << testsupport::PointerTrouble();
    EXPECT_GT(frame->GetZoom(), zoomedIn);
    EXPECT_EQ(otherZoom, other->GetZoom()) << "the other picture keeps its zoom";

    // Zoomed from the top left, the picture moves left and up to show more.
    RECT before = {};
    GetWindowRect(*frame->GetPane(), &before);
    ASSERT_TRUE(testsupport::DragPointer(middle, POINT{middle.x - 40, middle.y - 30})) << testsupport::PointerTrouble();
    RECT after = {};
    GetWindowRect(*frame->GetPane(), &after);
    const POINT pan = frame->GetPanOffset();
    EXPECT_TRUE(pan.x < 0 && pan.y < 0) << "the drag moved the picture: " << pan.x << "," << pan.y;
    EXPECT_EQ(before.left + pan.x, after.left);

    ASSERT_TRUE(testsupport::TurnWheel(middle, -1)) << testsupport::PointerTrouble();
    EXPECT_EQ(zoomedIn, frame->GetZoom()) << "the wheel turned back zooms out";
    EXPECT_EQ(otherZoom, other->GetZoom()) << "the other picture keeps its zoom";
}

// The pictures under the user's hand in UI type 2, where they zoom: the own
// camera's logged in, the remote one in a meeting.
TEST_F(ConfWindowTest, TheWheelZoomsThePictureUnderThePointerAndADragMovesIt)
{
    ASSERT_TRUE(Open(2));
    EnterState(1);
    CDlgVideoFrame* own = m_window->GetVideoFrame(0);
    CDlgVideoFrame* remote = m_window->GetVideoFrame(1);
    ASSERT_TRUE(own->GetPane()->IsInUse());
    FeedPictures(own->GetPane());
    {
        SCOPED_TRACE("the own camera");
        WheelAndDrag(own, remote);
    }
    EnterState(2);
    ASSERT_TRUE(remote->GetPane()->IsInUse());
    FeedPictures(remote->GetPane());
    {
        SCOPED_TRACE("the remote picture");
        WheelAndDrag(remote, own);
    }
}

TEST_F(ConfWindowTest, MissingButtonImageStopsTheStartWithItsText)
{
    HWND main = CreateWindowExW(0, L"STATIC", L"main", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    HWND previous = g_hMainDlgWnd;
    g_hMainDlgWnd = main;
    g_nUiType = UiType::Standard;
    g_strSkinFolder = L"\\no-skins";
    CDlgConfceEx* window = new CDlgConfceEx(nullptr);
    g_pConfceDlg = window;
    EXPECT_FALSE(window->CreateWindowFor(nullptr));
    delete window;
    g_pConfceDlg = nullptr;
    g_hMainDlgWnd = previous;
    ASSERT_EQ(1u, m_boxes.texts.size());
    EXPECT_EQ(std::wstring(LoadResString(IDS_SKIN_LOAD_FAILED)), m_boxes.texts[0]);
    MSG msg;
    EXPECT_TRUE(PeekMessageW(&msg, main, WM_CLOSE, WM_CLOSE, PM_REMOVE)) << "the main dialog is told to close";
    DestroyWindow(main);
}

TEST_F(ConfWindowTest, ZoomSliderStartsAtTheMinimumAndItsFirstPaintSendsNoZoom)
{
    g_zooms.clear();
    g_zoomTarget = nullptr;
    HHOOK hook = SetWindowsHookExW(WH_GETMESSAGE, &WatchZoom, nullptr, GetCurrentThreadId());
    ASSERT_TRUE(Open(2));
    HWND slider = m_window->ToolButtons().GetToolBar()->GetSlider();
    EXPECT_TRUE(IsWindowVisible(slider));
    EXPECT_EQ(g_nZoomMin, SendMessageW(slider, TBM_GETPOS, 0, 0));
    EXPECT_EQ(g_nZoomMin, m_window->ToolButtons().GetZoomPosValue());
    PumpFor(300);
    EXPECT_TRUE(g_zooms.empty()) << "first zoom sent: " << (g_zooms.empty() ? 0 : g_zooms[0]);

    // A move reports itself at the next paint.
    g_zoomTarget = *m_window->GetVideoFrame(0);
    SendMessageW(slider, TBM_SETPOS, TRUE, 300);
    RedrawWindow(slider, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    PumpFor(200);
    UnhookWindowsHookEx(hook);
    // The move is sent; the frame may then put the slider back to the zoom
    // it can show, which the slider reports in turn.
    ASSERT_FALSE(g_zooms.empty());
    EXPECT_EQ(300, g_zooms[0]);
}

// --- By the user's hand: real pointer and keys on the display ---------------

// The header of a 24-bit bottom-up frame of the camera's size.
BITMAPINFOHEADER CameraFrameHeader(int width, int height)
{
    BITMAPINFOHEADER header = {};
    header.biSize = sizeof(header);
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biSizeImage = static_cast<DWORD>(((width * 3 + 3) & ~3) * height);
    return header;
}

// Frames of the camera's size, as the video library delivers them.
void DeliverCameraFrames(CDlgVideo* pane, int width, int height, int count)
{
    const BITMAPINFOHEADER header = CameraFrameHeader(width, height);
    std::vector<BYTE> bits(header.biSizeImage + 4, 0x80);
    for (int i = 0; i < count; ++i) {
        pane->DrawFrame(&header, bits.data());
        PumpFor(20);
    }
}

bool Inside(const RECT& inner, const RECT& outer)
{
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

std::string Show(const RECT& r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + "-" + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

TEST_F(ConfWindowTest, WheelOverThePictureZoomsInUiType1AndTheOverlayStaysInsideTheFrame)
{
    ASSERT_TRUE(Open(1));
    EnterState(1);
    CDlgVideoFrame* frame = m_window->GetVideoFrame(0);
    ASSERT_NE(nullptr, frame);
    DeliverCameraFrames(frame->GetPane(), 640, 480, 5);
    ASSERT_EQ(100, frame->GetZoom()) << "UI type 1 starts fitted";

    // The user points at the picture, clicks it and turns the wheel forward.
    const POINT middle = testsupport::MiddleOf(*frame);
    testsupport::ClickAt(middle.x, middle.y);
    PumpFor(200);
    testsupport::TurnWheel(middle.x, middle.y, 1);
    EXPECT_TRUE(testsupport::PumpUntil([&] { return frame->GetZoom() > 100; }, 3000))
        << "the wheel over the picture zooms it";

    // However far the picture is zoomed (a camera setting zooms to the
    // minimum), its overlay covers no more than the frame shows.
    for (int zoom : {g_nZoomMin, 270}) {
        frame->PostMessage(WM_SET_ZOOM, static_cast<WPARAM>(zoom));
        PumpFor(300);
        RECT overlay = {}, shown = {}, pane = {};
        frame->GetPane()->GetOverlay()->GetWindowRect(&overlay);
        frame->GetWindowRect(&shown);
        frame->GetPane()->GetWindowRect(&pane);
        EXPECT_GT(pane.right - pane.left, shown.right - shown.left) << "zoom " << zoom << " goes beyond the frame";
        EXPECT_TRUE(Inside(overlay, shown)) << "zoom " << zoom << ": overlay " << Show(overlay) << ", frame "
                                            << Show(shown);
    }
}

// The items of the pop-up menu that shows, read while it runs; then the
// user leaves it with Escape.
std::vector<std::wstring> g_menuItems;
bool g_menuSeen = false;
void CALLBACK WatchMenu(HWND, UINT, UINT_PTR, DWORD)
{
    HWND popup = FindWindowW(L"#32768", nullptr);
    if (popup == nullptr || !IsWindowVisible(popup) || g_menuSeen)
        return;
    g_menuSeen = true;
    HMENU menu = reinterpret_cast<HMENU>(SendMessageW(popup, MN_GETHMENU, 0, 0));
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        wchar_t text[128] = {};
        if (GetMenuStringW(menu, static_cast<UINT>(i), text, 128, MF_BYPOSITION) > 0)
            g_menuItems.push_back(text);
    }
    testsupport::StrikeKey(VK_ESCAPE);
}

TEST_F(ConfWindowTest, EnglishShapesMenuNamesEveryShapeInEnglish)
{
    ASSERT_TRUE(Open(2));
    g_menuItems.clear();
    g_menuSeen = false;
    SetForegroundWindow(m_window->m_hWnd);
    const UINT_PTR watch = SetTimer(nullptr, 0, 200, &WatchMenu);
    CBtnSkin* pen = m_window->ToolButtons().GetButton(5);
    ASSERT_NE(nullptr, pen);
    testsupport::ClickOn(*pen);
    testsupport::PumpUntil([] { return g_menuSeen; }, 10000);
    PumpFor(300);
    KillTimer(nullptr, watch);
    ASSERT_TRUE(g_menuSeen) << "the drawing-tool menu did not open";
    EXPECT_EQ(12u, g_menuItems.size());
    for (const std::wstring& item : g_menuItems)
        EXPECT_TRUE(std::all_of(item.begin(), item.end(), [](wchar_t c) { return c < 0x80; }))
            << "an item in another language, " << item.size() << " characters";
}


// The pixels of a button image's normal state (its first width x height).
std::vector<COLORREF> ImagePixels(const std::wstring& file, int width, int height)
{
    std::vector<COLORREF> pixels;
    CBitmap bitmap;
    bitmap.Attach(LoadImageW(nullptr, file.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
    if (bitmap.m_hObject == nullptr)
        return pixels;
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.push_back(GetPixel(dc, x, y));
    SelectObject(dc, old);
    DeleteDC(dc);
    bitmap.DeleteObject();
    return pixels;
}

// How many pixels of the button on the screen show the picture's pixel.
int MatchingPixels(const CScreenShot& shot, const RECT& button, const std::vector<COLORREF>& picture)
{
    const int width = button.right - button.left;
    int matching = 0;
    for (size_t i = 0; i < picture.size(); ++i)
        matching += Near(picture[i], shot.At(button.left + int(i) % width, button.top + int(i) / width)) ? 1 : 0;
    return matching;
}

// Where a test may keep pictures for a person to look at; empty: none.
std::wstring KeptOutputsFolder()
{
    wchar_t folder[MAX_PATH] = {};
    const DWORD length = GetEnvironmentVariableW(L"VISTELLE_KEEP_OUTPUTS", folder, MAX_PATH);
    return length > 0 && length < MAX_PATH ? std::wstring(folder) : std::wstring();
}

bool SaveScreenAsPng(const RECT& rect, const std::wstring& path)
{
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
    SelectObject(memory, old);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    ULONG_PTR token = 0;
    Gdiplus::GdiplusStartupInput input;
    bool saved = false;
    if (Gdiplus::GdiplusStartup(&token, &input, nullptr) == Gdiplus::Ok) {
        // The PNG encoder's class identifier.
        const CLSID png = {0x557cf406, 0x1a04, 0x11d3, {0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
        {
            Gdiplus::Bitmap picture(bitmap, nullptr);
            saved = picture.Save(path.c_str(), &png, nullptr) == Gdiplus::Ok;
        }
        Gdiplus::GdiplusShutdown(token);
    }
    bitmap.DeleteObject();
    return saved;
}

// The window of each UI type in a meeting, in Korean and in English: its
// user list, frames and buttons do not cover each other, and a picture of
// each is kept for a person to look at.
TEST_F(ConfWindowTest, EachUiTypeInEachLanguageShowsItsPartsApart)
{
    const std::wstring kept = KeptOutputsFolder();
    if (!kept.empty())
        CreateDirectoryW(kept.c_str(), nullptr);
    for (int uiType = 0; uiType <= 2; ++uiType) {
        for (LCID language : {LCID(1042), LCID(1033)}) {
            const std::string name = "conference-ui" + std::to_string(uiType) + (language == 1042 ? "-ko" : "-en");
            SCOPED_TRACE(name);
            SetThreadLocale(MAKELCID(language, SORT_DEFAULT));
            ASSERT_TRUE(Open(uiType));
            EnterState(2);
            CDlgUserList* list = m_window->UserListPlace().GetUserList();
            if (uiType == 1 && list != nullptr) {
                // The search box beside the search button, not over it.
                RECT box = {}, button = {}, both = {};
                GetWindowRect(list->GetSearchWindow(), &box);
                GetWindowRect(*list->GetButton(CDlgUserList::SearchButton), &button);
                EXPECT_FALSE(IntersectRect(&both, &box, &button))
                    << "search box " << Show(box) << ", search button " << Show(button);
            }
            if (CBtnSkin* listButton = m_window->ToolButtons().GetButton(11)) {
                // The button that shows the list keeps to its strip beside the pictures.
                RECT button = ScreenRectOf(*listButton), frameRect = {}, both = {};
                for (int i = 0; i < 2; ++i) {
                    GetWindowRect(*m_window->GetVideoFrame(i), &frameRect);
                    EXPECT_FALSE(IsWindowVisible(*m_window->GetVideoFrame(i)) &&
                                 IntersectRect(&both, &button, &frameRect))
                        << "list button " << Show(button) << ", frame " << i << " " << Show(frameRect);
                }
            }
            if (list != nullptr && uiType != 0 && IsWindowVisible(*list)) {
                RECT listRect = {}, frameRect = {}, both = {};
                GetWindowRect(*list, &listRect);
                for (int i = 0; i < 2; ++i) {
                    GetWindowRect(*m_window->GetVideoFrame(i), &frameRect);
                    EXPECT_FALSE(IntersectRect(&both, &listRect, &frameRect)) << "frame " << i;
                }
            }
            // About the size a window manager gives a maximized window.
            RestoreTo(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN) * 3 / 4);
            RedrawWindow(m_window->m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
            PumpFor(300);
            RECT window = {};
            GetWindowRect(m_window->m_hWnd, &window);
            if (CBtnSkin* rotate = m_window->ToolButtons().GetButton(1)) {
                // The rotation button shows the picture of the window's
                // language, which differs from the other language's.
                const std::wstring own = testsupport::TestFolder() + std::wstring(g_strSkinFolder) +
                                         std::wstring(LoadResString(ToolButton(1).imageString));
                std::wstring other = own;
                if (language == 1042)
                    other.insert(other.size() - 4, L"_e");
                else
                    other.erase(other.size() - 6, 2);
                const RECT at = ScreenRectOf(*rotate);
                const CScreenShot shot(at);
                const int width = rotate->GetWidth(), height = rotate->GetHeight();
                const int ownMatch = MatchingPixels(shot, at, ImagePixels(own, width, height));
                const int otherMatch = MatchingPixels(shot, at, ImagePixels(other, width, height));
                EXPECT_GT(ownMatch, otherMatch + width)
                    << "the rotation button shows the other language's picture: " << ownMatch << " pixels of its own, "
                    << otherMatch << " of the other";
            }
            if (!kept.empty()) {
                EXPECT_TRUE(SaveScreenAsPng(window, kept + L"\\" + std::wstring(name.begin(), name.end()) + L".png"));
            }
            Close();
            TearDown();
            SetUp();
        }
    }
}

}  // namespace

namespace {

TEST_F(ConfWindowTest, UiType1InAMeetingShowsItsListAndButtonsWithoutThePointerOverThem)
{
    ASSERT_TRUE(Open(1));
    // The peer is logged in when the user logs in: the list shows him.
    g_mngrLoggedInUserList.ParseRecordReplacing(kPeerLoggedIn, static_cast<int>(wcslen(kPeerLoggedIn)));
    EnterState(1);
    EnterState(2);
    RestoreTo(900, 640);
    CDlgUserList* list = m_window->UserListPlace().GetUserList();
    ASSERT_NE(nullptr, list);
    CBtnSkin* exit = list->GetButton(CDlgUserList::ExitConference);
    ASSERT_NE(nullptr, exit);
    ASSERT_TRUE(IsWindowVisible(*exit));
    // The pointer passes over the buttons and leaves them.
    for (HWND button : {HWND(*exit), HWND(*list->GetButton(CDlgUserList::SearchButton))}) {
        const POINT at = testsupport::MiddleOf(button);
        testsupport::PointTo(at.x, at.y);
        PumpFor(200);
    }
    testsupport::PointTo(300, 300);
    PumpFor(500);

    const RECT listRect = ScreenRectOf(*list);
    const CScreenShot before(listRect);
    RedrawWindow(m_window->m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    PumpFor(300);
    const CScreenShot after(listRect);
    EXPECT_LT(before.Differs(after), 0.01) << "the list showed what a repaint changes";

    // The peer's row shows his name: pixels of the row that differ from the
    // list's empty part below it.
    HWND rows = GetDlgItem(*list, IDC_USERLIST_LIST);
    ASSERT_EQ(1, ListView_GetItemCount(rows));
    RECT row = {}, rowsRect = {};
    ASSERT_TRUE(ListView_GetItemRect(rows, 0, &row, LVIR_BOUNDS));
    MapWindowPoints(rows, nullptr, reinterpret_cast<POINT*>(&row), 2);
    GetWindowRect(rows, &rowsRect);
    ASSERT_LT(row.bottom + 4, rowsRect.bottom - 4) << "no empty part below the row";
    const COLORREF empty = after.At((rowsRect.left + rowsRect.right) / 2, rowsRect.bottom - 4);
    int written = 0;
    for (int y = std::max(row.top, listRect.top); y < std::min(row.bottom, listRect.bottom); ++y)
        for (int x = std::max(row.left, listRect.left); x < std::min(row.right, listRect.right); ++x)
            written += Near(after.At(x, y), empty) ? 0 : 1;
    EXPECT_GT(written, 20) << "the peer's row shows nothing";

    const RECT exitRect = ScreenRectOf(*exit);
    const std::wstring file = testsupport::TestFolder() + std::wstring(g_strSkinFolder) +
                             std::wstring(LoadResString(IDS_BUTTON_EXIT_CONFERENCE));
    const int x = exit->GetWidth() / 2, y = exit->GetHeight() / 2;
    const COLORREF expected = ImagePixel(file, x, y);
    EXPECT_TRUE(Near(expected, after.At(exitRect.left + x, exitRect.top + y)))
        << std::hex << expected << " vs " << after.At(exitRect.left + x, exitRect.top + y);
}

}  // namespace

namespace {

TEST_F(ConfWindowTest, UiType2ZoomSliderShowsAndTakesADragOfItsThumb)
{
    ASSERT_TRUE(Open(2));
    EnterState(1);
    RestoreTo(1100, 700);
    CDlgVideoFrame* frame = m_window->GetVideoFrame(0);
    ASSERT_NE(nullptr, frame);
    DeliverCameraFrames(frame->GetPane(), 640, 480, 5);
    HWND slider = m_window->ToolButtons().GetToolBar()->GetSlider();
    ASSERT_TRUE(IsWindowVisible(slider));
    const RECT sliderRect = ScreenRectOf(slider);
    const CScreenShot before(sliderRect);
    // Its channel shows as a light line across the slider, over the picture
    // beside it.
    RECT channel = {};
    SendMessageW(slider, TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(&channel));
    MapWindowPoints(slider, nullptr, reinterpret_cast<POINT*>(&channel), 2);
    int light = 0, columns = 0;
    for (int cx = channel.left + 2; cx < channel.right - 2; ++cx, ++columns) {
        for (int cy = channel.top; cy < channel.bottom; ++cy) {
            const COLORREF c = before.At(cx, cy);
            if (GetRValue(c) > 180 && GetGValue(c) > 180 && GetBValue(c) > 180) {
                ++light;
                break;
            }
        }
    }
    EXPECT_GT(light, columns * 8 / 10) << "the slider's channel shows in " << light << " of " << columns << " columns";
    const int zoomBefore = frame->GetZoom();
    const LRESULT posBefore = SendMessageW(slider, TBM_GETPOS, 0, 0);

    // The user drags the thumb to the right.
    RECT thumb = {};
    SendMessageW(slider, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
    MapWindowPoints(slider, nullptr, reinterpret_cast<POINT*>(&thumb), 2);
    const int y = (thumb.top + thumb.bottom) / 2;
    int x = (thumb.left + thumb.right) / 2;
    testsupport::PointTo(x, y);
    PumpFor(100);
    testsupport::PressLeft();
    PumpFor(100);
    for (int step = 0; step < 8; ++step) {
        x += 5;
        testsupport::PointTo(x, y);
        PumpFor(50);
    }
    testsupport::ReleaseLeft();
    PumpFor(500);
    const CScreenShot after(sliderRect);
    EXPECT_GT(SendMessageW(slider, TBM_GETPOS, 0, 0), posBefore) << "the thumb did not move";
    EXPECT_GT(frame->GetZoom(), zoomBefore) << "the picture did not zoom";
    EXPECT_GT(before.Differs(after), 0.02) << "the screen shows no thumb moved";
    printf("slider %s thumb %s pos %d->%d zoom %d->%d differs %.3f\n", Show(sliderRect).c_str(), Show(thumb).c_str(),
           int(posBefore), int(SendMessageW(slider, TBM_GETPOS, 0, 0)), zoomBefore, frame->GetZoom(),
           before.Differs(after));
    const std::wstring kept = KeptOutputsFolder();
    if (!kept.empty())
        SaveScreenAsPng(ScreenRectOf(m_window->m_hWnd), kept + L"\\slider-ui2.png");
}

}  // namespace

namespace {

// The drawing-tool menu, once it shows, moves down steps items (the first
// step lands on the first item) and chooses the item there.
int g_menuSteps = 0;
void CALLBACK ChooseMenuItem(HWND, UINT, UINT_PTR, DWORD)
{
    HWND popup = FindWindowW(L"#32768", nullptr);
    if (popup == nullptr || !IsWindowVisible(popup) || g_menuSteps < 0)
        return;
    for (int i = 0; i < g_menuSteps; ++i)
        testsupport::StrikeKey(VK_DOWN);
    testsupport::StrikeKey(VK_RETURN);
    g_menuSteps = -1;
}

bool NearPenColour(COLORREF c)
{
    return Near(c, RGB(0xED, 0x1C, 0x24));
}

TEST_F(ConfWindowTest, UiType2DrawsARectangleDraggedOverThePicture)
{
    ResetDrawingDefaults();
    ASSERT_TRUE(Open(2));
    RestoreTo(1100, 700);
    CDlgVideoFrame* frame = m_window->GetVideoFrame(0);
    ASSERT_NE(nullptr, frame);
    DeliverCameraFrames(frame->GetPane(), 640, 480, 5);
    PumpFor(300);

    // The drawing-tool button, then the menu's second item: the rectangle.
    SetForegroundWindow(m_window->m_hWnd);
    g_menuSteps = 2;
    const UINT_PTR watch = SetTimer(nullptr, 0, 200, &ChooseMenuItem);
    testsupport::ClickOn(*m_window->ToolButtons().GetButton(5));
    testsupport::PumpUntil([] { return g_menuSteps < 0; }, 10000);
    PumpFor(300);
    KillTimer(nullptr, watch);
    ASSERT_LT(g_menuSteps, 0) << "the drawing-tool menu did not open";
    ASSERT_EQ(DRAW_RECT, g_drawingState.drawType);

    // A drag across the middle of the picture.
    RECT pane = ScreenRectOf(*frame->GetPane());
    const int left = pane.left + (pane.right - pane.left) / 4, right = pane.right - (pane.right - pane.left) / 4;
    const int top = pane.top + (pane.bottom - pane.top) / 4, bottom = pane.bottom - (pane.bottom - pane.top) / 4;
    testsupport::PointTo(left, top);
    PumpFor(100);
    testsupport::PressLeft();
    PumpFor(100);
    for (int step = 1; step <= 10; ++step) {
        testsupport::PointTo(left + (right - left) * step / 10, top + (bottom - top) * step / 10);
        PumpFor(40);
    }
    testsupport::ReleaseLeft();
    PumpFor(300);
    DeliverCameraFrames(frame->GetPane(), 640, 480, 3);
    PumpFor(300);

    // The rectangle's top edge shows in the pen's colour across the picture.
    const RECT band = {left, top - 3, right, top + 4};
    const CScreenShot shot(band);
    int columns = 0;
    for (int x = left + 10; x < right - 10; ++x) {
        for (int y = band.top; y < band.bottom; ++y) {
            if (NearPenColour(shot.At(x, y))) {
                ++columns;
                break;
            }
        }
    }
    EXPECT_GT(columns, (right - left - 20) * 8 / 10) << "of " << right - left - 20 << " columns";
    const std::wstring kept = KeptOutputsFolder();
    if (!kept.empty())
        SaveScreenAsPng(ScreenRectOf(m_window->m_hWnd), kept + L"\\shape-ui2.png");
}

}  // namespace

namespace {

// The snapshot viewer as it shows: its client size and its buttons' places;
// then the user closes it with its Close button.
struct ViewerSeen {
    bool seen = false;
    RECT client = {};
    std::vector<std::pair<int, RECT>> buttons;  // identifier, place in the client
    bool allShown = true;
    int ticksOpen = 0;   // timer ticks the viewer stayed open after its Cancel was clicked
    int ticksUnseen = 0;  // timer ticks without a viewer
    std::string othersOpen;  // the dialogs that showed in its place, cancelled
} g_viewer;

// A shown dialog of the thread with an owner (not the conference window),
// other than the viewer: named and cancelled, so that a box or a dialog the
// snapshot opened instead fails the test rather than holding it inside the
// button's click forever.
BOOL CALLBACK CancelOtherDialog(HWND window, LPARAM)
{
    wchar_t kind[16] = {};
    GetClassNameW(window, kind, 16);
    if (!IsWindowVisible(window) || std::wstring(kind) != L"#32770" || GetWindow(window, GW_OWNER) == nullptr)
        return TRUE;
    wchar_t title[128] = {};
    GetWindowTextW(window, title, 128);
    char utf8[512] = {};
    WideCharToMultiByte(CP_UTF8, 0, title, -1, utf8, sizeof utf8, nullptr, nullptr);
    g_viewer.othersOpen += " \"" + std::string(utf8) + "\"";
    PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
    return TRUE;
}

BOOL CALLBACK FindViewer(HWND window, LPARAM found)
{
    if (IsWindowVisible(window) && GetDlgItem(window, IDC_SNAPSHOT_FAX) != nullptr) {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

void CALLBACK WatchViewer(HWND, UINT, UINT_PTR, DWORD)
{
    HWND viewer = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), &FindViewer, reinterpret_cast<LPARAM>(&viewer));
    if (viewer == nullptr) {
        if (!g_viewer.seen && ++g_viewer.ticksUnseen % 100 == 0)
            EnumThreadWindows(GetCurrentThreadId(), &CancelOtherDialog, 0);
        return;
    }
    if (g_viewer.seen) {
        // The viewer is modal inside the button's click: a click on Cancel
        // that a busy desktop did not take is given again, as a user does;
        // one it never takes ends the viewer so the test goes on.
        ++g_viewer.ticksOpen;
        if (g_viewer.ticksOpen % 10 == 0)
            testsupport::ClickOn(GetDlgItem(viewer, IDCANCEL));
        if (g_viewer.ticksOpen >= 50)
            PostMessageW(viewer, WM_COMMAND, IDCANCEL, 0);
        return;
    }
    g_viewer.seen = true;
    GetClientRect(viewer, &g_viewer.client);
    for (int id : {IDC_SNAPSHOT_FAX, IDC_SNAPSHOT_FIT, IDC_SNAPSHOT_ROTATE, IDC_SNAPSHOT_SAVE, IDCANCEL}) {
        HWND button = GetDlgItem(viewer, id);
        RECT r = {};
        GetWindowRect(button, &r);
        MapWindowPoints(nullptr, viewer, reinterpret_cast<POINT*>(&r), 2);
        g_viewer.buttons.emplace_back(id, r);
        g_viewer.allShown = g_viewer.allShown && IsWindowVisible(button);
    }
    testsupport::ClickOn(GetDlgItem(viewer, IDCANCEL));
}

TEST_F(ConfWindowTest, SnapshotOfAMeetingsSmallPictureOpensAViewerWithEveryButtonShown)
{
    const SnapshotViewerFunction previous = SetSnapshotViewer(&OpenSnapshotViewer);
    g_viewer = ViewerSeen();
    ASSERT_TRUE(Open(0));
    EnterState(1);
    RestoreTo(900, 640);
    CDlgVideoFrame* frame = m_window->GetVideoFrame(0);
    ASSERT_NE(nullptr, frame);
    // A meeting's camera picture is 160 x 120.
    DeliverCameraFrames(frame->GetPane(), 160, 120, 5);
    const UINT_PTR watch = SetTimer(nullptr, 0, 200, &WatchViewer);
    testsupport::ClickOn(*m_window->ToolButtons().GetButton(3));
    testsupport::PumpUntil([] { return g_viewer.seen; }, 15000);
    PumpFor(500);
    KillTimer(nullptr, watch);
    SetSnapshotViewer(previous);
    ASSERT_TRUE(g_viewer.seen) << "the snapshot button opened no viewer;"
                               << (g_viewer.othersOpen.empty() ? " no dialog" : " dialogs in its place:")
                               << g_viewer.othersOpen;
    if (g_viewer.ticksOpen > 0)
        printf("the viewer stayed open %d ms after its Cancel was clicked\n", g_viewer.ticksOpen * 200);
    EXPECT_TRUE(g_viewer.allShown);
    // Every button lies inside the viewer, none over another.
    for (size_t i = 0; i < g_viewer.buttons.size(); ++i) {
        const RECT& r = g_viewer.buttons[i].second;
        EXPECT_TRUE(Inside(r, g_viewer.client)) << "button " << g_viewer.buttons[i].first << " at " << Show(r)
                                                << " in " << Show(g_viewer.client);
        for (size_t j = i + 1; j < g_viewer.buttons.size(); ++j) {
            RECT both = {};
            EXPECT_FALSE(IntersectRect(&both, &r, &g_viewer.buttons[j].second))
                << "buttons " << g_viewer.buttons[i].first << " and " << g_viewer.buttons[j].first;
        }
    }
}

}  // namespace

namespace {

// What the screen shows of each shown tool button is what the button paints
// when asked to, inside its outline: no picture left behind by another
// button that moved or painted over it. No two shown buttons of one parent
// lie over each other, so the picture seen is the button a click reaches.
void ExpectEveryButtonShowsItsOwnPicture(CToolButtons& buttons, const std::string& when)
{
    SCOPED_TRACE(when);
    for (int i = 0; i < kToolButtonCount; ++i) {
        CBtnSkin* button = buttons.GetButton(i);
        if (button == nullptr || !IsWindowVisible(*button))
            continue;
        const RECT at = ScreenRectOf(*button);
        for (int j = i + 1; j < kToolButtonCount; ++j) {
            CBtnSkin* other = buttons.GetButton(j);
            if (other == nullptr || !IsWindowVisible(*other) || GetParent(*other) != GetParent(*button))
                continue;
            const RECT otherAt = ScreenRectOf(*other);
            RECT both = {};
            EXPECT_FALSE(IntersectRect(&both, &at, &otherAt))
                << "buttons " << i << " at " << Show(at) << " and " << j << " at " << Show(otherAt);
        }
        const CScreenShot shown(at);
        RedrawWindow(*button, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        PumpFor(50);
        const CScreenShot painted(at);
        CRgn outline;
        outline.CreateRectRgn(0, 0, 0, 0);
        const bool shaped = GetWindowRgn(*button, outline) != ERROR;
        int differing = 0;
        for (int y = at.top; y < at.bottom; ++y)
            for (int x = at.left; x < at.right; ++x)
                if ((!shaped || PtInRegion(outline, x - at.left, y - at.top)) && !Near(shown.At(x, y), painted.At(x, y)))
                    ++differing;
        EXPECT_LE(differing, 4) << "button " << i << " at " << Show(at) << " showed another picture";
    }
}

void KeepScreenOf(HWND window, const std::string& name)
{
    const std::wstring kept = KeptOutputsFolder();
    if (kept.empty())
        return;
    CreateDirectoryW(kept.c_str(), nullptr);
    SaveScreenAsPng(ScreenRectOf(window), kept + L"\\" + std::wstring(name.begin(), name.end()) + L".png");
}

// UI type 0 through its login states into a meeting, where four buttons move
// right along the tool bar; UI type 2 in a meeting with its tool bar hidden
// and shown again by the menu button.
TEST_F(ConfWindowTest, ToolButtonsShowTheirOwnPicturesThroughLoginMeetingAndToolBarToggle)
{
    ASSERT_TRUE(Open(0));
    ExpectEveryButtonShowsItsOwnPicture(m_window->ToolButtons(), "type 0 logged out");
    EnterState(1);
    ExpectEveryButtonShowsItsOwnPicture(m_window->ToolButtons(), "type 0 logged in");
    EnterState(2);
    KeepScreenOf(*m_window, "toolbuttons-ui0-meeting");
    ExpectEveryButtonShowsItsOwnPicture(m_window->ToolButtons(), "type 0 meeting");
    Close();

    ASSERT_TRUE(Open(2));
    EnterState(1);
    EnterState(2);
    ExpectEveryButtonShowsItsOwnPicture(m_window->ToolButtons(), "type 2 meeting");
    const WPARAM menu = static_cast<WPARAM>(kFirstToolCommand + kToolMenu);
    m_window->SendMessage(WM_COMMAND, menu, 0);
    PumpFor(300);
    KeepScreenOf(*m_window, "toolbuttons-ui2-meeting-bar-hidden");
    EXPECT_FALSE(IsWindowVisible(*m_window->ToolButtons().GetToolBar()));
    m_window->SendMessage(WM_COMMAND, menu, 0);
    PumpFor(300);
    KeepScreenOf(*m_window, "toolbuttons-ui2-meeting-bar-shown-again");
    ExpectEveryButtonShowsItsOwnPicture(m_window->ToolButtons(), "type 2 meeting, the tool bar hidden and shown");
    CBtnSkin* windowRecord = m_window->ToolButtons().GetButton(kToolWindowRecord);
    ASSERT_NE(nullptr, windowRecord);
    EXPECT_TRUE(IsWindowVisible(*windowRecord));
    const POINT middle = testsupport::MiddleOf(*windowRecord);
    EXPECT_EQ(HWND(*windowRecord), WindowFromPoint(middle)) << "the window recording takes the click at its place";
}

}  // namespace

namespace {

// The dialogs of another component's modal loop, ended as they show (a
// device check wizard registered in the machine would wait for a person).
int g_wizardsEnded = 0;
void CALLBACK EndWizard(HWND, UINT, UINT_PTR, DWORD)
{
    if (g_pConfceDlg != nullptr)
        g_wizardsEnded += g_pConfceDlg->EndOtherComponentsDialogs();
}

// The share of the rectangle's pixels that a repaint of the window and its
// children changes: what the screen showed that they would not paint now.
double StaleShare(HWND window, const RECT& rect)
{
    const CScreenShot shown(rect);
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    PumpFor(300);
    return shown.Differs(CScreenShot(rect));
}

// The tests of a UI type's window with its user list shown.
class ConfWindowWithUserList : public ConfWindowTest, public ::testing::WithParamInterface<int>
{
protected:
    // The user list, shown as the user shows it (UI type 2's by its button).
    CDlgUserList* ShowUserList(int uiType)
    {
        CDlgUserList* list = m_window->UserListPlace().GetUserList();
        if (list != nullptr && uiType == 2) {
            m_window->SendMessage(WM_COMMAND, MAKEWPARAM(kFirstToolCommand + kToolUserList, BN_CLICKED), 0);
            PumpFor(300);
        }
        return list;
    }
};

class ConfWindowDeviceCheck : public ConfWindowWithUserList
{
};

// The device check hides the window while the wizard runs and shows it
// again (here the check ends at once with the box that no wizard is
// installed). Logged in, in each UI type, the window and its user list then
// show every control and picture where the layout puts them, painted anew:
// in UI type 1 the window shrank to the camera's size while hidden and the
// window manager maximized it again before anything was painted, and the
// user list and the device button, moved with the bits of their old place,
// showed white there.
TEST_P(ConfWindowDeviceCheck, WindowAndUserListShowWholeAfterTheCheck)
{
    const int uiType = GetParam();
    ASSERT_TRUE(Open(uiType));
    EnterState(1);
    CDlgUserList* list = ShowUserList(uiType);
    ASSERT_NE(nullptr, list);
    ASSERT_TRUE(IsWindowVisible(*list));
    const RECT before = ScreenRectOf(*m_window);
    m_boxes.texts.clear();
    g_wizardsEnded = 0;
    const UINT_PTR wizardWatch = SetTimer(nullptr, 0, 200, &EndWizard);
    m_window->SendMessage(WM_COMMAND, ID_LOCAL_DEVICE_CHECK, 0);
    KillTimer(nullptr, wizardWatch);
    EXPECT_TRUE(m_boxes.texts.size() == 1 || g_wizardsEnded > 0) << "the check ran";
    // The window manager maximizes a maximized window again that the check
    // gave the camera's size.
    PumpUntil(
        [&] {
            const RECT now = ScreenRectOf(*m_window);
            return EqualRect(&before, &now) != FALSE;
        },
        5000);
    PumpFor(500);

    ASSERT_TRUE(IsWindowVisible(*m_window));
    ASSERT_TRUE(IsWindowVisible(*list));
    if (uiType == 1) {
        const CaptionPlacement place = PlaceCaptionButtons(Input(), 0, 0, 0);
        EXPECT_EQ(place.userList, ClientRectOf(*list));
        CBtnSkin* device = m_window->ToolButtons().GetButton(kToolDeviceCheck);
        ASSERT_NE(nullptr, device);
        const Rect at = ClientRectOf(*device);
        EXPECT_EQ(place.deviceX, at.left);
        EXPECT_EQ(place.deviceY, at.top);
    }
    // What the screen shows of the list and of each button is what a
    // repaint shows.
    HWND listOwner = uiType == 0 ? HWND(*list) : HWND(*m_window);
    EXPECT_LT(StaleShare(listOwner, ScreenRectOf(*list)), 0.01) << "the user list";
    for (int i = 0; i < kToolButtonCount; ++i) {
        CBtnSkin* button = m_window->ToolButtons().GetButton(i);
        if (button != nullptr && IsWindowVisible(*button)) {
            EXPECT_LT(StaleShare(*m_window, ScreenRectOf(*button)), 0.01) << "button " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(UiTypes, ConfWindowDeviceCheck, ::testing::Values(0, 1, 2),
                         [](const ::testing::TestParamInfo<int>& info) { return "Type" + std::to_string(info.param); });

class ConfWindowRestore : public ConfWindowWithUserList
{
};

// In a meeting, in each UI type, the window restored, maximized and
// restored again: after each step the screen shows what a repaint of the
// window and of its user list shows (UI type 2's small picture, moved with
// the bits of its old place, showed white after the maximize).
TEST_P(ConfWindowRestore, WindowAndUserListShowWholeAfterEachStep)
{
    const int uiType = GetParam();
    ASSERT_TRUE(Open(uiType));
    EnterState(1);
    EnterState(2);
    CDlgUserList* list = ShowUserList(uiType);
    ASSERT_NE(nullptr, list);
    ASSERT_TRUE(IsWindowVisible(*list));
    for (int show : {SW_RESTORE, SW_MAXIMIZE, SW_RESTORE}) {
        SCOPED_TRACE(show == SW_RESTORE ? "restored" : "maximized");
        ShowWindow(*m_window, show);
        PumpFor(800);
        EXPECT_LT(StaleShare(*m_window, ScreenRectOf(*m_window)), 0.001) << "the window";
        EXPECT_LT(StaleShare(uiType == 0 ? HWND(*list) : HWND(*m_window), ScreenRectOf(*list)), 0.001)
            << "the user list";
    }
}

INSTANTIATE_TEST_SUITE_P(UiTypes, ConfWindowRestore, ::testing::Values(0, 1, 2),
                         [](const ::testing::TestParamInfo<int>& info) { return "Type" + std::to_string(info.param); });

// The camera's picture: upright, four bars of these colours side by side.
const COLORREF kBars[4] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(255, 255, 0)};

std::vector<BYTE> BarPixels(const BITMAPINFOHEADER& header)
{
    const int width = header.biWidth, stride = (width * 3 + 3) & ~3;
    std::vector<BYTE> bits(header.biSizeImage, 0);
    for (int y = 0; y < header.biHeight; ++y) {
        for (int x = 0; x < width; ++x) {
            const COLORREF colour = kBars[x * 4 / width];
            BYTE* pixel = &bits[static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 3];
            pixel[0] = GetBValue(colour);
            pixel[1] = GetGValue(colour);
            pixel[2] = GetRValue(colour);
        }
    }
    return bits;
}

// UI type 2, logged out: the Rotate button turns the own picture, which
// then stands in the middle of a square pane. Beside it the pane shows its
// background, not what it showed there before: the upright picture, and the
// first turned frame drawn in the pane's old shape, which the pane's move to
// its square place carried over; its paint left all that alone.
TEST_F(ConfWindowTest, RotateInUiType2ShowsTheBackgroundBesideTheTurnedPicture)
{
    ASSERT_TRUE(Open(2));
    // A frame wider than the picture: the turned picture's square lies
    // within the place of the upright one.
    RestoreTo(1280, 600);
    CDlgVideoFrame* frame = m_window->GetVideoFrame(0);
    ASSERT_NE(nullptr, frame);
    CDlgVideo* pane = frame->GetPane();
    ASSERT_TRUE(pane->AddRemoteUser(g_strConfUserId, TRUE));
    // The camera's frames come on a thread of their own, as the video
    // library delivers them.
    const BITMAPINFOHEADER header = CameraFrameHeader(1280, 720);
    const std::vector<BYTE> bars = BarPixels(header);
    std::atomic<bool> stop(false);
    std::thread camera([&] {
        while (!stop) {
            pane->DrawFrame(&header, bars.data());
            Sleep(40);
        }
    });
    PumpFor(800);
    m_window->SendMessage(WM_COMMAND, MAKEWPARAM(kFirstToolCommand + kToolRotate, BN_CLICKED), 0);
    const bool square = PumpUntil(
        [&] {
            RECT client;
            GetClientRect(*pane, &client);
            return client.right == client.bottom;
        },
        5000);
    PumpFor(800);
    stop = true;
    camera.join();
    ASSERT_EQ(90, pane->GetRotation());
    ASSERT_TRUE(square) << "the pane takes its square shape";

    RECT client, shown, frameRect;
    GetClientRect(*pane, &client);
    GetWindowRect(*pane, &shown);
    GetWindowRect(*frame, &frameRect);
    IntersectRect(&shown, &shown, &frameRect);
    const TurnPlacement picture = PlaceTurnedPicture(90, client.right, client.bottom, 1280, 720);
    POINT origin = {0, 0};
    ClientToScreen(*pane, &origin);
    RECT turned = {origin.x + picture.left, origin.y + picture.top, origin.x + picture.left + picture.width,
                   origin.y + picture.top + picture.height};
    InflateRect(&turned, 2, 2);
    const CScreenShot shot(shown);
    int beside = 0, stale = 0;
    for (int y = shown.top; y < shown.bottom; ++y) {
        for (int x = shown.left; x < shown.right; ++x) {
            if (PtInRect(&turned, POINT{x, y}))
                continue;
            ++beside;
            for (COLORREF bar : kBars)
                stale += Near(shot.At(x, y), bar) ? 1 : 0;
        }
    }
    ASSERT_GT(beside, 0) << "the pane is wider than the turned picture";
    EXPECT_EQ(0, stale) << "of " << beside << " pixels beside the turned picture show the camera's bars";
    const std::wstring kept = KeptOutputsFolder();
    if (!kept.empty())
        SaveScreenAsPng(ScreenRectOf(*m_window), kept + L"\\rotated-ui2.png");
}

// UI type 0 in a meeting: the window grows by a few pixels (as when the
// remote picture's size arrives), and the chat with it. Its Font and Colour
// buttons move down first, partly onto the input box's old place, and the
// input box after them: the input box's top shows what a repaint shows, not
// the buttons' lower edge carried over with the bits of its old place.
TEST_F(ConfWindowTest, ChatInputBoxShowsNoPartOfTheButtonsWhenTheChatGrows)
{
    ASSERT_TRUE(Open(0));
    EnterState(1);
    EnterState(2);
    RestoreTo(968, 545);
    RestoreTo(968, 552);
    CDlgChat* chat = m_window->LoginView().GetChat();
    ASSERT_NE(nullptr, chat);
    const RECT input = ScreenRectOf(chat->GetInputBox().m_hWnd);
    const RECT buttons = ScreenRectOf(GetDlgItem(*chat, IDC_CHAT_FONT));
    // The input box's top rows below the buttons, away from its caret.
    const RECT top = {buttons.left, input.top, input.right, input.top + 4};
    EXPECT_EQ(0.0, StaleShare(*chat, top));
}

// UI type 2 in a meeting: the tool bar shows its frame whole, its top edge
// right of the window recording button up to the leave button and its
// bottom edge across the window. The skin's picture was cut for UI type 0's
// lower bar: UI type 2's pieces reached past it, and half a tab and a gap
// showed every 204 pixels, and no bottom edge.
TEST_F(ConfWindowTest, UiType2ToolBarShowsItsFrameWhole)
{
    ASSERT_TRUE(Open(2));
    EnterState(1);
    EnterState(2);
    RestoreTo(1280, 768);
    HWND bar = *m_window->ToolButtons().GetToolBar();
    const RECT rect = ScreenRectOf(bar);
    const std::wstring image =
        testsupport::TestFolder() + std::wstring(g_strSkinFolder) + std::wstring(LoadResString(IDS_SKIN_MENUBAR));
    CBitmap picture;
    picture.Attach(LoadImageW(nullptr, image.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
    BITMAP size = {};
    ASSERT_NE(0, GetObjectW(picture, sizeof(size), &size)) << "the skin set beside the tests";
    picture.DeleteObject();
    const COLORREF topEdge = ImagePixel(image, size.bmWidth / 2, 0);
    const COLORREF bottomEdge = ImagePixel(image, size.bmWidth / 2, size.bmHeight - 1);
    const CScreenShot shot(rect);
    // Where no button or slider of the bar lies over it.
    auto bare = [&](int x, int y) {
        POINT at = {x - rect.left, y - rect.top};
        return ChildWindowFromPointEx(bar, at, CWP_SKIPINVISIBLE) == bar;
    };
    int missing = 0, seen = 0;
    for (int x = rect.left; x < rect.right; ++x) {
        for (const auto& edge : {std::make_pair(rect.top, topEdge), std::make_pair(rect.bottom - 1, bottomEdge)}) {
            if (!bare(x, edge.first))
                continue;
            ++seen;
            if (!Near(shot.At(x, edge.first), edge.second)) {
                if (missing++ == 0)
                    ADD_FAILURE() << "the first gap at " << x << "," << edge.first << ": " << std::hex
                                  << shot.At(x, edge.first) << " for " << edge.second;
            }
        }
    }
    EXPECT_GT(seen, static_cast<int>(rect.right - rect.left)) << "the edges lie bare";
    EXPECT_EQ(0, missing) << "of " << seen << " pixels of the edges";
}

class ConfWindowLoginButton : public ConfWindowTest, public ::testing::WithParamInterface<int>
{
};

// UI types 0 and 2: the login button shows the login, logout and leave
// pictures in turn, each of the button's own size, and keeps inside the
// window's right edge. The leave picture was narrower: in a meeting the
// button showed it on a frame of the others' size, and it took the narrow
// width for its place, which the logout picture kept after the meeting,
// reaching past the window's edge (under UI type 0's user list).
TEST_P(ConfWindowLoginButton, KeepsItsSizeAndPlaceThroughLoginMeetingAndItsEnd)
{
    ASSERT_TRUE(Open(GetParam()));
    CBtnSkin* login = m_window->ToolButtons().GetButton(kToolLogin);
    ASSERT_NE(nullptr, login);
    for (const char* step : {"logged out", "logged in", "in a meeting", "after the meeting"}) {
        SCOPED_TRACE(step);
        if (std::string(step) == "logged in") {
            EnterState(1);
        } else if (std::string(step) == "in a meeting") {
            EnterState(2);
        } else if (std::string(step) == "after the meeting") {
            m_window->Meeting().LeaveConference();
            PumpFor(300);
        }
        RECT button = {}, client = {};
        GetWindowRect(*login, &button);
        MapWindowPoints(nullptr, *m_window, reinterpret_cast<POINT*>(&button), 2);
        GetClientRect(*m_window, &client);
        EXPECT_EQ(login->GetWidth(), button.right - button.left) << "the picture as wide as the button";
        EXPECT_EQ(login->GetHeight(), button.bottom - button.top) << "the picture as high as the button";
        EXPECT_LE(button.right, client.right) << "the button " << Show(button) << " in the window " << Show(client);
    }
}

INSTANTIATE_TEST_SUITE_P(UiTypes, ConfWindowLoginButton, ::testing::Values(0, 2),
                         [](const ::testing::TestParamInfo<int>& info) { return "Type" + std::to_string(info.param); });

}  // namespace
