// The conference window's user list and where it goes. In UI types 1 and 2
// the list is a child of the window at the layout's place (in UI type 2 its
// button shows and hides it); in UI type 0 it is a window of its own beside
// the window (conflayout::UserListBeside), or where the user last put it.
// Also what the camera view asks while a picture is in full screen: the
// window and the list hidden and brought back as they were; and the window,
// not maximized, kept within the work area (conflayout::MovedInto).
//
// UI thread only.
#pragma once

#include <windows.h>

#include "classlib/window/WindowOwner.h"

class CDlgUserList;
class CUserListOwner;
class CWnd;

class CUserListPlace
{
public:
    // window: the conference window, which owns this object and is the
    // list's parent; owner: the list's owner, the conference window too.
    CUserListPlace(CWnd& window, CUserListOwner& owner);
    ~CUserListPlace();
    CUserListPlace(const CUserListPlace&) = delete;
    CUserListPlace& operator=(const CUserListPlace&) = delete;

    // Null until the list's window is created, and after it is destroyed.
    CDlgUserList* GetUserList() const { return m_userList.Get(); }

    // Creates the list and puts it where the UI type has it; an existing
    // list is filled again.
    void ShowUserListWindow();
    void DestroyUserList();

    // UI type 2: whether the list shows (its button, the login); setting it
    // shows or hides the list's window.
    bool IsShown() const { return m_shown; }
    void SetShown(bool shown);

    // Moves the window, not maximized, back within the work area where it
    // reaches past it.
    void KeepWithinWorkArea();
    // UI type 0: the list beside the window, shown there when show is set.
    void PlaceUserListBeside(bool show);
    // The window moved or changed its size: a list that shows beside it follows.
    void FollowWindow();
    // The user moved the list (UI type 0) to the screen rectangle.
    void OnUserListMoved(const RECT& rect);
    // Logged in: brings back a list the user hid (its close button, or the
    // list button of UI type 2).
    void ShowUserListAgain();

    // A picture in full screen hides the windows; coming back shows the list
    // again as it was, and the window maximized when it was.
    void HideWindows();
    void RestoreWindows();
    // WM_SHOWWINDOW of the window: whether it was maximized when hidden; it
    // is maximized again when it shows.
    void OnWindowShown(bool shown);
    void SetUserListTopmost(BOOL on);

private:
    bool HasListWindow() const;

    CWnd& m_window;
    CUserListOwner& m_owner;
    WindowOwner<CDlgUserList> m_userList;
    bool m_shown;
    bool m_shownBeforeHiding;  // what RestoreWindows brings back
    RECT m_userPlace;          // UI type 0: where the user last put the list; empty: nowhere
    bool m_wasMaximized;
};
