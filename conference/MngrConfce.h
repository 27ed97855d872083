// The room manager: which meeting room the user is in. It joins a room on
// the conference server and on the media relay, leaves it, announces it, and
// keeps the room's participant list current as others enter and leave.
// Every relay send of the program asks it whether the user is in a room.
//
// UI thread. AddUser and RemoveUser hold the room manager's class-wide lock
// while they change the participant list.
#pragma once

#include <memory>

#include "classlib/window/Wnd.h"
#include "conference/ConfRecords.h"
#include "foundation/MultiThreadSync.h"

const UINT IDC_ROOM_MANAGER = 4101;
const UINT WM_ROOM_QUERY_A = WM_USER + 157;
const UINT WM_ROOM_QUERY_B = WM_USER + 158;

class CMngrConfce : public CWnd, public CMultiThreadSync<CMngrConfce>
{
public:
    CMngrConfce();
    ~CMngrConfce() override;

    int GetRoom() const { return m_room; }
    // In a room: a room number and its record.
    bool IsInRoom() const { return m_room != 0 && m_roomInfo != nullptr; }
    // The current room's record, or null.
    const CSubRoomInfo* GetRoomInfo() const { return m_roomInfo.get(); }

    // Joins room on the server (38, then 50), on the relay, and loads its
    // participants; 1 when all three succeed. Every failure leaves the
    // manager in no room; the server's and the relay's refusals and a failed
    // participant list have been shown to the user.
    int JoinRoom(int room);
    // 46 with the current room; 1 when the server answers with status 2.
    int NotifyRoom();
    // 51 (its answer not examined), the relay conference's exit, no room.
    // The participant list keeps its records until the next join.
    void LeaveRoom();
    // No room, without a word to the server or the relay: for a connection
    // that is gone.
    void ResetRoom();

    // A user entered room (event 55): when it is the current room, fetches
    // the user's record (176) into the participant list; 1 when done.
    int AddUser(int room, const wchar_t* userId);
    // A user left (event 56, or logged out): while in a room, the user goes
    // from the participant list, whatever room the event names.
    void RemoveUser(int room, const wchar_t* userId);

    // From the current room, whatever its number (as RemoveUser).
    void RemoveUser(const wchar_t* userId) { RemoveUser(m_room, userId); }
    // Whether the own user is the current room's owner (its text 1,
    // ignoring case); false in no room.
    bool IsOwnRoom() const;

    // The manager as a hidden child window of parent (identifier
    // IDC_ROOM_MANAGER); it answers WM_ROOM_QUERY_A and WM_ROOM_QUERY_B
    // with 1 and does nothing else.
    BOOL Create(CWnd* parent);

    // 38 for room into a new current record; 0 (no record) on failure.
    int LoadRoomInfo(int room);
    // Parses one room record into the current record; 1 once field 11 was read.
    int ParseRoomInfo(const wchar_t* text, int length);

protected:
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    void ShowMessage(const wchar_t* text);

    int m_room;                                // 0: in no room
    std::unique_ptr<CSubRoomInfo> m_roomInfo;  // the current room, or null
};

extern CMngrConfce g_mngrConfce;
