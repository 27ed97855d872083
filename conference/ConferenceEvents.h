// What the server event dispatcher and the control-text reader hand the
// conference window (CMngrCtrlPacket): the window registers itself when it
// is constructed and goes away with it. UI thread only.
#pragma once

class CConferenceEvents
{
public:
    // Server events, after the lists were brought up to date. A logout also
    // treats the user as leaving its room.
    virtual void OnUserLogin(const wchar_t* userId) = 0;
    virtual void OnUserLogout(const wchar_t* userId) = 0;
    virtual void OnUserEnterRoom(int room, const wchar_t* userId) = 0;
    virtual void MarkUserRoom(const wchar_t* userId, int room) = 0;
    virtual void OnUserLeaveRoom(int room, const wchar_t* userId) = 0;
    virtual void UnmarkUserRoom(const wchar_t* userId, int room) = 0;

    // Control texts from other participants.
    virtual void OnInvitation(const wchar_t* senderId, int room, int tick) = 0;
    virtual void OnInviteReply(const wchar_t* senderId, int value) = 0;

protected:
    ~CConferenceEvents() {}
};
