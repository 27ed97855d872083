// What the camera view asks of the conference client: its window (parent of
// the video frames, recording state, zoom slider, layout), the room manager
// and the room's participant list.
//
// The conference window installs its own host when it is created and takes
// it back when it goes; until then the camera view talks to the stub, which
// answers as if there were no conference window and no meeting room. The
// camera view knows the conference client only through this interface.
// Everything here runs on the UI thread.
#pragma once

#include <windows.h>

#include "classlib/String.h"

class CWnd;

// A participant of the current meeting room, as the relay and the pane need it.
struct CRoomParticipant
{
    CStringW name;
    CStringW localAddress;
    CStringW publicAddress;
    unsigned publicPort = 0;
};

class CConferenceHost
{
public:
    virtual ~CConferenceHost() {}

    // The conference window; null while there is none.
    virtual CWnd* GetWindow() { return nullptr; }
    virtual BOOL IsCameraRecording() { return FALSE; }
    virtual BOOL IsWindowRecording() { return FALSE; }
    // Moves the zoom slider.
    virtual void SetZoomPos(int position) {}
    // Full screen: the conference window and the user list step aside, and
    // come back afterwards.
    virtual void HideWindows() {}
    virtual void RestoreWindows() {}
    virtual void ArrangeLayout(int resizeToCamera, int resizeToRemote) {}
    virtual void SetUserListTopmost(BOOL on) {}
    // The camera-setting command of the conference window.
    virtual void OnCameraSetting() {}

    // The room manager: whether the user is in a meeting room.
    virtual BOOL IsInRoom() { return FALSE; }
    // A participant of the room, found by exact identifier.
    virtual BOOL FindParticipant(const wchar_t* userId, CRoomParticipant* participant) { return FALSE; }
    // The user's own display name (the name given at login).
    virtual CStringW GetDisplayName();
    // This host's address as the relay library sees it.
    virtual CStringW GetPublicIp() { return CStringW(); }
};

// The host in use; never null.
CConferenceHost& GetConferenceHost();
// Installs a host; null restores the stub. Returns the previous one.
CConferenceHost* SetConferenceHost(CConferenceHost* host);
