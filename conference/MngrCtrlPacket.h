// The conference client's server event dispatcher and its control texts
// between participants.
//
// DispatchServerEvent takes each server event the main dialog pops off its
// queue (UI thread, one at a time, in arrival order), keeps the logged-in
// user list and the room list current and tells the room manager, through
// the conference window, and the window itself (CConferenceEvents). Control texts (an
// invitation and its answers) go to the server as request 853 and come back
// from the peer as event 854.
#pragma once

class CConferenceEvents;

class CMngrCtrlPacket
{
public:
    virtual ~CMngrCtrlPacket() {}

    // The conference window that the events go to; none: only the lists
    // are kept. UI thread only.
    void SetWindow(CConferenceEvents* window) { m_window = window; }
    CConferenceEvents* GetWindow() const { return m_window; }

    // Splits the event's text into fields and hands them to the handler of
    // the event code; other codes, and events with too few fields, are
    // dropped. UI thread only.
    void DispatchServerEvent(unsigned short event, unsigned short subValue, const wchar_t* text, int length);

    // Sends the control text of code with payload (its items, each followed
    // by a comma) to targetId; 1 when the server answers with status 2.
    int SendCtrl(unsigned short code, const wchar_t* targetId, const wchar_t* payload);
    // Invites targetId to room with this moment's tick, which becomes the
    // conference's video data identifier before it is sent.
    int SendInvite(const wchar_t* targetId, int room);
    int SendInvite(const wchar_t* targetId, int room, int tick);
    // Answers targetId with one of the reply values (dfCTRL_REPLY_...).
    int SendInviteReply(const wchar_t* targetId, int value);

    // The handler of event 854: the whole event text.
    void AlarmClientPacket(const wchar_t* eventText, int length);

private:
    void OnUserLogin(const wchar_t* userId);
    void OnUserLogout(const wchar_t* userId);
    void OnUserUpdate(const wchar_t* userId, const wchar_t* newName);
    void OnUserEnterRoom(int room, const wchar_t* userId);
    void OnUserLeaveRoom(int room, const wchar_t* userId);

    CConferenceEvents* m_window = nullptr;
};

extern CMngrCtrlPacket g_mngrCtrlPacket;
