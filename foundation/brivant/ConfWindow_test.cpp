// The conference window on the display in UI types 0, 1 and 2, logged out,
// logged in and in a meeting: which buttons exist and show, where the frames,
// the chat and the user list sit, and what the screen shows of the buttons;
// the hand over the buttons; the user list back after a picture in full
// screen and after its own close button; the remote frame cleared when the
// connection is lost; a missing button image stops the
// start with its text; the zoom slider's first paint sends no zoom.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "classlib/window/MessageBox.h"
#include "conference/ConfLayout.h"
#include "conference/DlgChat.h"
#include "conference/DlgConfceEx.h"
#include "conference/DlgMenuBar.h"
#include "conference/DlgUserList.h"
#include "conference/MngrConfUserList.h"
#include "conference/MngrLoggedInUserList.h"
#include "foundation/AppGlobals.h"
#include "foundation/ConfigStore.h"
#include "foundation/LoadResString.h"
#include "foundation/library/controlslib/BtnSkin.h"
#include "foundation/brivant/BrivantApp.h"
#include "foundation/brivant/TestSupport.h"
#include "resources/resource.h"
#include "view/DlgVideo.h"
#include "view/DlgVideoFrame.h"
#include "testsupport/MessagePump.h"
#include "testsupport/PointerHand.h"
#include "testsupport/SkinTestSupport.h"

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
        g_nLoginState = g_nPrevLoginState = 0;
        g_mngrConfUserList.Clear();
        g_mngrLoggedInUserList.Clear();
    }

    bool Open(int uiType)
    {
        g_nUiType = uiType;
        g_strSkinFolder = uiType == 1 ? L"\\skins1" : L"\\skins";
        g_nLoginState = g_nPrevLoginState = 0;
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
        g_nLoginState = 0;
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
            g_nPrevLoginState = 0;
            g_nLoginState = 1;
            m_window->OnLoginStateChanged();
        }
        if (state == 2) {
            g_mngrLoggedInUserList.ParseRecord(kPeerLoggedIn, static_cast<int>(wcslen(kPeerLoggedIn)));
            g_mngrConfUserList.ParseRecord(kPeerRecord, static_cast<int>(wcslen(kPeerRecord)));
            g_nPrevLoginState = 1;
            g_nLoginState = 2;
            m_window->OnLoginStateChanged();
            m_window->AttachRemoteUser(kPeer);
            m_window->ArrangeLayout(0, 1);
        }
        PumpFor(300);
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
        in.uiType = g_nUiType;
        in.loginState = g_nLoginState;
        RECT client;
        GetClientRect(m_window->m_hWnd, &client);
        in.client = Size{client.right, client.bottom};
        in.toolBarTop = g_nUiType == 2 ? 42 : 33;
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
    HBITMAP bitmap = static_cast<HBITMAP>(LoadImageW(nullptr, file.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
    if (bitmap == nullptr)
        return CLR_INVALID;
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    COLORREF colour = GetPixel(dc, x, y);
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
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
        EXPECT_EQ(ToolButtonExists(c.uiType, i, true), m_window->GetButton(i) != nullptr) << "button " << i;
    auto visible = [&](int i) { return m_window->GetButton(i) != nullptr && IsWindowVisible(*m_window->GetButton(i)); };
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
        EXPECT_EQ(0, m_window->FindFrameByUserId(L"GRP(BOB)") - 1) << "frame 1 shows the peer, any case";
    }

    // Chat in a meeting (not in UI type 1); user list once logged in (and
    // from the start in UI types 1 and 2).
    const bool chat = c.state == 2 && c.uiType != 1;
    EXPECT_EQ(chat, m_window->GetChat() != nullptr && IsWindowVisible(*m_window->GetChat()));
    if (chat) {
        EXPECT_EQ(want.chat, ClientRectOf(*m_window->GetChat()));
    }
    const bool list = c.state >= 1 || c.uiType != 0;
    EXPECT_EQ(list, m_window->GetUserList() != nullptr);
    if (c.uiType == 1 && c.state == 1) {
        const CaptionPlacement place = PlaceCaptionButtons(Input(), 0, 0, 0);
        EXPECT_EQ(place.userList, ClientRectOf(*m_window->GetUserList()));
    }

    // UI type 1 offers the login at the start; the others wait for the button.
    EXPECT_EQ(c.uiType == 1 ? 1 : 0, g_loginDialogs);

    // The window shows the buttons' own pictures: a pixel inside the quit
    // button's normal image, read back from the button's window.
    CBtnSkin* quit = m_window->GetButton(16);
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
    ASSERT_NE(nullptr, m_window->GetUserList());
    CBtnSkin* buttons[] = {m_window->GetButton(0), m_window->GetButton(5),
                           m_window->GetUserList()->GetButton(CDlgUserList::SearchButton)};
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
        CDlgUserList* list = m_window->GetUserList();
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
            HMENU menu = m_window->BuildLocalMenu();
            EXPECT_FALSE(GetMenuState(menu, ID_LOCAL_USER_LIST, MF_BYCOMMAND) & MF_GRAYED);
            DestroyMenu(menu);
            EXPECT_TRUE(m_window->OnMenuCommand(ID_LOCAL_USER_LIST));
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
    EXPECT_EQ(0, g_nLoginState);
    EXPECT_FALSE(IsWindowVisible(*m_window->GetVideoFrame(1))) << "the logged-out view has no remote frame";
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
    g_nUiType = 0;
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
    HWND slider = m_window->GetToolBar()->GetSlider();
    EXPECT_TRUE(IsWindowVisible(slider));
    EXPECT_EQ(g_nZoomMin, SendMessageW(slider, TBM_GETPOS, 0, 0));
    EXPECT_EQ(g_nZoomMin, m_window->GetZoomPosValue());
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

}  // namespace
