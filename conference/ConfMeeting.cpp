/*
 * Runs a meeting between two users: the invitation and its answer, entering the room, showing the
 * other user in frame 1, and the end, whether by leaving or by a lost connection. InviteUser and
 * JoinInvitedMeeting are the two ways in; both enter the room, set the state InConference, show
 * the view and then turn on the voice. LeaveConference and OnServerConnectionLost are the ways
 * out, and both release frame 1 and clear m_peerId. Relay and video callbacks mostly post messages
 * that OnMessage hands to a handler, while drawing records go straight to a pane. Boxes and view
 * changes let messages run, so a handler here can be entered while another one is still at work.
 */
#include "conference/ConfMeeting.h"

#include <windows.h>

#include "classlib/window/MessageBox.h"
#include "conference/DlgChat.h"
#include "conference/DlgConfceEx.h"
#include "conference/DlgUserList.h"
#include "conference/InvitationRules.h"
#include "conference/MngrConfUserList.h"
#include "conference/MngrConfce.h"
#include "conference/MngrCtrlPacket.h"
#include "conference/MngrLoggedInUserList.h"
#include "conference/MngrServer.h"
#include "conference/ServerProtocol.h"
#include "foundation/AppGlobals.h"
#include "foundation/ConfigStore.h"
#include "foundation/LoadResString.h"
#include "foundation/LoggerBinding.h"
#include "foundation/PathUtils.h"
#include "media/bindings/MngrAudioLib.h"
#include "media/bindings/MngrVideoLib.h"
#include "media/bindings/ModuleStarter.h"
#include "media/proxy/RelayPacket.h"
#include "media/proxy/RuvoProxy.h"
#include "resources/resource.h"
#include "view/DlgVideo.h"
#include "view/DlgVideoFrame.h"
#include "view/DrawPacket.h"

CMeeting::CMeeting(CDlgConfceEx& window)
    : m_window(window),
      m_question(window, {kTimerAutoAnswer, kTimerAutoReject, kTimerInviterGone}),
      m_inviteBusy(0),
      m_peerEnded(0),
      m_lossShown(false)
{
    // From here on the control packets' events come to this object, so the destructor has to take
    // it out again.
    g_mngrCtrlPacket.SetWindow(this);
}

CMeeting::~CMeeting()
{
    // Another receiver may have been set in the meantime; clearing without this test would cut
    // that one off.
    if (g_mngrCtrlPacket.GetWindow() == this)
        g_mngrCtrlPacket.SetWindow(nullptr);
}

// ------------------------------------------------------------ the window's part

bool CMeeting::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    // False tells the caller that the message is not the meeting's and result was left untouched.
    switch (message) {
    case WM_SERVER_CONNECTION_LOST:
        result = OnServerConnectionLost();
        return true;
    case WM_RELAY_STREAM_BROKEN:
        result = OnRelayStreamBrokenMessage();
        return true;
    case WM_INVITATION:
        result = OnInvitationMessage(lParam);
        return true;
    case WM_REMOTE_RESOLUTION:
        result = OnRemoteResolutionMessage(static_cast<int>(wParam), static_cast<int>(lParam));
        return true;
    case WM_REMOTE_ROTATION:
        result = OnRemoteRotationMessage(static_cast<int>(wParam));
        return true;
    default:
        return false;
    }
}

bool CMeeting::OnTimer(UINT_PTR id)
{
    // The question about an invitation has first call on its own three timers; only the end box's
    // timer is handled here.
    if (m_question.OnTimer(id))
        return true;
    if (id != kTimerCloseEndBox)
        return false;
    // If the box can't be answered yet, setting the same timer again replaces its interval, so the
    // closing is retried every kBoxRetryMs until it works or DetachRemoteUser kills the timer.
    if (m_endBox.Answer(IDOK))
        m_window.KillTimer(kTimerCloseEndBox);
    else
        m_window.SetTimer(kTimerCloseEndBox, invitation::kBoxRetryMs);
    return true;
}

bool CMeeting::MeetingStillStarting(const wchar_t* step) const
{
    // While the start of a meeting lets messages run, a lost server
    // connection (or the user's leave) can end the meeting: that handler has
    // already left the room and set the state; the start must not bring the
    // meeting back.
    if (g_nLoginState == LoginState::InConference)
        return true;
    LogWriteln(0, L"CDlgConfceEx : meeting start given up (%s), login state %d", step, static_cast<int>(g_nLoginState));
    return false;
}

void CMeeting::ShowConferenceView()
{
    // The chat is opened first, so notices added once the view is shown find it.
    m_window.m_loginView.OpenChat();
    m_window.m_toolButtons.ShowButton(4, true);
    if (CDlgVideoFrame* own = m_window.GetVideoFrame(0))
        own->SetPaused(0);
    m_window.m_toolButtons.UpdateLoginImage();
    m_window.m_toolButtons.UpdateCaptureImages();
    m_window.m_toolButtons.PlaceToolButtons();
    m_window.m_toolButtons.UpdateToolButtons();
}

// ------------------------------------------------------------ lost connections

LRESULT CMeeting::OnServerConnectionLost()
{
    LogWriteln(0, L"CDlgConfceEx : server connection lost");
    // The meeting ends here, without a word to the server that is gone: the
    // remote frame lets its user go, the room manager forgets the room and
    // the relay leaves its conference and logs out. A new login then starts
    // from nothing.
    if (m_lossShown) {
        // The relay's stream and the server's connection went down together:
        // the first of the two logs the user out and says so (its box may
        // still be open).
        LogWriteln(0, L"CDlgConfceEx : the loss was shown already");
        return 1;
    }
    // Stops the media in either case; the rest of the clearing up is needed only when a login
    // existed.
    SetDataSend(0);
    // Kept in a variable because the box below runs messages, and the steps after it must follow
    // the state found on entry.
    const bool wasLoggedIn = g_nLoginState != LoginState::LoggedOut;
    if (wasLoggedIn) {
        // Set before the box opens: a second loss message handled in the box's loop then returns
        // at the check above instead of opening another box.
        m_lossShown = true;
        if (CDlgVideoFrame* remote = m_window.GetVideoFrame(1))
            remote->RemoveRemoteUser();
        m_peerId = L"";
        g_mngrConfce.ResetRoom();
        GetModuleStarter().ProxyConfExit();
        GetModuleStarter().ProxyLogout();
        g_mngrServer.Disconnect();
    }
    ShowMessageBox(m_window.m_hWnd, LoadResString(IDS_SERVER_CONNECTION_LOST), g_strAppTitle,
                   MB_OK | MB_ICONINFORMATION);
    if (!wasLoggedIn)
        return 1;
    // Goes through LoggedIn on purpose. Coming from a meeting, the previous state is then
    // InConference and OnLoginStateChanged restores the camera; the second change has LoggedIn
    // before it and shows the logged-out view. A direct change to LoggedOut would never restore
    // the camera.
    SetLoginState(LoginState::LoggedIn);
    m_window.m_loginView.OnLoginStateChanged();
    SetLoginState(LoginState::LoggedOut);
    m_window.m_toolButtons.UpdateCaptureImages();
    m_window.m_loginView.OnLoginStateChanged();
    if (CDlgUserList* list = m_window.m_userListPlace.GetUserList())
        list->Clear();
    return 1;
}

LRESULT CMeeting::OnRelayStreamBrokenMessage()
{
    // With no login there is nothing to end, so the user gets no box.
    if (g_nLoginState == LoginState::LoggedOut) {
        LogWriteln(0, L"CDlgConfceEx : relay stream broken while logged out");
        return 1;
    }
    // Without the relay no picture, voice or drawing goes anywhere, and the
    // proxy connects anew only at a login: the user is logged out as when the
    // server connection is lost, and logs in again to meet.
    LogWriteln(0, L"CDlgConfceEx : relay stream broken, logging out");
    return OnServerConnectionLost();
}

// Returns to the logged-in state and keeps the server connection. It also backs out of a start
// that failed before the state reached InConference; the previous state is then LoggedIn, so the
// camera, not yet switched to the meeting, is not restored.
void CMeeting::LeaveConference()
{
    m_window.m_recording.EndWindowRecording();
    SetDataSend(0);
    m_window.ShowWindow(SW_RESTORE);
    g_mngrConfce.LeaveRoom();
    if (CDlgVideoFrame* remote = m_window.GetVideoFrame(1))
        remote->RemoveRemoteUser();
    // Cleared before the view changes, so an answer handled meanwhile no longer counts as the
    // partner's.
    m_peerId = L"";
    SetLoginState(LoginState::LoggedIn);
    m_window.m_loginView.OnLoginStateChanged();
}

// ------------------------------------------------------------ invitations

CStringW CMeeting::UserName(const wchar_t* userId) const
{
    // A user who is not in the list is named by the identifier, so the texts built from this
    // always have something to show.
    const CLoggedInUserInfo* user = g_mngrLoggedInUserList.FindById(userId);
    return user != nullptr ? CStringW(user->name) : CStringW(userId);
}

void CMeeting::ShowBox(const CStringW& text, UINT type)
{
    ShowMessageBox(m_window.m_hWnd, text, g_strAppTitle, MB_OK | type);
}

void CMeeting::ShowRequestFailure(const CStringW& text)
{
    // Concerns the most recent request, so call this right after the one that failed. A failed
    // connection gets no box here, because OnServerConnectionLost shows its own and the user would
    // be told twice.
    const CMngrServer::RequestEnd end = g_mngrServer.GetLastEnd();
    if (end == CMngrServer::ConnectionFailed) {
        LogWriteln(0, L"CDlgConfceEx : \"%s\" left to the lost connection's box", static_cast<const wchar_t*>(text));
        return;
    }
    ShowBox(CMngrServer::FailureText(end, text), MB_TOPMOST | MB_ICONERROR);
}

void CMeeting::AddChatLine(const CStringW& line)
{
    // Without a chat, outside a meeting or in a UI type that has none, the line is dropped.
    if (CDlgChat* chat = m_window.m_loginView.GetChat())
        chat->AppendNotice(line);
}

void CMeeting::SendReply(const wchar_t* targetId, int value)
{
    LogWriteln(0, L"CDlgConfceEx : reply %d to %s", value, targetId);
    g_mngrCtrlPacket.SendInviteReply(targetId, value);
}

// Both starts of a meeting call this before they turn on the voice, so the libraries know the own
// identifier when data goes out.
void CMeeting::SetMediaSelf()
{
    g_mngrVideoLib.SetSelfInfo(g_strConfUserId);
    g_mngrAudioLib.SetSelfInfo(g_strConfUserId);
}

int CMeeting::InviteUser(const wchar_t* userId)
{
    CDlgVideoFrame* remote = m_window.GetVideoFrame(1);
    // Being in a room is not enough to count as in a meeting: frame 1 must be in use too. A user
    // who waits alone in a room after an unanswered invitation may therefore invite someone else.
    // The null tests come first in the condition, so a missing frame is never asked.
    const invitation::InviteRefusal refusal = invitation::RefuseInvite(
        {remote != nullptr, m_window.m_recording.IsCameraRecording(),
         remote != nullptr && g_mngrConfce.IsInRoom() && remote->IsInUse(), g_mngrLoggedInUserList.Contains(userId)});
    if (refusal != invitation::InviteRefusal::None) {
        // Indexed by the refusal's value, so the order must follow the enum InviteRefusal; a new
        // value needs a text here.
        static const wchar_t* const kWhy[] = {L"", L"no remote frame", L"recording", L"in a meeting",
                                              L"not among the logged-in users"};
        LogWriteln(0, L"CDlgConfceEx : no invitation to %s: %s", userId, kWhy[static_cast<int>(refusal)]);
    }
    switch (refusal) {
    case invitation::InviteRefusal::None:
        break;
    case invitation::InviteRefusal::NoFrame:
        return 0;
    case invitation::InviteRefusal::Recording:
        ShowBox(LoadResString(IDS_NO_INVITE_WHILE_RECORDING), MB_TOPMOST | MB_ICONERROR);
        return 0;
    case invitation::InviteRefusal::InMeeting: {
        CStringW text;
        // m_peerId names the partner of the running meeting, not the user who was to be invited.
        text.Format(LoadResString(IDS_IN_MEETING), static_cast<const wchar_t*>(UserName(m_peerId)));
        ShowBox(text, MB_TOPMOST | MB_ICONERROR);
        return 0;
    }
    case invitation::InviteRefusal::InviteeGone:
        ShowBox(LoadResString(IDS_INVITE_FAILED), MB_TOPMOST | MB_ICONERROR);
        return 0;
    }
    const CStringW name = UserName(userId);
    CStringW question;
    question.Format(LoadResString(IDS_INVITE_QUESTION), static_cast<const wchar_t*>(name));
    if (ShowMessageBox(m_window.m_hWnd, question, g_strAppTitle, MB_YESNO | MB_TOPMOST | MB_ICONQUESTION) != IDYES)
        return 0;
    CStringW failed;
    failed.Format(LoadResString(IDS_INVITE_SEND_FAILED), static_cast<const wchar_t*>(name));
    // Already in a room: the invitation names that room. If sending fails the room is kept, since
    // it was not made for this invitation.
    if (g_mngrConfce.IsInRoom()) {
        if (!g_mngrCtrlPacket.SendInvite(userId, g_mngrConfce.GetRoom())) {
            ShowRequestFailure(failed);
            return 0;
        }
    } else {
        int room = 0;
        // The invitation carries the room's number, so the room has to be created and joined
        // before it can be sent.
        if (!g_mngrServer.CreateRoom(g_strConfUserId, 1, room)) {
            ShowRequestFailure(LoadResString(IDS_ROOM_NOT_ALLOCATED));
            return 0;
        }
        if (!g_mngrConfce.JoinRoom(room)) {
            ShowRequestFailure(LoadResString(IDS_ROOM_NOT_ALLOCATED));
            return 0;
        }
        if (!g_mngrCtrlPacket.SendInvite(userId, room)) {
            // Read before LeaveRoom, so that nothing done while leaving can change which failure
            // is reported. ShowRequestFailure would read it too late here, which is why its test
            // is repeated below.
            const CMngrServer::RequestEnd end = g_mngrServer.GetLastEnd();
            // The room was made for this invitation: nobody will come.
            g_mngrConfce.LeaveRoom();
            if (end != CMngrServer::ConnectionFailed)
                ShowBox(CMngrServer::FailureText(end, failed), MB_TOPMOST | MB_ICONERROR);
            return 0;
        }
    }
    // The room has been joined by now, so a failure has to go through LeaveConference and not just
    // return.
    if (!g_mngrConfce.NotifyRoom()) {
        LeaveConference();
        return 0;
    }
    // The partner is known before the state changes: an answer handled
    // while the view changes finds it.
    m_peerId = userId;
    SetLoginState(LoginState::InConference);
    m_window.m_loginView.OnLoginStateChanged();
    // Nothing to undo on this return: whatever ended the meeting has already left the room and set
    // the state.
    if (!MeetingStillStarting(L"invitation"))
        return 0;
    CStringW line;
    line.Format(LoadResString(IDS_INVITED), static_cast<const wchar_t*>(name));
    AddChatLine(line);
    SetMediaSelf();
    // Only the voice starts here. The picture starts in AttachRemoteUser, once the invited user
    // has entered.
    g_mngrAudioLib.SetDataSend(1);
    return 1;
}

// Queues the invitation and posts a message as a signal. The handler ignores the message's
// parameters and takes the oldest entry, so two invitations in quick succession are handled in the
// order they came, one for each message.
void CMeeting::OnInvitation(const wchar_t* senderId, int room, int tick)
{
    CInvitation invitation;
    invitation.inviterId = senderId;
    invitation.room = room;
    invitation.tick = tick;
    m_invitations.push_back(invitation);
    if (m_window.m_hWnd != nullptr)
        m_window.PostMessage(WM_INVITATION, 0, room);
}

// On an empty queue the argument is left as it was and false is returned.
bool CMeeting::TakeInvitation(CInvitation& invitation)
{
    if (m_invitations.empty())
        return false;
    invitation = m_invitations.front();
    m_invitations.pop_front();
    return true;
}

LRESULT CMeeting::OnInvitationMessage(LPARAM)
{
    // Taken off the queue before anything is decided, so an invitation is handled once even when
    // this handler is entered again during the question.
    CInvitation invitation;
    if (!TakeInvitation(invitation))
        return 0;
    const CStringW inviter = invitation.inviterId;
    LogWriteln(0, L"CDlgConfceEx : invitation from %s to room %d", static_cast<const wchar_t*>(inviter), invitation.room);
    CDlgVideoFrame* remote = m_window.GetVideoFrame(1);
    const invitation::IntakeStep intake = invitation::TakeIn(
        {m_inviteBusy != 0, remote != nullptr, remote != nullptr && g_mngrConfce.IsInRoom() && remote->IsInUse(),
         m_window.m_recording.IsCameraRecording(), g_mngrLoggedInUserList.Contains(inviter)});
    // Reached when another invitation arrives while the first is being handled, as the question
    // lets messages run. It must return before the guard below is made: that guard's destructor
    // would clear the flag while the first question is still open.
    if (m_inviteBusy) {
        SendReply(inviter, intake.reply);
        return 0;
    }
    // Busy while the answer without the user goes too.
    m_inviteBusy = 1;
    // Clears the flag at each return below, also after JoinInvitedMeeting, so further invitations
    // are turned away until the joining is over.
    struct BusyEnd {
        int& busy;
        ~BusyEnd() { busy = 0; }
    } busyEnd = {m_inviteBusy};
    // Anything but Ask ends here without troubling the user. Only the kind Reply sends an answer;
    // otherwise the inviter hears nothing.
    if (intake.kind != invitation::IntakeStep::Ask) {
        if (intake.kind == invitation::IntakeStep::Reply)
            SendReply(inviter, intake.reply);
        return 0;
    }

    // The outcome of the question becomes one of three actions: send a reply, join the meeting, or
    // do neither.
    const invitation::AnswerStep step =
        invitation::Answered(m_question.Ask(inviter, UserName(inviter), m_window.GetActiveDialog()));
    if (step.kind == invitation::AnswerStep::Reply)
        SendReply(inviter, step.reply);
    if (step.kind != invitation::AnswerStep::Join)
        return 0;
    return JoinInvitedMeeting(invitation, inviter);
}

int CMeeting::JoinInvitedMeeting(const CInvitation& invitation, const CStringW& inviter)
{
    m_window.ShowWindow(SW_RESTORE);
    // A user can be in only one meeting, so the old room is left first; that also clears the
    // partner and frame 1 for the new one.
    if (g_mngrConfce.IsInRoom())
        LeaveConference();
    if (!g_mngrConfce.JoinRoom(invitation.room)) {
        // The inviter is already waiting in the room, so a failed join is answered rather than
        // passed over in silence.
        SendReply(inviter, dfCTRL_REPLY_NO_ANSWER);
        return 0;
    }
    // The meeting's video data identifier is the inviter's tick.
    g_nVideoDataId = invitation.tick;
    SetLoginState(LoginState::InConference);
    m_window.m_loginView.OnLoginStateChanged();
    if (!MeetingStillStarting(L"joined room"))
        return 0;
    SetMediaSelf();
    // Users who were in the room before us are attached from the list. With the list holding
    // ourselves and A, our own entry is passed over and A gets frame 1; a third user would find
    // the frame in use and get none.
    for (int i = 0; i < g_mngrConfUserList.GetCount(); ++i)
        if (const CConfUserInfo* user = g_mngrConfUserList.GetAt(i))
            AttachRemoteUser(user->userId);
    g_mngrAudioLib.SetDataSend(1);
    // A failure this late undoes everything: LeaveConference leaves the room, releases frame 1 and
    // brings back the logged-in view.
    if (!g_mngrConfce.NotifyRoom()) {
        LeaveConference();
        return 0;
    }
    m_peerId = inviter;
    return 1;
}

void CMeeting::OnInviteReply(const wchar_t* senderId, int value)
{
    LogWriteln(0, L"CDlgConfceEx : answer %d to the invitation from %s", value, senderId);
    // An answer from someone not in the list is dropped; the entry's name is needed for the text
    // below.
    const CLoggedInUserInfo* sender = g_mngrLoggedInUserList.FindById(senderId);
    if (sender == nullptr)
        return;
    // Only the partner of this meeting, or the user our open invitation went
    // to, may end it; a stale answer about an earlier meeting is dropped.
    const bool fromPeer = !m_peerId.IsEmpty() && SameIdIgnoringCase(senderId, m_peerId);
    const invitation::ReplyStep step =
        invitation::OnReply(fromPeer, g_nLoginState == LoginState::InConference, value);
    UINT textId = 0;
    switch (step.kind) {
    case invitation::ReplyStep::Stale:
        LogWriteln(0, L"CDlgConfceEx : answer from %s ignored", senderId);
        return;
    case invitation::ReplyStep::Unknown:
        return;
    case invitation::ReplyStep::PeerLeft:
        // Only notes that the partner has said goodbye. The meeting ends later, when the partner's
        // leaving the room reaches DetachRemoteUser, and the note spares the user the box about an
        // unexpected end.
        m_peerEnded = 1;
        if (CDlgUserList* list = m_window.m_userListPlace.GetUserList())
            list->SetConferenceState(0);
        return;
    case invitation::ReplyStep::TellAndLeave: {
        // Indexed by the step's text value, so the order must follow that enum. The first entry
        // stands for no text.
        static const UINT kTexts[] = {0, IDS_INVITE_BUSY, IDS_INVITE_REJECTED, IDS_INVITE_RECORDING,
                                      IDS_INVITE_NO_ANSWER, IDS_INVITE_INVITED};
        textId = kTexts[static_cast<int>(step.text)];
        break;
    }
    }
    CStringW text;
    // The name is used up before the box opens. The box runs messages, and a logout handled there
    // may change the list that sender points into.
    text.Format(LoadResString(textId), sender->name);
    AddChatLine(text);
    ShowMessageBox(m_window.m_hWnd, text, g_strAppTitle, MB_OK | MB_ICONINFORMATION);
    LeaveConference();
    if (CDlgUserList* list = m_window.m_userListPlace.GetUserList())
        list->SetConferenceState(0);
}

void CMeeting::EndConference()
{
    if (g_nLoginState != LoginState::InConference)
        return;
    // The reply goes first, because LeaveConference clears m_peerId and there would be nobody left
    // to address.
    SendReply(m_peerId, dfCTRL_REPLY_LEFT);
    LeaveConference();
}

int CMeeting::AttachRemoteUser(const wchar_t* userId)
{
    // Our own identifier counts as attached without taking a frame, since the own camera is shown
    // in frame 0.
    if (SameIdIgnoringCase(userId, g_strConfUserId))
        return 1;
    CDlgVideoFrame* frame = nullptr;
    {
        // The window's lock covers its look at the remote frame, never the
        // media libraries and the relay that attaching calls.
        CDlgConfceEx::CSyncGuard guard;
        frame = m_window.GetVideoFrame(1);
        // There is one remote frame, so a second user is turned away here while the first one is
        // shown.
        if (frame == nullptr || frame->IsInUse())
            return 0;
    }
    if (!frame->AddRemoteUser(userId, FALSE))
        return 0;
    // The picture goes out first: the chat line and the buttons can wait,
    // the peer's first picture should not.
    g_mngrVideoLib.SetDataSend(1);
    if (g_mngrLoggedInUserList.Contains(userId)) {
        CStringW line;
        line.Format(LoadResString(IDS_ENTERED_ROOM), static_cast<const wchar_t*>(UserName(userId)));
        AddChatLine(line);
    }
    m_window.m_toolButtons.UpdateToolButtons();
    // A new partner has not said goodbye yet. Without this reset, the note left by an earlier
    // meeting would hide the box when this one breaks off.
    m_peerEnded = 0;
    return 1;
}

int CMeeting::DetachRemoteUser(const wchar_t* userId)
{
    // Our own identifier never leaves a frame: the own camera is frame 0's
    // and stays; only the remote frame lets a user go.
    if (SameIdIgnoringCase(userId, g_strConfUserId))
        return 0;
    CDlgVideoFrame* frame = nullptr;
    {
        // As in AttachRemoteUser: not held across the libraries or the box below.
        CDlgConfceEx::CSyncGuard guard;
        frame = m_window.GetVideoFrame(1);
        // Leave events arrive for users of other rooms too. Only the one shown in frame 1 gets
        // past this test; for anyone else the meeting goes on.
        if (frame == nullptr || frame->GetPane() == nullptr || !frame->GetPane()->IsShowingUser(userId))
            return 0;
    }
    CStringW line;
    line.Format(LoadResString(IDS_LEFT_ROOM), static_cast<const wchar_t*>(UserName(userId)));
    // Written while the chat still exists: ending the meeting shows the logged-in view, which
    // destroys it.
    AddChatLine(line);
    frame->RemoveRemoteUser();
    if (m_peerEnded == 0) {
        LogWriteln(0, L"CDlgConfceEx : meeting ended without its partner's word");
        // Started before the box so that OnTimer can close it while it is open, and killed
        // afterwards in case the user was quicker.
        m_window.SetTimer(kTimerCloseEndBox, invitation::kEndBoxCloseMs);
        m_endBox.Show(m_window.m_hWnd, LoadResString(IDS_MEETING_TERMINATED),
                      LoadResString(IDS_MEETING_TERMINATED_CAPTION), MB_OK | MB_TOPMOST | MB_ICONEXCLAMATION);
        m_window.KillTimer(kTimerCloseEndBox);
    }
    // With the state at InConference, the button's action is LeaveConference.
    m_window.m_loginView.OnLoginButton();
    m_window.m_toolButtons.UpdateToolButtons();
    return 1;
}

// ------------------------------------------------------------ server events

void CMeeting::OnUserLogin(const wchar_t* userId)
{
    LogWriteln(0, L"사용자 로그인 => ID : %s", userId);
    if (CDlgUserList* list = m_window.m_userListPlace.GetUserList())
        list->AddUser(userId);
}

void CMeeting::OnUserLogout(const wchar_t* userId)
{
    LogWriteln(0, L"사용자 로그아웃 => ID : %s", userId);
    // If this user's invitation is the one being asked about, the question has lost its purpose
    // and is told so.
    m_question.InviterGone(userId, invitation::InviterLoggedOut);
    if (CDlgUserList* list = m_window.m_userListPlace.GetUserList())
        list->RemoveUser(userId);
    // The user leaves its room too, as the events' receiver takes a leave
    // (this meeting, while it is registered).
    CConferenceEvents* receiver = g_mngrCtrlPacket.GetWindow();
    (receiver != nullptr ? receiver : this)->OnUserLeaveRoom(0, userId);
}

void CMeeting::OnUserEnterRoom(int room, const wchar_t* userId)
{
    LogWriteln(0, L"사용자 회의실 입장 => ID : %s, 룸번호 : %d", userId, room);
    // A user is attached to the frame only when the room manager accepts the entry for this room.
    if (g_mngrConfce.AddUser(room, userId))
        AttachRemoteUser(userId);
}

// Changes the mark in the user list and nothing else; unlike OnUserEnterRoom it touches neither
// the room manager nor frame 1.
void CMeeting::MarkUserRoom(const wchar_t* userId, int room)
{
    if (CDlgUserList* list = m_window.m_userListPlace.GetUserList())
        list->SetInRoom(userId, room);
}

void CMeeting::OnUserLeaveRoom(int room, const wchar_t* userId)
{
    LogWriteln(0, L"사용자 회의실 퇴장 => ID : %s, 룸번호 : %d", userId, room);
    // The room manager is updated first, because DetachRemoteUser may open a box and end the
    // meeting, and messages handled then should find the user gone.
    g_mngrConfce.RemoveUser(room, userId);
    DetachRemoteUser(userId);
}

void CMeeting::UnmarkUserRoom(const wchar_t* userId, int)
{
    // An inviter who has left the room can't be joined there any more, so an open question about
    // that invitation is told.
    m_question.InviterGone(userId, invitation::InviterLeftRoom);
    if (CDlgUserList* list = m_window.m_userListPlace.GetUserList())
        list->SetOutOfRoom(userId, 0);
}

// ------------------------------------------------------------ frames

int CMeeting::FindFrameByUserId(const wchar_t* userId) const
{
    // Frame 0 is the own picture and frame 1 the remote one; -1 means that neither shows the user.
    for (int i = 0; i < 2; ++i) {
        const CDlgVideoFrame* frame = m_window.GetVideoFrame(i);
        if (frame != nullptr && frame->GetPane() != nullptr && frame->GetPane()->IsShowingUser(userId))
            return i;
    }
    return -1;
}

int CMeeting::FindFreeFrame(int start) const
{
    // A negative start counts as 0. FindFreeFrame(1) looks at frame 1 alone, and a start of 2 or
    // more gives -1.
    for (int i = start < 0 ? 0 : start; i < 2; ++i)
        if (m_window.GetVideoFrame(i) != nullptr && !m_window.GetVideoFrame(i)->IsInUse())
            return i;
    return -1;
}

// ------------------------------------------------------------ media callbacks

void CMeeting::RegisterRelayAndVideoCallbacks()
{
    // The casts to void* switch off type checking, so the signatures and __stdcall of these
    // functions must be kept in step with the libraries by hand. Being static, the functions get
    // no object and reach the window through globals.
    GetModuleStarter().ProxySetCallback(dfUPROXY_CH_DRAW, reinterpret_cast<void*>(&CMeeting::OnDrawPacket));
    GetModuleStarter().ProxySetCallback(dfUPROXY_CB_STREAM_BROKEN,
                                        reinterpret_cast<void*>(&CMeeting::OnRelayStreamBroken));
    g_mngrVideoLib.SetCallbackRemoteResolution(reinterpret_cast<void*>(&CMeeting::OnRemoteResolution));
}

// Call this while the window and its frames still exist, as OnDrawPacket works on the panes
// directly.
void CMeeting::UnregisterRelayAndVideoCallbacks()
{
    // Each returns once a callback that runs has returned.
    GetModuleStarter().ProxySetCallback(dfUPROXY_CH_DRAW, nullptr);
    GetModuleStarter().ProxySetCallback(dfUPROXY_CB_STREAM_BROKEN, nullptr);
    g_mngrVideoLib.SetCallbackRemoteResolution(nullptr);
}

int __stdcall CMeeting::OnRelayStreamBroken(const char*, const void*, unsigned short)
{
    // The relay's receive thread: the window ends the meeting on its own.
    if (HWND window = g_hConfceWnd)
        ::PostMessageW(window, WM_RELAY_STREAM_BROKEN, 0, 0);
    return 1;
}

int __stdcall CMeeting::OnDrawPacket(const char* senderId, const void* packet, unsigned short length)
{
    // The buffer is zeroed and only 49 of its 50 places are offered for the conversion, so the
    // text always ends with a null. A missing identifier leaves it empty.
    wchar_t sender[50] = {};
    if (senderId != nullptr)
        ::MultiByteToWideChar(CP_ACP, 0, senderId, -1, sender, 49);
    LogWriteln(0, L"그리기 데이터가 수신 => ID : %s, 사이즈 : %d", sender, static_cast<int>(length));
    CDlgConfceEx* window = g_pConfceDlg;
    // A record shorter than its header is dropped before its bytes are read.
    if (window == nullptr || packet == nullptr || length < DRAW_RECORD_HEADER)
        return 1;
    // Only the participant shown in frame 1 draws here: a record of anyone
    // else in the relay room is dropped.
    CDlgVideoFrame* peerFrame = window->GetVideoFrame(1);
    CDlgVideo* peerPane = peerFrame != nullptr ? peerFrame->GetPane() : nullptr;
    if (peerPane == nullptr || !peerPane->IsShowingParticipant(sender)) {
        LogWriteln(0, L"CDlgConfceEx::OnDrawPacket : record of %s dropped, not the participant of frame 1", sender);
        return 1;
    }
    const unsigned char* bytes = static_cast<const unsigned char*>(packet);
    // The pane number is stored low byte first: the bytes 1, 0 give 1, and 2, 1 give 2 + 256 =
    // 258.
    const int senderPane = bytes[2] | (bytes[3] << 8);
    // The frames are mirrored between the two sides. What the sender drew on its own picture, pane
    // 0, belongs on our remote frame 1; what it drew on another pane, where it sees us, belongs on
    // our frame 0.
    CDlgVideoFrame* target = window->GetVideoFrame(senderPane != 0 ? 0 : 1);
    if (target != nullptr && target->GetPane() != nullptr)
        target->GetPane()->OnDrawData(packet, length);
    return 1;
}

// A message has room for two values, so the size and the rotation travel as two messages, the size
// first. Posting them leaves the layout work to the window's thread.
void __stdcall CMeeting::OnRemoteResolution(int width, int height, int rotation)
{
    CDlgConfceEx* window = g_pConfceDlg;
    HWND target = window != nullptr ? window->m_hWnd : nullptr;
    if (target == nullptr)
        return;
    ::PostMessageW(target, WM_REMOTE_RESOLUTION, static_cast<WPARAM>(width), static_cast<LPARAM>(height));
    ::PostMessageW(target, WM_REMOTE_ROTATION, static_cast<WPARAM>(rotation), 0);
}

LRESULT CMeeting::OnRemoteResolutionMessage(int width, int height)
{
    // The layout is arranged again only when the size has really changed, so repeated reports of
    // the same size cost nothing.
    if (width != m_window.m_remoteSize.cx || height != m_window.m_remoteSize.cy) {
        m_window.m_remoteSize = CSize(width, height);
        m_window.ArrangeLayout(0, 1);
    }
    return 1;
}

LRESULT CMeeting::OnRemoteRotationMessage(int rotation)
{
    CDlgVideoFrame* remote = m_window.GetVideoFrame(1);
    // The rotation is not kept here: if frame 1 has no pane at this moment, the value is lost.
    if (remote != nullptr && remote->GetPane() != nullptr)
        remote->GetPane()->SetRotation(rotation);
    return 1;
}
