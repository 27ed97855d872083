// The conference client's program-wide objects, as far as the start-up
// constructs them. The conference client fills them in.
#pragma once

#include "classlib/String.h"
#include "classlib/window/Wnd.h"
#include "foundation/MultiThreadSync.h"

// Server request layer.
class CMngrServer
{
public:
    bool IsConnected() const { return m_connected; }
    const CStringW& GetLastErrorText() const { return m_lastError; }

private:
    bool m_connected = false;
    CStringW m_lastError;
};

// Meeting rooms of the server.
class CMngrSubRoomList
{
};

// Users logged in to the server.
class CMngrLoggedInUserList
{
};

// Participants of the current room.
class CMngrConfUserList
{
};

// The room manager: a window object with no window until the conference
// client creates one; room 0 until a room is entered.
class CMngrConfce : public CWnd, public CMultiThreadSync<CMngrConfce>
{
public:
    CMngrConfce();
    int GetRoom() const { return m_room; }

private:
    int m_room = 0;
    CStringW m_roomName;
};

extern CMngrServer g_mngrServer;
extern CMngrSubRoomList g_mngrSubRoomList;
extern CMngrLoggedInUserList g_mngrLoggedInUserList;
extern CMngrConfce g_mngrConfce;
extern CMngrConfUserList g_mngrConfUserList;
