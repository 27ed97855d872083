// The conference window, the user's main window, as far as the start-up and
// the server event intake use it. The conference client grows this class.
#pragma once

#include <deque>

#include "classlib/window/Dialog.h"
#include "foundation/MultiThreadSync.h"
#include "foundation/PacketQueue.h"

// Posted to itself for each invitation received; lParam is the room.
const UINT WM_INVITATION = WM_USER + 161;
// Posted by the server event callback when the server connection is lost.
const UINT WM_SERVER_CONNECTION_LOST = WM_USER + 163;

// An invitation received and not yet answered.
struct CInvitation
{
    CStringW inviterId;
    int room = 0;
    int tick = 0;     // the inviter's video data identifier for the meeting
};

class CDlgConfceEx : public CDialog, public CMultiThreadSync<CDlgConfceEx>
{
public:
    explicit CDlgConfceEx(CWnd* parent = nullptr);

    // Creates the window from its template with the main dialog as parent.
    virtual BOOL CreateWindowFor(CWnd* mainDialog);

    void SetActiveDialog(CWnd* dialog) { m_activeDialog = dialog; }
    CWnd* GetActiveDialog() const { return m_activeDialog; }

    // Asks whether to leave the program; unless the answer is No the main
    // dialog is told to close.
    void LeaveProgram();

    // Server events, from the event dispatcher on the UI thread.
    virtual void OnUserLogin(const wchar_t* userId);
    // Also treats the user as leaving its room.
    virtual void OnUserLogout(const wchar_t* userId);
    // Asks the room manager to add the user.
    virtual void OnUserEnterRoom(int room, const wchar_t* userId);
    virtual void MarkUserRoom(const wchar_t* userId, int room);
    // Asks the room manager to remove the user.
    virtual void OnUserLeaveRoom(int room, const wchar_t* userId);
    virtual void UnmarkUserRoom(const wchar_t* userId, int room);

    // Control texts, from the control-text reader. An invitation waits,
    // with its inviter and tick, until the window answers it: the meeting
    // that runs keeps its peer and video data identifier meanwhile.
    virtual void OnInvitation(const wchar_t* senderId, int room, int tick);
    virtual void OnInviteReply(const wchar_t* senderId, int value);

    // The oldest invitation not yet answered; false when none waits.
    bool TakeInvitation(CInvitation& invitation);
    // An accepted invitation: its inviter becomes the peer and its tick the
    // video data identifier.
    void AdoptInvitation(const CInvitation& invitation);
    const CStringW& GetPeerId() const { return m_peerId; }
    void SetPeerId(const wchar_t* peerId) { m_peerId = peerId; }

protected:
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    void OnCancel() override;

private:
    LRESULT OnServerConnectionLost();
    void OnDestroy();

    CWnd* m_activeDialog;
    CPacketQueue m_queue;  // the conference client's own queue; nothing uses it yet
    CStringW m_peerId;     // the other participant of the meeting
    std::deque<CInvitation> m_invitations;  // received, oldest first
};
