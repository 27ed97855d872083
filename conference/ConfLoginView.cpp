/*
 * Logs the user in and out and rebuilds the conference window for the new login state. A change
 * takes two steps in a fixed order: SetLoginState records the new state and the one before it in
 * globals, then OnLoginStateChanged reads them and shows the matching view. Login and Logout do
 * both themselves, and the meeting code uses the same pair when a meeting starts or ends. Showing
 * a meeting lets messages run, so the state may have changed again by the time OnLoginStateChanged
 * returns.
 */
#include "conference/ConfLoginView.h"

#include <wininet.h>

#include "classlib/window/MessageBox.h"
#include "classlib/window/WinApp.h"
#include "conference/DlgChat.h"
#include "conference/DlgConfceEx.h"
#include "conference/DlgLogin.h"
#include "conference/DlgUserList.h"
#include "conference/LoginSequence.h"
#include "conference/MngrServer.h"
#include "conference/UserListPlace.h"
#include "foundation/AppGlobals.h"
#include "foundation/ConfigStore.h"
#include "foundation/LoadResString.h"
#include "foundation/LoggerBinding.h"
#include "media/bindings/MngrAudioLib.h"
#include "media/bindings/MngrVideoLib.h"
#include "media/bindings/ModuleStarter.h"
#include "resources/resource.h"

void SetLoginState(LoginState state)
{
    // Only one step back is kept: after InConference, LoggedIn, LoggedOut the previous state is
    // LoggedIn. The view must therefore be shown before the next change, or the end of a meeting
    // goes unnoticed.
    g_nPrevLoginState = g_nLoginState;
    g_nLoginState = state;
    LogWriteln(0, L"CDlgConfceEx : login state %d", static_cast<int>(state));
}

void SetDataSend(int on)
{
    g_mngrAudioLib.SetDataSend(on);
    g_mngrVideoLib.SetDataSend(on);
}

void PumpMessages(int times, DWORD pauseMs)
{
    for (int i = 0; i < times; ++i) {
        // The call without arguments picks the other overload, so this is no recursion.
        if (!::PumpMessages())
            return;
        if (pauseMs > 0)
            ::Sleep(pauseMs);
    }
}

CConfLoginView::CConfLoginView(CDlgConfceEx& window, CUserListPlace& userLists)
    : m_window(window), m_userLists(userLists)
{
}

CConfLoginView::~CConfLoginView() = default;

int CConfLoginView::Login()
{
    DWORD flags = 0;
    // A missing connection is not final: the user may answer Yes and try the login anyway.
    if (!InternetGetConnectedState(&flags, 0) &&
        ShowMessageBox(m_window.m_hWnd, LoadResString(IDS_NO_INTERNET), g_strAppTitle,
                       MB_YESNO | MB_TOPMOST | MB_ICONQUESTION) == IDNO)
        return 0;
    LogWriteln(1, L"CDlgConfceEx::Login 1");
    m_window.m_meeting.ForgetLoss();
    CDlgLogin dialog(&m_window);
    if (dialog.DoModal() != IDOK)
        return 0;
    HCURSOR previousCursor = ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
    // The destructor puts the cursor back at each return below, so no case of the switch has to.
    struct CursorBack {
        HCURSOR cursor;
        ~CursorBack() { ::SetCursor(cursor); }
    } cursorBack = {previousCursor};

    const LoginOutcome outcome = CLoginSequence().Run(dialog.GetName());
    switch (outcome.result) {
    case LoginResult::LoggedIn:
        break;
    case LoginResult::IdInUse:
        m_window.m_meeting.ShowBox(outcome.text, MB_TOPMOST | MB_ICONINFORMATION);
        return 0;
    case LoginResult::Refused:
        m_window.m_meeting.ShowRequestFailure(outcome.text);
        return 0;
    // This outcome and NoRelayAnswer undo the login through Logout before the user is told; the
    // other failures return without it.
    case LoginResult::AddressRefused:
        Logout();
        m_window.m_meeting.ShowRequestFailure(outcome.text);
        return 0;
    case LoginResult::NoRelayAnswer:
        Logout();
        m_window.m_meeting.ShowBox(outcome.text, MB_TOPMOST | MB_ICONERROR);
        return 0;
    case LoginResult::ServerUnreachable:
    case LoginResult::NoNetworkInfo:
        m_window.m_meeting.ShowBox(outcome.text, MB_TOPMOST | MB_ICONERROR);
        return 0;
    }
    LogWriteln(1, L"CDlgConfceEx::Login 10");
    // The state comes first, because OnLoginStateChanged chooses the view by it.
    SetLoginState(LoginState::LoggedIn);
    LogWriteln(1, L"CDlgConfceEx::Login 11");
    OnLoginStateChanged();
    LogWriteln(1, L"CDlgConfceEx::Login 12");
    if (g_nUiType == UiType::Custom)
        ShowListOfLogin(true);
    return 1;
}

void CConfLoginView::Logout()
{
    // Sending stops before the connections it uses are closed, and the state changes only after
    // that.
    SetDataSend(0);
    g_mngrServer.Disconnect();
    GetModuleStarter().ProxyConfExit();
    GetModuleStarter().ProxyLogout();
    SetLoginState(LoginState::LoggedOut);
    m_window.m_toolButtons.UpdateLoginImage();
    OnLoginStateChanged();
    if (CDlgUserList* list = m_userLists.GetUserList())
        list->Clear();
    if (g_nUiType == UiType::Custom)
        ShowListOfLogin(false);
}

void CConfLoginView::ShowListOfLogin(bool loggedIn)
{
    m_userLists.SetShown(loggedIn);
    m_window.m_toolButtons.SetButtonImage(11, loggedIn ? IDS_BUTTON_SHOWLIST1 : IDS_BUTTON_SHOWLIST0);
    m_window.m_toolButtons.EnableButton(11, loggedIn);
    m_window.ArrangeLayout(1, 1);
}

void CConfLoginView::OnLoginButton()
{
    LogWriteln(0, L"CDlgConfceEx : login button in login state %d", static_cast<int>(g_nLoginState));
    // The state at the moment of the call decides, so code other than the button can use this too:
    // DetachRemoteUser ends a meeting this way.
    switch (g_nLoginState) {
    case LoginState::LoggedOut:
        Login();
        break;
    case LoginState::LoggedIn:
        Logout();
        break;
    case LoginState::InConference:
        m_window.m_meeting.LeaveConference();
        break;
    }
}

LRESULT CConfLoginView::OnRunLoginButton()
{
    OnLoginButton();
    return 1;
}

void CConfLoginView::OnLoginAtStartTimer()
{
    // A window timer repeats until it is killed; without this the login would be started again at
    // the next tick.
    m_window.KillTimer(kTimerLoginAtStart);
    m_window.PostMessage(WM_RUN_LOGIN_BUTTON);
    // Handled in the login box's loop, behind the login's start.
    m_window.PostMessage(WM_START_OWN_MEDIA);
}

void CConfLoginView::OnLoginStateChanged()
{
    switch (g_nLoginState) {
    case LoginState::LoggedOut:
        ShowLoggedOutView();
        m_window.ArrangeLayout(0, 1);
        m_window.m_camera.ForgetConferenceSize();
        return;
    case LoginState::LoggedIn:
        // The camera is restored only on the way back from a meeting; a fresh login comes from
        // LoggedOut and skips this.
        if (g_nPrevLoginState == LoginState::InConference)
            m_window.m_camera.RestoreAfterConference();
        ShowLoggedInView();
        return;
    case LoginState::InConference:
        m_window.m_meeting.ShowConferenceView();
        m_window.CentreOnDesktop();
        // Lets waiting messages run once before the camera is set. One of them may end the
        // meeting, hence the check that follows.
        PumpMessages(1, 0);
        if (!m_window.m_meeting.MeetingStillStarting(L"view"))
            return;
        m_window.m_camera.SetConferenceCamera();
        return;
    }
}

void CConfLoginView::ShowLoggedOutView()
{
    // In UI type Custom the list is kept here and Logout hides it through ShowListOfLogin.
    if (g_nUiType == UiType::Standard)
        m_userLists.DestroyUserList();
    DestroyChat();
    m_window.m_toolButtons.ShowButton(4, false);
    m_window.m_toolButtons.UpdateLoginImage();
    m_window.m_toolButtons.UpdateCaptureImages();
    m_window.m_toolButtons.PlaceToolButtons();
    m_window.m_toolButtons.UpdateToolButtons();
}

void CConfLoginView::ShowLoggedInView()
{
    DestroyChat();
    m_userLists.ShowUserListWindow();
    m_window.m_toolButtons.ShowButton(4, false);
    LogWriteln(0, L"비디오 설정");
    m_window.m_toolButtons.UpdateLoginImage();
    LogWriteln(0, L"로그인 버튼 설정");
    m_window.m_toolButtons.UpdateCaptureImages();
    LogWriteln(0, L"완료");
    m_window.m_toolButtons.PlaceToolButtons();
    m_window.m_toolButtons.UpdateToolButtons();
}

void CConfLoginView::OpenChat()
{
    DestroyChat();
    if (g_nUiType != UiType::Standard && g_nUiType != UiType::Custom)
        return;
    m_chat.Reset(new CDlgChat(&m_window));
    // When the window can't be created the owner is emptied, so GetChat gives null and AddChatLine
    // drops its lines.
    if (!m_chat->CreateChat(&m_window))
        m_chat.Reset();
}

void CConfLoginView::DestroyChat()
{
    m_chat.Reset();
}
