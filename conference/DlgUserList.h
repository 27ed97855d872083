// The user list: the users logged in to the conference server, with a mark
// for those in a meeting room. The user searches it by name and invites the
// selected user; in UI type 1 it also ends the conference. In UI type 0 it
// is a window of its own without a caption, moved by dragging its client area. The conference
// window creates it as its owner (CUserListOwner), fills it after the login
// and hands it the server's login, logout and room events.
//
// UI thread only; the logged-in user list is read without a lock.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include "classlib/String.h"
#include "conference/UserListOwner.h"
#include "foundation/library/controlslib/BtnSkin.h"
#include "foundation/library/controlslib/DlgSkin.h"

// The search box: releasing Enter starts the parent's search.
class CEditSearch : public CWnd
{
public:
    BOOL Create(CWnd* parent, UINT id);

protected:
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
};

class CDlgUserList : public CDlgSkin
{
public:
    enum Button { Minimise = 0, Maximise, Close, SearchButton, Call, ExitConference, ButtonCount };
    enum { FirstButtonId = 4096 };

    // owner: what the list's invitations and its end of a conference go to;
    // it outlives the list.
    CDlgUserList(CWnd* parent, CUserListOwner& owner);
    ~CDlgUserList() override;

    // child: a child of the conference window (UI types 1 and 2), else a
    // window of its own beside it (UI type 0).
    BOOL CreateList(CWnd* conferenceWindow, bool child);

    // Rebuilds the rows from the logged-in users, the own user left out;
    // with a filter only names that contain it (case-sensitive).
    void Fill(const wchar_t* filter);
    void Refresh() { Fill(nullptr); }
    void AddUser(const wchar_t* userId);
    void RemoveUser(const wchar_t* userId);
    void SetInRoom(const wchar_t* userId, int room);
    void SetOutOfRoom(const wchar_t* userId, int room);
    void SetConferenceState(int inConference);
    int GetConferenceState() const { return m_inConference; }
    void Clear();
    void Search();

    // Rows: their count, a row's identifier and mark, the row of an
    // identifier (ignoring case; -1 when none), the selection (-1: none).
    int GetCount() const;
    CStringW GetUserId(int row) const;
    CStringW GetUserName(int row) const;
    int GetMark(int row) const;
    int FindRow(const wchar_t* userId) const;
    int GetSelectedRow() const;
    void SelectRow(int row);

    CBtnSkin* GetButton(int index) const { return index >= 0 && index < ButtonCount ? m_buttons[index] : nullptr; }
    HWND GetListWindow() const { return m_list; }
    HWND GetSearchWindow() const { return m_search.m_hWnd; }

    struct Placement {
        RECT list;        // left, top, right, bottom
        RECT searchBox;
        POINT search;
        POINT call;
        POINT exitConference;
        int nameWidth;    // 0: unchanged
    };
    // Where the controls go in a client area of cx by cy; buttons of width
    // buttonWidth (search and call).
    static Placement LayoutFor(int uiType, int cx, int cy, int searchWidth, int callWidth);
    // A border drag that would make the window smaller than 150 by 600 stops there.
    static void ApplySizingLimits(UINT edge, RECT& rect);

    int CallSelected();
    void UpdateCallButton();

    // A window of its own (UI type 0): puts it at the screen rectangle, and
    // shows it there without taking the activation when show is set. A
    // window manager may put a window it maps where it likes, whatever place
    // it was given (fluxbox does): what moves the list in the first seconds,
    // other than the user, is undone. Where the user moves it goes to the owner.
    void PlaceAt(const RECT& rect, bool show);

protected:
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}

private:
    int OnCreate();
    void OnDestroy();
    void OnSize(int cx, int cy);
    void OnButton(int index);
    void AppendRow(const wchar_t* name, const wchar_t* userId, int mark);
    void SetMark(int row, int mark);

    CUserListOwner& m_owner;
    RECT m_place;          // where PlaceAt put the list, on the screen
    DWORD m_placeUntil;    // tick until which a move not by the user is undone; 0: none
    bool m_userMoving;     // between the start and the end of the user's move
    CBtnSkin* m_buttons[ButtonCount];
    CEditSearch m_search;
    HWND m_list;
    HIMAGELIST m_images;
    int m_inConference;
};
