// What the user list asks of the conference window, which creates it.
#pragma once

#include <windows.h>

class CUserListOwner
{
public:
    // Invites the user into a conference; non-zero when the invitation went.
    virtual int InviteUser(const wchar_t* userId) = 0;
    // Ends the running conference.
    virtual void EndConference() = 0;
    // The user moved the list, a window of its own, to the screen rectangle.
    virtual void OnUserListMoved(const RECT& rect) = 0;

protected:
    ~CUserListOwner() {}
};
