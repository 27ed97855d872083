// The question about an invitation received, put to the user while the
// invitation rings. It closes the dialog that is open first; its box is
// answered in the user's place by the automatic answer (Yes after a while),
// by the automatic rejection (No once the time given ran out), or as soon as
// it shows once the inviter has gone. The timers are its window's, which
// hands them back (OnTimer).
//
// UI thread.
#pragma once

#include "classlib/String.h"
#include "classlib/window/Wnd.h"
#include "conference/InvitationRules.h"
#include "conference/PromptBox.h"

class CInvitationPrompt
{
public:
    // The window's timers the question uses.
    struct Timers {
        UINT_PTR autoAnswer;
        UINT_PTR autoReject;
        UINT_PTR inviterGone;
    };
    CInvitationPrompt(CWnd& window, const Timers& timers);

    // Asks whether to take inviterId's invitation (name: whom the user is
    // told it is); how the question ended.
    invitation::QuestionEnd Ask(const wchar_t* inviterId, const wchar_t* name, CWnd* activeDialog);
    // The user logged out or left its room (an invitation::Cancel): the
    // question of that inviter closes.
    void InviterGone(const wchar_t* userId, int cancel);
    // A timer of the question; false for another.
    bool OnTimer(UINT_PTR id);

private:
    CWnd& m_window;
    Timers m_timers;
    CPromptBox m_box;
    CStringW m_inviterId;  // whose question is open; empty: none
    int m_cancel;          // an invitation::Cancel
    DWORD m_startTick;
    int m_timedOut;
};
