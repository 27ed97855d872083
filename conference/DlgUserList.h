// The user list window: the users logged in to the conference server, with a
// mark for those in a meeting room. Double-clicking a user invites that user.
// The conference window creates it in the logged-in view: as its child in
// UI types 1 and 2, beside it in UI type 0.
#pragma once

#include <vector>

#include "classlib/String.h"
#include "classlib/window/Controls.h"
#include "classlib/window/Dialog.h"

class CDlgUserList : public CDialog
{
public:
    explicit CDlgUserList(CWnd* parent);

    // child: a child of the conference window, else a window of its own.
    BOOL CreateList(CWnd* conferenceWindow, bool child);

    // Fills the list from the logged-in user list, this user left out.
    void Refresh();
    void AddUser(const wchar_t* userId);
    void RemoveUser(const wchar_t* userId);
    void MarkRoom(const wchar_t* userId, int room);
    void UnmarkRoom(const wchar_t* userId);
    void Clear();
    // Whether a conference runs (its partner's row keeps the room mark).
    void SetConference(bool running) { m_conference = running; }
    bool InConference() const { return m_conference; }

    // The identifiers listed, in order, and the row of one (-1 when absent).
    int GetCount() const;
    CStringW GetUserId(int row) const;
    int FindRow(const wchar_t* userId) const;

    BOOL OnInitDialog() override;
    void OnOK() override {}
    // The close box hides the window; the conference window shows it again.
    void OnCancel() override;

protected:
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    struct Row {
        CStringW id;
        int room;
    };
    void Show();
    void Layout();

    CControl m_list;
    std::vector<Row> m_rows;
    bool m_conference;
};
