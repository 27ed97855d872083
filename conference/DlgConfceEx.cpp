#include "conference/DlgConfceEx.h"

#include "classlib/window/MessageBox.h"
#include "conference/MngrConfce.h"
#include "foundation/AppGlobals.h"
#include "foundation/LoadResString.h"
#include "foundation/LoggerBinding.h"
#include "outside/include/ruvoserver.h"
#include "resources/resource.h"

CDlgConfceEx::CDlgConfceEx(CWnd* parent) : CDialog(IDD_DLGCONFCEEX, parent), m_activeDialog(nullptr)
{
}

BOOL CDlgConfceEx::CreateWindowFor(CWnd* mainDialog)
{
    return Create(IDD_DLGCONFCEEX, mainDialog);
}

bool CDlgConfceEx::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    switch (message) {
    case WM_SERVER_CONNECTION_LOST:
        result = OnServerConnectionLost();
        return true;
    case WM_DESTROY:
        OnDestroy();
        break;  // the default processing follows
    }
    return CDialog::OnMessage(message, wParam, lParam, result);
}

LRESULT CDlgConfceEx::OnServerConnectionLost()
{
    LogWriteln(0, L"CDlgConfceEx : server connection lost");
    ShowMessageBox(m_hWnd, LoadResString(IDS_SERVER_CONNECTION_LOST), g_strAppTitle, MB_OK | MB_ICONINFORMATION);
    return 1;
}

void CDlgConfceEx::OnDestroy()
{
    // No server event may follow the window: it logs out and disconnects.
    RuvoServer_DisconnectFromServer();
    LogWriteln(0, L"CDlgConfceEx : destroyed, disconnected from the server");
}

void CDlgConfceEx::LeaveProgram()
{
    CStringW question = LoadResString(IDS_LEAVE_PROGRAM);
    if (ShowMessageBox(m_hWnd, question, g_strAppTitle, MB_YESNO | MB_ICONQUESTION) == IDNO)
        return;
    if (HWND mainWindow = g_hMainDlgWnd)
        ::PostMessageW(mainWindow, WM_CLOSE, 0, 0);
}

void CDlgConfceEx::OnCancel()
{
    // Escape and the close box leave the program only after the question.
    LeaveProgram();
}

void CDlgConfceEx::OnUserLogin(const wchar_t* userId)
{
    LogWriteln(0, L"사용자 로그인 => ID : %s", userId);
}

void CDlgConfceEx::OnUserLogout(const wchar_t* userId)
{
    LogWriteln(0, L"사용자 로그아웃 => ID : %s", userId);
    OnUserLeaveRoom(0, userId);
}

void CDlgConfceEx::OnUserEnterRoom(int room, const wchar_t* userId)
{
    LogWriteln(0, L"사용자 회의실 입장 => ID : %s, 룸번호 : %d", userId, room);
    g_mngrConfce.AddUser(room, userId);
}

void CDlgConfceEx::MarkUserRoom(const wchar_t*, int)
{
}

void CDlgConfceEx::OnUserLeaveRoom(int room, const wchar_t* userId)
{
    LogWriteln(0, L"사용자 회의실 퇴장 => ID : %s, 룸번호 : %d", userId, room);
    g_mngrConfce.RemoveUser(room, userId);
}

void CDlgConfceEx::UnmarkUserRoom(const wchar_t*, int)
{
}

void CDlgConfceEx::OnInvitation(const wchar_t* senderId, int room, int tick)
{
    CInvitation invitation;
    invitation.inviterId = senderId;
    invitation.room = room;
    invitation.tick = tick;
    m_invitations.push_back(invitation);
    if (m_hWnd != nullptr)
        PostMessage(WM_INVITATION, 0, room);
}

void CDlgConfceEx::OnInviteReply(const wchar_t* senderId, int value)
{
    LogWriteln(0, L"CDlgConfceEx : answer %d to the invitation from %s", value, senderId);
}

bool CDlgConfceEx::TakeInvitation(CInvitation& invitation)
{
    if (m_invitations.empty())
        return false;
    invitation = m_invitations.front();
    m_invitations.pop_front();
    return true;
}

void CDlgConfceEx::AdoptInvitation(const CInvitation& invitation)
{
    m_peerId = invitation.inviterId;
    g_nVideoDataId = invitation.tick;
}
