/*
 * Creates the user list on demand and keeps its place and visibility in step with the conference
 * window. In the Standard UI type the list is placed beside the window in screen coordinates and
 * moved along with it; in the others it gets a rectangle computed from the client area.
 * HideWindows and OnWindowShown record what was visible or maximized, and RestoreWindows reads it
 * back, so hiding has to come before restoring.
 */
#include "conference/UserListPlace.h"

#include "conference/ConfLayout.h"
#include "conference/DlgUserList.h"
#include "foundation/AppGlobals.h"

using conflayout::Rect;

// The user's place starts as an empty rectangle and stays so until OnUserListMoved reports a move.
CUserListPlace::CUserListPlace(CWnd& window, CUserListOwner& owner)
    : m_window(window), m_owner(owner), m_shown(false), m_shownBeforeHiding(false), m_userPlace{0, 0, 0, 0}, m_wasMaximized(false)
{
}

CUserListPlace::~CUserListPlace() = default;

bool CUserListPlace::HasListWindow() const
{
    // The object can outlive its window, because MFC clears m_hWnd when a window is destroyed;
    // both are therefore tested.
    return m_userList && m_userList->m_hWnd != nullptr;
}

void CUserListPlace::ShowUserListWindow()
{
    // A list that already exists only gets its contents refreshed; it is neither moved nor shown
    // here.
    if (m_userList) {
        m_userList->Refresh();
        return;
    }
    m_userList.Reset(new CDlgUserList(&m_window, m_owner));
    if (!m_userList->CreateList(&m_window, g_nUiType != UiType::Standard)) {
        // Dropping the object lets the next call try again; otherwise the test at the top would
        // find it and only refresh a list without a window.
        m_userList.Reset();
        return;
    }
    if (g_nUiType == UiType::Standard) {
        PlaceUserListBeside(true);
        return;
    }
    CRect client;
    m_window.GetClientRect(&client);
    const Rect r = conflayout::UserListRect(static_cast<int>(g_nUiType), conflayout::Size{client.Width(), client.Height()});
    m_userList->SetWindowPos(nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                             SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

void CUserListPlace::DestroyUserList()
{
    m_userList.Reset();
}

void CUserListPlace::SetShown(bool shown)
{
    // Kept even when there is no list, because ShowUserListAgain reads it in the Custom UI type.
    m_shown = shown;
    if (m_userList)
        m_userList->ShowWindow(shown ? SW_SHOW : SW_HIDE);
}

void CUserListPlace::KeepWithinWorkArea()
{
    const HWND window = m_window.m_hWnd;
    // A maximized or minimized window is left alone, since its current rectangle is not its normal
    // place.
    if (window == nullptr || ::IsZoomed(window) || ::IsIconic(window))
        return;
    CRect rect;
    m_window.GetWindowRect(&rect);
    MONITORINFO monitor = {};
    // GetMonitorInfoW fails unless the size is filled in first.
    monitor.cbSize = sizeof(monitor);
    if (!::GetMonitorInfoW(::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor))
        return;
    const RECT& work = monitor.rcWork;
    const Rect r = conflayout::MovedInto(Rect{rect.left, rect.top, rect.right, rect.bottom},
                                         Rect{work.left, work.top, work.right, work.bottom});
    // Moves only when the corner changed, so a window already inside causes no further move
    // messages.
    if (r.left != rect.left || r.top != rect.top)
        m_window.SetWindowPos(nullptr, r.left, r.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CUserListPlace::PlaceUserListBeside(bool show)
{
    const HWND window = m_window.m_hWnd;
    if (g_nUiType != UiType::Standard || !HasListWindow() || ::IsIconic(window))
        return;
    CRect rect;
    m_window.GetWindowRect(&rect);
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof(monitor);
    // Falls back to the whole primary screen, so the list still gets a place; KeepWithinWorkArea
    // gives up in the same case.
    if (!::GetMonitorInfoW(::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor))
        ::SetRect(&monitor.rcWork, 0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN));
    const RECT& work = monitor.rcWork;
    const RECT& user = m_userPlace;
    const Rect r = conflayout::UserListBeside(Rect{rect.left, rect.top, rect.right, rect.bottom},
                                              Rect{work.left, work.top, work.right, work.bottom},
                                              Rect{user.left, user.top, user.right, user.bottom});
    m_userList->PlaceAt(RECT{r.left, r.top, r.right, r.bottom}, show);
}

void CUserListPlace::FollowWindow()
{
    // A hidden list is not moved along; ShowUserListAgain places it anew before showing it.
    if (HasListWindow() && m_userList->IsWindowVisible())
        PlaceUserListBeside(false);
}

void CUserListPlace::OnUserListMoved(const RECT& rect)
{
    m_userPlace = rect;
}

void CUserListPlace::ShowUserListAgain()
{
    if (g_nLoginState == LoginState::LoggedOut)
        return;
    if (!HasListWindow()) {
        ShowUserListWindow();
        return;
    }
    if (g_nUiType == UiType::Custom) {
        // The list button's own way, which lays the window out for the list.
        if (!m_shown)
            m_window.SendMessage(WM_COMMAND, MAKEWPARAM(conflayout::kFirstToolCommand + 11, BN_CLICKED), 0);
        return;
    }
    PlaceUserListBeside(false);
    m_userList->ShowWindow(::IsIconic(m_userList->m_hWnd) ? SW_RESTORE : SW_SHOW);
    // Raises the list above other windows and, without SWP_NOACTIVATE, also activates it.
    m_userList->SetWindowPos(HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

// The list's own WS_VISIBLE bit is read before anything is hidden. IsWindowVisible would also
// depend on the parents being visible.
void CUserListPlace::HideWindows()
{
    // In every UI type.
    m_shownBeforeHiding = HasListWindow() && (m_userList->GetStyle() & WS_VISIBLE) != 0;
    if (m_userList)
        m_userList->ShowWindow(SW_HIDE);
    m_window.ShowWindow(SW_HIDE);
}

void CUserListPlace::RestoreWindows()
{
    if (m_shownBeforeHiding && HasListWindow())
        m_userList->ShowWindow(SW_RESTORE);
    // Cleared after use, so that another restore without a hide does not bring up a list closed
    // since.
    m_shownBeforeHiding = false;
    m_window.ShowWindow(m_wasMaximized ? SW_SHOWMAXIMIZED : SW_RESTORE);
}

void CUserListPlace::OnWindowShown(bool shown)
{
    const HWND window = m_window.m_hWnd;
    // Recorded while hiding, for RestoreWindows and for the next show. The maximize command is
    // posted, so it runs after the current message is done.
    if (!shown)
        m_wasMaximized = ::IsZoomed(window) != FALSE;
    else if (m_wasMaximized && !::IsZoomed(window))
        ::PostMessageW(window, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
}

void CUserListPlace::SetUserListTopmost(BOOL on)
{
    // Both sides are reduced to true or false first, since a BOOL may hold any non-zero value; a
    // request for the present state does nothing.
    if (!HasListWindow() || (on != FALSE) == (g_bUserListTopmost != 0))
        return;
    m_userList->SetWindowPos(on ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    g_bUserListTopmost = on ? 1 : 0;
}
