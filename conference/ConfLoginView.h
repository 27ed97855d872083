// The conference window's login and its views by the login state. The login
// button logs in (the login box, then CLoginSequence, whose outcome becomes
// a box or the logged-in state), logs out, or leaves the meeting; each
// change of the state shows its view: logged out without the chat (and in
// UI type 0 without the user list), logged in with the user list, in a
// meeting with the chat, which this object owns.
//
// UI thread only.
#pragma once

#include <windows.h>

#include "classlib/window/WindowOwner.h"

class CDlgChat;
class CDlgConfceEx;
class CUserListPlace;
enum class LoginState : int;

// Sets the login state, keeping the one before (g_nPrevLoginState).
void SetLoginState(LoginState state);
// The own picture and voice go out to the meeting, or not.
void SetDataSend(int on);
// Lets the thread's messages run times times, pausing pauseMs after each; a
// quit met here stays posted for the loop that owns it.
void PumpMessages(int times, DWORD pauseMs);

class CConfLoginView
{
public:
    // window: the conference window, which owns this object and userLists.
    CConfLoginView(CDlgConfceEx& window, CUserListPlace& userLists);
    ~CConfLoginView();
    CConfLoginView(const CConfLoginView&) = delete;
    CConfLoginView& operator=(const CConfLoginView&) = delete;

    // 1 when logged in; 0 when cancelled or failed (after its message).
    int Login();
    void Logout();
    // Logs in when logged out, out when logged in, leaves a meeting.
    void OnLoginButton();
    // WM_RUN_LOGIN_BUTTON: the login button's action; its result.
    LRESULT OnRunLoginButton();
    // The timer of the login at start (UI type 1): the login, then the own
    // media, which start in the login box's loop, behind the login's start.
    void OnLoginAtStartTimer();
    // Shows the view of the login state that has just been set.
    void OnLoginStateChanged();

    // Null but in a meeting of UI types 0 and 2.
    CDlgChat* GetChat() const { return m_chat.Get(); }
    // A meeting's chat, where the UI type has one.
    void OpenChat();
    void DestroyChat();

private:
    void ShowLoggedOutView();
    void ShowLoggedInView();
    // UI type 2: the list and its button follow the login.
    void ShowListOfLogin(bool loggedIn);

    CDlgConfceEx& m_window;
    CUserListPlace& m_userLists;
    WindowOwner<CDlgChat> m_chat;
};
