// The conference window's commands driven as the user gives them: the tool
// buttons' commands and the menu's, each with what it visibly changes; the
// menus for the login state, the UI type and the camera; whiteboard records
// from the room routed by their pane and accepted only from the participant
// of frame 1; the remote video's size and rotation; the camera recording
// through the recording functions (Skarn records the own camera's picture on
// the screen for a camera of the Zed kind), the window recording (the window
// back beside its user list after it) and failed starts. Each case opens
// the window anew, which takes some seconds under Wine: about 80 s in all.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conference/ConfCommands.h"
#include "conference/DlgConfceEx.h"
#include "conference/DlgUserList.h"
#include "conference/MngrConfUserList.h"
#include "conference/MngrLoggedInUserList.h"
#include "foundation/AppGlobals.h"
#include "foundation/ConfigStore.h"
#include "foundation/DrawingState.h"
#include "foundation/LoadResString.h"
#include "brivant/BrivantApp.h"
#include "foundation/library/controlslib/BtnSkin.h"
#include "conference/WindowTestSupport.h"
#include "media/bindings/MngrAudioLib.h"
#include "outside/x264codec/X264TestSupport.h"
#include "resources/resource.h"
#include "testsupport/MessagePump.h"
#include "testsupport/Regsvr32.h"
#include "testsupport/SystemFolder.h"
#include "testsupport/TestFolders.h"
#include "view/DlgDraw.h"
#include "view/DlgDrawBack.h"
#include "view/DlgVideo.h"
#include "view/DlgVideoFrame.h"
#include "view/DrawPacket.h"
#include "view/RecordUtils.h"

using namespace brivant_test;

namespace {

using testsupport::PumpFor;
using testsupport::PumpUntil;

const wchar_t kPeer[] = L"grp(bob)";
const wchar_t kPeerRecord[] =
    L"grp(bob)\x0001M\x0001" L"bob\x0001N\x0001N\x0001N\x0001N\x0001N\x0001\x0001" L"127.0.0.1\x0001Student\x0001"
    L"127.0.0.1\x0001" L"9000\x0001\x0001\x0001\x0001\x0002";
const wchar_t kPeerLoggedIn[] = L"grp(bob)\x0001" L"bob\x0001N\x0001N\x0001N\x0001N\x0001" L"0\x0001\x0001\x0001\x0002";

// A camera the module starter reports: its name and kind.
class CameraStarter : public RecordingStarter
{
public:
    std::wstring name;
    int zed = 0;
    int VideoGetName(int, wchar_t* out) override
    {
        lstrcpynW(out, name.c_str(), 256);
        return 1;
    }
    int count = 0;
    int qel = 0;
    int VideoIsZedCamera(int) override { return zed; }
    int VideoIsQelCamera(int) override { return qel; }
    int VideoGetCount() override { return count; }
};

// The recording's file dialog, cancelled.
BOOL CancelSaveDialog(OPENFILENAMEW*)
{
    return FALSE;
}

// Modal dialogs the commands open are noted by a control they hold and
// cancelled; pop-up menus are noted and closed.
std::vector<int> g_dialogs;
// The first command and the number of items of each pop-up shown.
struct Popup {
    UINT first;
    int items;
};
std::vector<Popup> g_popups;
const int kDialogMarks[] = {IDC_LOGIN_AUTO, IDC_PEN_SIZE};
BOOL CALLBACK CancelDialog(HWND window, LPARAM)
{
    if (!IsWindowVisible(window) || GetPropW(window, L"cancelled") != nullptr)
        return TRUE;
    wchar_t cls[16] = {};
    GetClassNameW(window, cls, 16);
    if (lstrcmpW(cls, L"#32770") != 0)
        return TRUE;
    int mark = 0;
    for (int id : kDialogMarks)
        if (GetDlgItem(window, id) != nullptr)
            mark = id;
    if (mark == 0)
        return TRUE;  // the conference window and its user list
    SetPropW(window, L"cancelled", reinterpret_cast<HANDLE>(1));
    g_dialogs.push_back(mark);
    PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
    return TRUE;
}
void CALLBACK WatchDialogs(HWND, UINT, UINT_PTR, DWORD)
{
    EnumThreadWindows(GetCurrentThreadId(), &CancelDialog, 0);
}
LRESULT CALLBACK WatchPopups(int code, WPARAM wParam, LPARAM lParam)
{
    const CWPSTRUCT* msg = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && msg->message == WM_INITMENUPOPUP) {
        HMENU menu = reinterpret_cast<HMENU>(msg->wParam);
        g_popups.push_back(Popup{GetMenuItemID(menu, 0), GetMenuItemCount(menu)});
        PostMessageW(msg->hwnd, WM_CANCELMODE, 0, 0);
        EndMenu();
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

std::wstring ItemText(HMENU menu, UINT id)
{
    wchar_t text[64] = {};
    GetMenuStringW(menu, id, text, 64, MF_BYCOMMAND);
    return text;
}
bool Grayed(HMENU menu, UINT id)
{
    return (GetMenuState(menu, id, MF_BYCOMMAND) & MF_GRAYED) != 0;
}
bool Checked(HMENU menu, UINT id)
{
    return (GetMenuState(menu, id, MF_BYCOMMAND) & MF_CHECKED) != 0;
}

class ConfCommandsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
        InitCommonControlsEx(&controls);
        g_dialogs.clear();
        g_popups.clear();
        g_drawingState.drawType = DRAW_NONE;
        m_dialogWatch = SetTimer(nullptr, 0, 50, &WatchDialogs);
        m_popupHook = SetWindowsHookExW(WH_CALLWNDPROC, &WatchPopups, nullptr, GetCurrentThreadId());
    }
    void TearDown() override
    {
        Close();
        UnhookWindowsHookEx(m_popupHook);
        KillTimer(nullptr, m_dialogWatch);
        g_bCustomFlag = FALSE;
        g_nLoginState = g_nPrevLoginState = LoginState::LoggedOut;
        g_drawingState.drawType = DRAW_NONE;
        g_mngrConfUserList.Clear();
        g_mngrLoggedInUserList.Clear();
    }

    void Open(int uiType)
    {
        g_nUiType = static_cast<UiType>(uiType);
        g_strSkinFolder = uiType == 1 ? L"\\skins1" : L"\\skins";
        g_nLoginState = g_nPrevLoginState = LoginState::LoggedOut;
        m_window = new CDlgConfceEx(nullptr);
        g_pConfceDlg = m_window;
        ASSERT_TRUE(m_window->CreateWindowFor(nullptr));
        PumpFor(200);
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
    // A meeting with the peer shown in frame 1.
    void EnterMeeting()
    {
        g_mngrLoggedInUserList.ParseRecord(kPeerLoggedIn, static_cast<int>(wcslen(kPeerLoggedIn)));
        g_mngrConfUserList.ParseRecord(kPeerRecord, static_cast<int>(wcslen(kPeerRecord)));
        g_nPrevLoginState = LoginState::LoggedIn;
        g_nLoginState = LoginState::InConference;
        m_window->LoginView().OnLoginStateChanged();
        ASSERT_EQ(1, m_window->Meeting().AttachRemoteUser(kPeer));
        m_window->ArrangeLayout(0, 1);
        PumpFor(200);
    }
    // The tool button's click as its parent receives it.
    void Click(int button)
    {
        HWND control = m_window->ToolButtons().GetButton(button) != nullptr ? m_window->ToolButtons().GetButton(button)->m_hWnd : nullptr;
        ASSERT_NE(nullptr, control) << "button " << button;
        SendMessageW(GetParent(control), WM_COMMAND, MAKEWPARAM(4096 + button, BN_CLICKED),
                     reinterpret_cast<LPARAM>(control));
        PumpFor(50);
    }
    void Menu(UINT command)
    {
        SendMessageW(m_window->m_hWnd, WM_COMMAND, command, 0);
        PumpFor(50);
    }
    CDlgVideo* Pane(int frame) const { return m_window->GetVideoFrame(frame)->GetPane(); }
    int Strokes(int frame) const
    {
        CDlgDraw* draw = Pane(frame)->GetOverlay()->GetDrawWindow();
        return draw != nullptr ? draw->Sync().History().Count(0) : -1;
    }

    CameraStarter m_modules;
    BoxRecorder m_boxes{IDNO};
    CDlgConfceEx* m_window = nullptr;

private:
    brivant_test::KeptWindowSettings m_kept;
    UINT_PTR m_dialogWatch = 0;
    HHOOK m_popupHook = nullptr;
};

// A filled rectangle over the middle of the canvas; pane is the sender's.
std::vector<uint8_t> Stroke(int pane)
{
    ShapePayload shape = {};
    shape.colour = RGB(0, 0, 255);
    shape.width = 2;
    shape.rect = DrawRectangle{256, 192, 512, 384};
    std::vector<uint8_t> payload = EncodeShape(shape);
    return BuildDrawRecord(DRAW_RECT_FILL, pane, payload.data(), static_cast<int32_t>(payload.size()));
}

int Deliver(const char* sender, const std::vector<uint8_t>& record)
{
    return CMeeting::OnDrawPacket(sender, record.data(), static_cast<unsigned short>(record.size()));
}

}  // namespace

// Each drawing-tool command selects its tool and, given again, none; the
// menu shows the current tool checked.
TEST_F(ConfCommandsTest, DrawingToolCommandsSelectAndDeselectTheirTool)
{
    Open(2);
    struct { UINT command; int tool; } const table[] = {
        {ID_DRAW_PEN, DRAW_PEN},       {ID_DRAW_RECT, DRAW_RECT},           {ID_DRAW_RECT_FILL, DRAW_RECT_FILL},
        {ID_DRAW_ELLIPSE, DRAW_ELLIPSE}, {ID_DRAW_ELLIPSE_FILL, DRAW_ELLIPSE_FILL},
        {ID_DRAW_TRIANGLE1, DRAW_TRIANGLE1}, {ID_DRAW_TRIANGLE2, DRAW_TRIANGLE2},
        {ID_DRAW_TRIANGLE3, DRAW_TRIANGLE3}, {ID_DRAW_TRIANGLE4, DRAW_TRIANGLE4},
        {ID_DRAW_LINE, DRAW_LINE},     {ID_DRAW_ARROW, DRAW_ARROW},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.command);
        Menu(row.command);
        EXPECT_EQ(row.tool, g_drawingState.drawType);
        HMENU menu = CConfCommands(*m_window).BuildDrawToolMenu();
        for (const auto& other : table)
            EXPECT_EQ(other.command == row.command, Checked(menu, other.command)) << other.command;
        DestroyMenu(menu);
        Menu(row.command);
        EXPECT_EQ(DRAW_NONE, g_drawingState.drawType) << "the same tool again switches it off";
    }
    Menu(ID_DRAW_LINE);
    Menu(ID_DRAW_NONE);
    EXPECT_EQ(DRAW_NONE, g_drawingState.drawType);
}

// UI types 0 and 1 offer pen and line; UI type 2 every shape.
TEST_F(ConfCommandsTest, DrawingToolMenuOfTheUiType)
{
    Open(0);
    HMENU menu = CConfCommands(*m_window).BuildDrawToolMenu();
    ASSERT_NE(nullptr, menu);
    EXPECT_EQ(4, GetMenuItemCount(menu)) << "pen, line, a separator, pen setup";
    EXPECT_EQ(L"Pen", ItemText(menu, ID_DRAW_PEN));
    EXPECT_EQ(-1, static_cast<int>(GetMenuState(menu, ID_DRAW_RECT, MF_BYCOMMAND)));
    DestroyMenu(menu);
    g_nUiType = UiType::Custom;
    menu = CConfCommands(*m_window).BuildDrawToolMenu();
    EXPECT_EQ(13, GetMenuItemCount(menu));
    EXPECT_EQ(L"Rectangle", ItemText(menu, ID_DRAW_RECT)) << "the shapes in the UI language";
    DestroyMenu(menu);
    g_nUiType = UiType::Standard;
}

// The login item names what the login button does next; the device check is
// gray once logged in, the user list while logged out.
TEST_F(ConfCommandsTest, LocalMenuFollowsTheLoginState)
{
    Open(0);
    const struct { int state; const wchar_t* login; bool deviceCheck; } table[] = {
        {0, L"Log-in...", true}, {1, L"Log-out...", false}, {2, L"Exit conference...", false}};
    for (const auto& row : table) {
        g_nLoginState = static_cast<LoginState>(row.state);
        HMENU menu = CConfCommands(*m_window).BuildLocalMenu();
        ASSERT_NE(nullptr, menu);
        EXPECT_EQ(row.login, ItemText(menu, ID_LOCAL_LOGIN));
        EXPECT_FALSE(Grayed(menu, ID_LOCAL_LOGIN)) << "only UI type 2 asks the camera";
        EXPECT_EQ(!row.deviceCheck, Grayed(menu, ID_LOCAL_DEVICE_CHECK));
        EXPECT_EQ(row.state == 0, Grayed(menu, ID_LOCAL_USER_LIST));
        DestroyMenu(menu);
    }
    g_nLoginState = LoginState::LoggedOut;
}

// Logged out in UI type 2 the camera decides whether the login is offered.
TEST_F(ConfCommandsTest, LocalMenuLoginByCameraInUiType2)
{
    Open(2);
    const struct { const wchar_t* name; int zed; BOOL custom; int loginMethod; bool offered; } table[] = {
        {L"Vistelle VT-150", 0, FALSE, 1, false}, {L"vistelle vt-300", 0, FALSE, 1, false},
        {L"Vistelle VT-700", 0, FALSE, 1, true},  {L"VISTELLE VT-700", 0, TRUE, 1, false},
        {L"Zed Cam", 1, FALSE, 1, true},          {L"Zed Cam", 1, FALSE, 0, false},
        {L"Some webcam", 0, FALSE, 1, false},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(std::wstring(row.name) + L" " + std::to_wstring(row.loginMethod));
        m_modules.name = row.name;
        m_modules.zed = row.zed;
        g_bCustomFlag = row.custom;
        theApp.m_config.GetProductConfig()->login_login_method = row.loginMethod;
        HMENU menu = CConfCommands(*m_window).BuildLocalMenu();
        EXPECT_EQ(!row.offered, Grayed(menu, ID_LOCAL_LOGIN));
        DestroyMenu(menu);
    }
    m_modules.zed = 0;
}

// The buttons that show a pop-up show it at the cursor; the others act on
// the frames; the menu's dialog commands open their dialogs.
TEST_F(ConfCommandsTest, ToolButtonsAndMenuCommandsThroughTheWindow)
{
    Open(2);

    Click(0);
    ASSERT_EQ(1u, g_popups.size()) << "the Local pop-up";
    EXPECT_EQ(static_cast<UINT>(ID_LOCAL_LOGIN), g_popups[0].first);
    EXPECT_EQ(9, g_popups[0].items);
    Click(5);
    ASSERT_EQ(2u, g_popups.size()) << "the drawing-tool pop-up of UI type 2";
    EXPECT_EQ(static_cast<UINT>(ID_DRAW_PEN), g_popups[1].first);
    EXPECT_EQ(13, g_popups[1].items);

    // Pause toggles frame 0.
    const BOOL paused = Pane(0)->IsPaused();
    Click(2);
    EXPECT_NE(paused, Pane(0)->IsPaused());
    Click(2);
    EXPECT_EQ(paused, Pane(0)->IsPaused());

    // Rotation steps frame 0's own view by 90 degrees.
    const int rotation = Pane(0)->GetRotation();
    Click(1);
    EXPECT_EQ((rotation + 90) % 180, Pane(0)->GetRotation());

    // Clearing empties both overlays.
    EnterMeeting();
    Deliver("grp(bob)", Stroke(0));
    Deliver("grp(bob)", Stroke(1));
    ASSERT_EQ(1, Strokes(0));
    ASSERT_EQ(1, Strokes(1));
    Click(6);
    EXPECT_EQ(0, Strokes(0));
    EXPECT_EQ(0, Strokes(1));

    // The pen setup opens the pen dialog, modal.
    Menu(ID_DRAW_PEN_SETUP);
    ASSERT_EQ(1u, g_dialogs.size());
    EXPECT_EQ(IDC_PEN_SIZE, g_dialogs[0]);
    // Exit asks first; No keeps the program.
    Menu(ID_LOCAL_EXIT);
    ASSERT_EQ(1u, m_boxes.texts.size());
    EXPECT_EQ(std::wstring(LoadResString(IDS_LEAVE_PROGRAM)), m_boxes.texts[0]);
    EXPECT_TRUE(IsWindow(m_window->m_hWnd));
}

// Logged out, the login item opens the login dialog.
TEST_F(ConfCommandsTest, LoginItemOpensTheLogin)
{
    Open(0);
    Menu(ID_LOCAL_LOGIN);
    ASSERT_EQ(1u, g_dialogs.size());
    EXPECT_EQ(IDC_LOGIN_AUTO, g_dialogs[0]);
    EXPECT_EQ(LoginState::LoggedOut, g_nLoginState);
}

// Whiteboard records go to frame 1 when the sender drew over its own camera
// and to frame 0 when over ours, and only from the participant of frame 1.
TEST_F(ConfCommandsTest, WhiteboardRecordsOnlyFromThePeerAndByTheirPane)
{
    Open(0);
    EnterMeeting();
    const struct { const char* sender; int pane; int frame0; int frame1; } table[] = {
        {"grp(bob)", 0, 0, 1},   // the peer over its own camera: its picture here
        {"GRP(BOB)", 1, 1, 1},   // over our camera; the identifier in any case
        {"grp(eve)", 0, 1, 1},   // another member of the relay room: dropped
        {"grp(eve)", 1, 1, 1},
        {"", 0, 1, 1},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.sender);
        EXPECT_EQ(1, Deliver(row.sender, Stroke(row.pane)));
        EXPECT_EQ(row.frame0, Strokes(0));
        EXPECT_EQ(row.frame1, Strokes(1));
    }
    // A record shorter than its header is dropped.
    const uint8_t shortRecord[4] = {1, 0, 0, 0};
    EXPECT_EQ(1, CMeeting::OnDrawPacket("grp(bob)", shortRecord, 4));
    EXPECT_EQ(1, Strokes(1));

    // Once the peer left frame 1 its records are dropped too.
    m_window->Meeting().DetachRemoteUser(kPeer);
    PumpFor(100);
    Deliver("grp(bob)", Stroke(1));
    EXPECT_EQ(1, Strokes(0));
}

// The remote video's size re-lays the window out once; the rotation goes to
// frame 1.
TEST_F(ConfCommandsTest, RemoteSizeAndRotationReachTheWindow)
{
    Open(0);
    EnterMeeting();
    // A maximized window keeps its frames whatever the picture: restored,
    // as the user has it beside other windows, it sizes itself after it.
    ShowWindow(m_window->m_hWnd, SW_RESTORE);
    PumpUntil([&] { return !IsZoomed(m_window->m_hWnd); }, 5000);
    RECT before;
    GetWindowRect(*m_window->GetVideoFrame(1), &before);
    CMeeting::OnRemoteResolution(320, 240, 90);
    PumpUntil([&] { return m_window->GetRemoteSize().cx == 320; }, 5000);
    EXPECT_EQ(CSize(320, 240), m_window->GetRemoteSize());
    EXPECT_EQ(90, Pane(1)->GetRotation());
    RECT after;
    GetWindowRect(*m_window->GetVideoFrame(1), &after);
    RECT window = {};
    GetWindowRect(m_window->m_hWnd, &window);
    EXPECT_NE(before.right - before.left, after.right - after.left)
        << "frame 1 takes the new picture's shape; the window " << window.left << "," << window.top << "-"
        << window.right << "," << window.bottom << (IsZoomed(m_window->m_hWnd) ? ", maximized" : "");

    // The same size again changes nothing; the rotation still arrives.
    CMeeting::OnRemoteResolution(320, 240, 180);
    PumpUntil([&] { return Pane(1)->GetRotation() == 180; }, 5000);
    RECT again;
    GetWindowRect(*m_window->GetVideoFrame(1), &again);
    EXPECT_TRUE(EqualRect(&after, &again));
}

// A camera of neither kind records nothing; the question about missing voice
// answered No starts nothing either.
TEST_F(ConfCommandsTest, CameraRecordingNeedsACameraThatCanAndTheUsersYes)
{
    Open(0);
    InterlockedExchange(&g_bVoiceFlowing, 0);
    Click(7);
    EXPECT_FALSE(m_window->Recording().IsCameraRecording());
    EXPECT_EQ(nullptr, m_window->Recording().GetRecorder()) << "no recorder was even made";
    EXPECT_TRUE(m_boxes.texts.empty());
    EXPECT_FALSE(IsWindowEnabled(*m_window->ToolButtons().GetButton(7))) << "the button is disabled for such a camera";

    m_modules.zed = 1;
    Click(7);
    ASSERT_EQ(1u, m_boxes.texts.size());
    EXPECT_EQ(std::wstring(LoadResString(IDS_NO_VOICE_DATA)), m_boxes.texts[0]);
    EXPECT_FALSE(m_window->Recording().IsCameraRecording());
    EXPECT_EQ(0, g_bCameraRecording);
}

// The camera recording button starts Skarn on the own camera's picture,
// shows the time running, and stops into the output file; the button rests
// for a second after.
TEST_F(ConfCommandsTest, CameraRecordingButtonStartsAndStopsARecording)
{
    ASSERT_TRUE(InstallX264CodecForTests());
    testsupport::ScratchFolder scratch(L"confrecord");
    const std::wstring folder = scratch.Path();
    COptionConfig* option = theApp.m_config.GetOptionConfig();
    const COptionConfig savedOption = *option;
    CFolderConfig* folders = theApp.m_config.GetFolderConfig();
    const CFolderConfig savedFolders = *folders;
    lstrcpynW(folders->common, folder.c_str(), MAX_PATH);
    option->record_auto_save = 1;
    lstrcpynW(option->record_path, folder.c_str(), MAX_PATH);
    option->record_resolution2 = 1;
    option->record_frame2 = 2;
    option->record_fcchandle = int(mmioFOURCC('X', '2', '6', '4'));
    InterlockedExchange(&g_bVoiceFlowing, 1);
    m_modules.zed = 1;
    Open(0);

    Click(7);
    ASSERT_TRUE(m_window->Recording().IsCameraRecording());
    EXPECT_EQ(1, g_bCameraRecording);
    ASSERT_NE(nullptr, m_window->Recording().GetRecorder());
    const std::wstring output = m_window->Recording().GetRecorder()->outputPath;
    EXPECT_EQ(0u, output.find(folder)) << "auto-saved into the recording folder";
    EXPECT_FALSE(IsWindowEnabled(*m_window->ToolButtons().GetButton(15))) << "no maximising while the camera records";
    EXPECT_TRUE(PumpUntil([&] { return m_window->GetStatusText() == L"00:00:01"; }, 5000))
        << "the time shows: " << std::wstring(m_window->GetStatusText());

    // No invitation while the camera records: the box says why.
    m_boxes.texts.clear();
    EXPECT_EQ(0, m_window->InviteUser(kPeer));
    EXPECT_EQ(std::vector<std::wstring>{std::wstring(LoadResString(IDS_NO_INVITE_WHILE_RECORDING))}, m_boxes.texts);
    EXPECT_EQ(LoginState::LoggedOut, g_nLoginState) << "no meeting began";

    Click(7);
    EXPECT_FALSE(m_window->Recording().IsCameraRecording());
    EXPECT_EQ(0, g_bCameraRecording);
    EXPECT_EQ(L"", std::wstring(m_window->GetStatusText()));
    EXPECT_FALSE(IsWindowEnabled(*m_window->ToolButtons().GetButton(7))) << "the button rests";
    EXPECT_TRUE(PumpUntil([&] { return IsWindowEnabled(*m_window->ToolButtons().GetButton(7)) != FALSE; }, 5000));
    const std::string avi = testsupport::ReadBytes(output);
    ASSERT_GT(avi.size(), 12u) << "the recording is in the output";
    EXPECT_EQ("RIFF", avi.substr(0, 4));
    EXPECT_EQ("AVI ", avi.substr(8, 4));
    *option = savedOption;
    *folders = savedFolders;
}

// A recording that cannot be saved as its output file is not lost: its stop
// tells the user, in the UI language, what failed and where the recording
// is kept. The screen recorder library records the H.264 camera's window
// here; its output folder goes away while it records.
TEST_F(ConfCommandsTest, RecordingThatCannotBeSavedTellsWhereItIsKept)
{
    ASSERT_TRUE(InstallX264CodecForTests());
    ASSERT_TRUE(CopyIntoSystemFolder(testsupport::ProgramFolder() + L"\\TSCRec3.dll", L"TSCRec3.dll"));
    const std::wstring library = testsupport::TestFolder() + L"\\VantRecoder.dll";
    ASSERT_TRUE(CopyFileW((testsupport::ProgramFolder() + L"\\VantRecoder.dll").c_str(), library.c_str(), FALSE));
    testsupport::ScratchFolder scratch(L"confrecordkept");
    const std::wstring out = scratch.File(L"out");
    CreateDirectoryW(out.c_str(), nullptr);
    COptionConfig* option = theApp.m_config.GetOptionConfig();
    const COptionConfig savedOption = *option;
    CFolderConfig* folders = theApp.m_config.GetFolderConfig();
    const CFolderConfig savedFolders = *folders;
    CProductConfig* product = theApp.m_config.GetProductConfig();
    const int savedMethod = product->option_record_method;
    lstrcpynW(folders->common, scratch.Path().c_str(), MAX_PATH);
    option->record_auto_save = 1;
    lstrcpynW(option->record_path, out.c_str(), MAX_PATH);
    option->record_fcchandle = int(mmioFOURCC('X', '2', '6', '4'));
    product->option_record_method = RECMODE_SCREEN_LIB;
    InterlockedExchange(&g_bVoiceFlowing, 1);
    m_modules.qel = 1;
    Open(0);

    Click(7);
    ASSERT_TRUE(m_window->Recording().IsCameraRecording());
    const std::wstring output = m_window->Recording().GetRecorder()->outputPath;
    const std::wstring kept = m_window->Recording().GetRecorder()->temporaryVideoPath;
    PumpFor(1000);
    ASSERT_TRUE(RemoveDirectoryW(out.c_str()));
    Click(7);
    EXPECT_FALSE(m_window->Recording().IsCameraRecording());
    ASSERT_EQ(1u, m_boxes.texts.size());
    CStringW told;
    told.Format(LoadResString(IDS_RECORD_KEPT).GetString(), output.c_str(), kept.c_str());
    EXPECT_EQ(std::wstring(told), m_boxes.texts[0]);
    EXPECT_NE(std::wstring::npos, m_boxes.texts[0].find(kept));
    EXPECT_TRUE(testsupport::FileExists(kept)) << "the recording is where the user is told";
    testsupport::KeepOutput(kept);

    Close();
    *option = savedOption;
    *folders = savedFolders;
    product->option_record_method = savedMethod;
    DeleteFileW(library.c_str());
}

// UI type 0 in a meeting, the window restored at the screen's top left and
// its user list beside it. A recording of the window centres the window on
// the screen, where it lies over the list; once the recording has ended the
// window is back where it was and the screen shows the list beside it, as
// before (the window stayed where the recording put it, over the list's
// search box, rows and invite button).
TEST_F(ConfCommandsTest, WindowRecordingPutsTheWindowBackBesideItsUserList)
{
    ASSERT_TRUE(InstallX264CodecForTests());
    ASSERT_EQ(0, testsupport::RunRegsvr32(testsupport::ProgramFolder() + L"\\ComCapture.dll", false));
    testsupport::ScratchFolder scratch(L"confwindowrecord");
    COptionConfig* option = theApp.m_config.GetOptionConfig();
    const COptionConfig savedOption = *option;
    CFolderConfig* folders = theApp.m_config.GetFolderConfig();
    const CFolderConfig savedFolders = *folders;
    lstrcpynW(folders->common, scratch.Path().c_str(), MAX_PATH);
    option->record_auto_save = 1;
    lstrcpynW(option->record_path, scratch.Path().c_str(), MAX_PATH);
    InterlockedExchange(&g_bVoiceFlowing, 1);
    Open(0);
    g_nPrevLoginState = LoginState::LoggedOut;
    g_nLoginState = LoginState::LoggedIn;
    m_window->LoginView().OnLoginStateChanged();
    EnterMeeting();
    // A picture small enough for the window and the list side by side.
    CMeeting::OnRemoteResolution(640, 480, 0);
    PumpUntil([&] { return m_window->GetRemoteSize().cx == 640; }, 5000);
    ShowWindow(m_window->m_hWnd, SW_RESTORE);
    PumpUntil([&] { return !IsZoomed(m_window->m_hWnd); }, 5000);
    SetWindowPos(m_window->m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    PumpFor(500);
    CDlgUserList* list = m_window->UserListPlace().GetUserList();
    ASSERT_NE(nullptr, list);
    const RECT window = ScreenRectOf(*m_window), listRect = ScreenRectOf(*list);
    ASSERT_EQ(window.right, listRect.left) << "the list beside the window";
    const CScreenShot listShown(listRect);

    Click(8);
    ASSERT_TRUE(m_window->Recording().IsWindowRecording());
    EXPECT_NE(window.left, ScreenRectOf(*m_window).left) << "the recording centres the window";
    PumpFor(1500);
    Click(8);
    EXPECT_FALSE(m_window->Recording().IsWindowRecording());
    PumpFor(500);

    const RECT windowAfter = ScreenRectOf(*m_window), listAfter = ScreenRectOf(*list);
    EXPECT_TRUE(EqualRect(&window, &windowAfter)) << "the window is back";
    EXPECT_TRUE(EqualRect(&listRect, &listAfter)) << "the list is back beside it";
    EXPECT_EQ(0, GetWindowLongW(m_window->m_hWnd, GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_LT(CScreenShot(listRect).Differs(listShown), 0.01) << "the screen shows the list as before";

    Close();
    testsupport::RunRegsvr32(testsupport::ProgramFolder() + L"\\ComCapture.dll", true);
    *option = savedOption;
    *folders = savedFolders;
}

// A meeting runs the own camera small; once it ends, the camera gets back the
// size configured before it, whatever size the meeting gave it.
TEST_F(ConfCommandsTest, CameraSizeComesBackAfterAMeeting)
{
    struct Case {
        const char* camera;
        int zed;
        int resolution2;   // the meeting's size code for a camera of the Zed kind
        unsigned short width, height;  // configured before
        int meetingWidth;
    } const cases[] = {
        {"plain camera", 0, 0, 640, 480, 160},
        {"plain camera already small", 0, 0, 160, 120, 160},
        {"Zed camera at 320", 1, 1, 1280, 720, 320},
        {"Zed camera at 640", 1, 2, 1280, 720, 640},
    };
    COptionConfig* option = theApp.m_config.GetOptionConfig();
    const COptionConfig savedOption = *option;
    m_modules.count = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.camera);
        m_modules.zed = c.zed;
        option->conference_resolution2 = c.resolution2;
        Open(0);
        CCameraConfig* camera = theApp.m_config.GetCameraConfig();
        camera->width = c.width;
        camera->height = c.height;
        // Logged in, no meeting camera yet (a case before may have left one).
        g_bConferenceCamera = 0;
        g_nPrevLoginState = LoginState::LoggedOut;
        g_nLoginState = LoginState::LoggedIn;
        m_window->LoginView().OnLoginStateChanged();
        EnterMeeting();
        EXPECT_EQ(c.meetingWidth, camera->width) << "the meeting's size";
        m_window->Meeting().LeaveConference();
        PumpFor(100);
        EXPECT_EQ(LoginState::LoggedIn, g_nLoginState);
        EXPECT_EQ(c.width, camera->width);
        EXPECT_EQ(c.height, camera->height);
        Close();
    }
    *option = savedOption;
    m_modules.zed = 0;
}

// A start that fails (the file dialog cancelled) leaves nothing running: the
// camera gets back the size configured before, the window does not stay on
// top, and the buttons offer the start again.
TEST_F(ConfCommandsTest, FailedStartsLeaveNothingRunning)
{
    InterlockedExchange(&g_bVoiceFlowing, 1);
    COptionConfig* option = theApp.m_config.GetOptionConfig();
    const COptionConfig savedOption = *option;
    option->record_auto_save = 0;
    option->record_resolution2 = 0;
    RecordingSaveChooser previous = SetRecordingSaveChooser(&CancelSaveDialog);
    m_modules.zed = 1;
    m_modules.count = 1;
    Open(0);
    const CCameraConfig configured = *theApp.m_config.GetCameraConfig();
    ASSERT_NE(320, configured.width) << "the recording's size differs from the configured one";

    Click(7);
    EXPECT_FALSE(m_window->Recording().IsCameraRecording());
    EXPECT_EQ(0, g_bCameraRecording);
    EXPECT_EQ(configured.width, theApp.m_config.GetCameraConfig()->width);
    EXPECT_EQ(configured.height, theApp.m_config.GetCameraConfig()->height);
    EXPECT_TRUE(IsWindowEnabled(*m_window->ToolButtons().GetButton(7)));

    EnterMeeting();
    ASSERT_TRUE(IsWindowVisible(*m_window->ToolButtons().GetButton(8)));
    Click(8);
    EXPECT_FALSE(m_window->Recording().IsWindowRecording());
    EXPECT_EQ(0, GetWindowLongW(m_window->m_hWnd, GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_EQ(L"", std::wstring(m_window->GetStatusText()));
    EXPECT_TRUE(IsWindowEnabled(*m_window->ToolButtons().GetButton(8)));

    SetRecordingSaveChooser(previous);
    *option = savedOption;
}
