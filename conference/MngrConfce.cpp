/*
 * Takes the user into one meeting room and out again, keeping the room number and the room record
 * as the shared state that IsInRoom tests. JoinRoom goes through the room record, the server's
 * join, the relay and the participant list in that order, and a failure after the server's join
 * undoes it through LeaveRoom. AddUser and RemoveUser then apply the room events to the
 * participant list under the class-wide lock.
 */
#include "conference/MngrConfce.h"

#include <vector>

#include "classlib/window/MessageBox.h"
#include "conference/MngrConfUserList.h"
#include "conference/MngrServer.h"
#include "conference/MngrSubRoomList.h"
#include "conference/ServerProtocol.h"
#include "foundation/AppGlobals.h"
#include "foundation/LoadResString.h"
#include "foundation/LoggerBinding.h"
#include "media/bindings/ModuleStarter.h"
#include "resources/resource.h"

CMngrConfce::CMngrConfce() : m_room(0)
{
}

CMngrConfce::~CMngrConfce()
{
}

void CMngrConfce::ShowMessage(const wchar_t* text)
{
    ShowMessageBox(nullptr, text, g_strAppTitle, MB_TOPMOST | MB_ICONINFORMATION);
}

int CMngrConfce::LoadRoomInfo(int room)
{
    m_roomInfo.reset();
    std::vector<wchar_t> reply(kServerBufferChars, L'\0');
    int length = 0;
    if (!g_mngrServer.GetSubRoomInfo(room, reply.data(), length))
        return 0;
    // ParseRoomInfo fills the current record and fails without one, so it is created first. A
    // record that parses only in part is dropped again, which keeps IsInRoom false.
    m_roomInfo.reset(new CSubRoomInfo);
    if (!ParseRoomInfo(reply.data(), length)) {
        m_roomInfo.reset();
        return 0;
    }
    return 1;
}

int CMngrConfce::ParseRoomInfo(const wchar_t* text, int length)
{
    if (m_roomInfo == nullptr)
        return 0;
    return ParseSubRoomRecord(text, length, *m_roomInfo, &LogRoomField) ? 1 : 0;
}

int CMngrConfce::JoinRoom(int room)
{
    if (!LoadRoomInfo(room))
        return 0;
    // Set before the join is answered; the failure branch must therefore clear both the number and
    // the record. LeaveRoom in the later branches sends this number.
    m_room = room;
    if (!g_mngrServer.JoinRoom(room, g_strConfUserId, m_roomInfo->text1, m_roomInfo->text4, 1)) {
        const CMngrServer::RequestEnd end = g_mngrServer.GetLastEnd();
        // Unanswered, the join may still have been taken: the server would
        // keep the user in that room while the user meets elsewhere. Leaving
        // it comes before anything else is asked.
        if (end == CMngrServer::TimedOut)
            g_mngrServer.LeaveRoom(room, g_strConfUserId);
        m_roomInfo.reset();
        m_room = 0;
        if (end != CMngrServer::ConnectionFailed)
            ShowMessage(g_mngrServer.GetErrorText());
        return 0;
    }
    if (!GetModuleStarter().ProxyConfJoin(static_cast<unsigned long>(room))) {
        LeaveRoom();
        ShowMessage(LoadResString(IDS_ROOM_ENTER_FAILED));
        return 0;
    }
    if (!g_mngrConfUserList.Load(room)) {
        // Read before LeaveRoom, which makes a request of its own.
        const CMngrServer::RequestEnd end = g_mngrServer.GetLastEnd();
        LeaveRoom();
        if (end != CMngrServer::ConnectionFailed)
            ShowMessage(CMngrServer::FailureText(end, LoadResString(IDS_ROOM_USERLIST_FAILED)));
        return 0;
    }
    return 1;
}

int CMngrConfce::NotifyRoom()
{
    return g_mngrServer.NotifyRoom(m_room);
}

void CMngrConfce::LeaveRoom()
{
    // The request needs the room number, so ResetRoom comes last. In no room it still goes out,
    // with room 0.
    g_mngrServer.LeaveRoom(m_room, g_strConfUserId);
    GetModuleStarter().ProxyConfExit();
    ResetRoom();
}

void CMngrConfce::ResetRoom()
{
    m_roomInfo.reset();
    m_room = 0;
}

int CMngrConfce::AddUser(int room, const wchar_t* userId)
{
    LogWriteln(0, L"CMngrConfce::AddUser 룸 입장 ==> ID : %s", userId);
    // Comparing numbers alone would let room 0 through while the user is in no room.
    if (!IsInRoom() || room != m_room)
        return 0;
    // The server is asked without the lock; the list changes under it.
    std::vector<wchar_t> reply(kServerBufferChars, L'\0');
    int length = 0;
    if (!g_mngrServer.GetRoomUserInfo(userId, reply.data(), length))
        return 0;
    CSyncGuard guard;
    // The result is not examined: a user who is already listed is not added twice, and AddUser
    // still returns 1.
    g_mngrConfUserList.ParseRecord(reply.data(), length);
    return 1;
}

void CMngrConfce::RemoveUser(int room, const wchar_t* userId)
{
    CSyncGuard guard;
    LogWriteln(0, L"CMngrConfce::RemoveUser 룸 퇴장 ==> ID : %s, 룸번호 : %d", userId, room);
    // After LeaveRoom the list keeps its records, and a late event must not change them.
    if (IsInRoom())
        g_mngrConfUserList.Remove(userId);
}

bool CMngrConfce::IsOwnRoom() const
{
    // IsInRoom comes first because it also guarantees the record that is read next.
    return IsInRoom() && SameIdIgnoringCase(g_strConfUserId, m_roomInfo->text1);
}

BOOL CMngrConfce::Create(CWnd* parent)
{
    // The empty rectangle and the lack of WS_VISIBLE keep the window hidden. WS_CHILD needs a
    // parent window.
    RECT empty = {0, 0, 0, 0};
    return CreateEx(0, nullptr, L"", WS_CHILD, empty, parent != nullptr ? parent->m_hWnd : nullptr,
                    IDC_ROOM_MANAGER);
}

bool CMngrConfce::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    if (message == WM_ROOM_QUERY_A || message == WM_ROOM_QUERY_B) {
        result = 1;
        return true;
    }
    return CWnd::OnMessage(message, wParam, lParam, result);
}
