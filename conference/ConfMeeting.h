// The conference window's meeting: the invitations it sends and receives
// (the question about one received is its CInvitationPrompt's), the meeting's
// start and end, the server's user and room events, the loss of the server
// connection or of the relay's stream, and the media callbacks for
// whiteboard records and the remote video's size and rotation. Without a
// window of its own: it works the window it belongs to, whose timers and
// messages it is handed. The decisions are invitation::'s
// (conference/InvitationRules.h).
//
// It takes the server's events from the dispatcher (g_mngrCtrlPacket) for
// the window's lifetime. UI thread, but for FindFrameByUserId (the video
// library's thread: each pane is read under its lock) and the static media
// callbacks (the relay's and the video library's threads).
#pragma once

#include <deque>

#include "classlib/String.h"
#include "classlib/window/Types.h"
#include "conference/ConferenceEvents.h"
#include "conference/InvitationPrompt.h"
#include "conference/PromptBox.h"

class CDlgConfceEx;
enum class LoginState : int;

// An invitation received and not yet answered.
struct CInvitation
{
    CStringW inviterId;
    int room = 0;
    int tick = 0;     // the inviter's video data identifier for the meeting
};

class CMeeting : public CConferenceEvents
{
public:
    explicit CMeeting(CDlgConfceEx& window);
    ~CMeeting();

    // ------------------------------------------------ invitations
    // 1 when the conference started.
    int InviteUser(const wchar_t* userId);
    // Tells the partner and leaves the running meeting.
    void EndConference();
    void LeaveConference();

    // Server events, from the event dispatcher on the UI thread.
    void OnUserLogin(const wchar_t* userId) override;
    // Also treats the user as leaving its room.
    void OnUserLogout(const wchar_t* userId) override;
    void OnUserEnterRoom(int room, const wchar_t* userId) override;
    void MarkUserRoom(const wchar_t* userId, int room) override;
    void OnUserLeaveRoom(int room, const wchar_t* userId) override;
    void UnmarkUserRoom(const wchar_t* userId, int room) override;

    // Control texts, from the control-text reader. An invitation waits,
    // with its inviter and tick, until the window answers it: the meeting
    // that runs keeps its peer and video data identifier meanwhile.
    void OnInvitation(const wchar_t* senderId, int room, int tick) override;
    void OnInviteReply(const wchar_t* senderId, int value) override;

    // The oldest invitation not yet answered; false when none waits.
    bool TakeInvitation(CInvitation& invitation);
    const CStringW& GetPeerId() const { return m_peerId; }
    void SetPeerId(const wchar_t* peerId) { m_peerId = peerId; }

    int AttachRemoteUser(const wchar_t* userId);
    int DetachRemoteUser(const wchar_t* userId);

    // ------------------------------------------------ frames
    // The frame index (0 or 1) whose pane is in use and shows the user
    // (ignoring case), or -1.
    int FindFrameByUserId(const wchar_t* userId) const;
    // The first frame from start whose pane is not in use, or -1.
    int FindFreeFrame(int start) const;
    bool HasUserFrame(const wchar_t* userId) const { return FindFrameByUserId(userId) >= 0; }

    // ------------------------------------------------ the window's part
    // False, with a log line, once the meeting being started has ended while
    // its start let messages run (a lost server connection, a leave).
    bool MeetingStillStarting(const wchar_t* step) const;
    // The chat and the buttons of a meeting.
    void ShowConferenceView();
    // The window's messages and timers that are the meeting's; false for another.
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
    bool OnTimer(UINT_PTR id);
    // A login starts anew: the next loss is shown again.
    void ForgetLoss() { m_lossShown = false; }

    void SendReply(const wchar_t* targetId, int value);
    // Shows the failure of a server request, unless the request failed for a
    // connection that is gone: the lost connection's own box says it.
    void ShowRequestFailure(const CStringW& text);
    void ShowBox(const CStringW& text, UINT type);
    CStringW UserName(const wchar_t* userId) const;
    void AddChatLine(const CStringW& line);
    void SetMediaSelf();

    // ------------------------------------------------ media callbacks
    static void RegisterRelayAndVideoCallbacks();
    static void UnregisterRelayAndVideoCallbacks();
    // Whiteboard records of relay channel 3 (the relay's receive thread):
    // only the participant of frame 1 draws; the record's sender-pane field
    // picks the frame. The remote video's size and rotation (the video
    // library's thread) are posted to the window.
    static int __stdcall OnDrawPacket(const char* senderId, const void* packet, unsigned short length);
    static void __stdcall OnRemoteResolution(int width, int height, int rotation);
    // The stream to the relay server broke (the relay's thread): no media
    // reach anyone any more, and every later meeting would fail.
    static int __stdcall OnRelayStreamBroken(const char* senderId, const void* payload, unsigned short length);

private:
    LRESULT OnServerConnectionLost();
    LRESULT OnRelayStreamBrokenMessage();
    LRESULT OnInvitationMessage(LPARAM room);
    // Joins the room of the invitation accepted; 1 when the meeting started.
    int JoinInvitedMeeting(const CInvitation& invitation, const CStringW& inviter);
    LRESULT OnRemoteResolutionMessage(int width, int height);
    LRESULT OnRemoteRotationMessage(int rotation);

    CDlgConfceEx& m_window;
    CInvitationPrompt m_question;  // about the invitation taken
    CPromptBox m_endBox;           // the meeting ended without the partner's word
    int m_inviteBusy;              // the question is open
    CStringW m_peerId;
    int m_peerEnded;               // the partner said it leaves
    bool m_lossShown;              // a lost connection logged the user out; no login since
    std::deque<CInvitation> m_invitations;  // received, oldest first
};
