/*
 * Rings and asks the user about an invitation, and lets the program answer in the user's place.
 * While Ask waits in the box, OnTimer and InviterGone can press a button in it, leaving the reason
 * in m_cancel or m_timedOut. Ask returns both beside the answer, so a No from the program can be
 * told from the user's own.
 */
#include "conference/InvitationPrompt.h"

#include <windows.h>
#include <mmsystem.h>

#include "conference/ConfRecords.h"
#include "foundation/AppGlobals.h"
#include "foundation/ConfigStore.h"
#include "foundation/LoadResString.h"
#include "foundation/LoggerBinding.h"
#include "foundation/PathUtils.h"
#include "resources/resource.h"

CInvitationPrompt::CInvitationPrompt(CWnd& window, const Timers& timers)
    : m_window(window), m_timers(timers), m_cancel(invitation::NotCancelled), m_startTick(0), m_timedOut(0)
{
}

invitation::QuestionEnd CInvitationPrompt::Ask(const wchar_t* inviterId, const wchar_t* name, CWnd* activeDialog)
{
    // The sound loops in the background, so the call returns at once; the purge after the box has
    // closed ends it.
    const CStringW ring = GetModuleFolderText() + L"\\files\\ringing.wav";
    ::PlaySoundW(ring, nullptr, SND_FILENAME | SND_LOOP | SND_ASYNC | SND_NODEFAULT);
    if (activeDialog != nullptr && activeDialog->m_hWnd != nullptr)
        activeDialog->PostMessage(WM_CLOSE);
    m_inviterId = inviterId;
    m_cancel = invitation::NotCancelled;
    m_timedOut = 0;
    const CProductConfig* product = g_pAppConfig->GetProductConfig();
    if (product->option_call_auto_answer != 0)
        m_window.SetTimer(m_timers.autoAnswer, invitation::kAutoAnswerDelayMs);
    if (product->option_call_auto_reject > 0) {
        m_startTick = GetTickCount();
        m_window.SetTimer(m_timers.autoReject, invitation::kAutoRejectCheckMs);
    }
    CStringW question;
    question.Format(LoadResString(IDS_INVITATION_QUESTION), name);
    const int answer = m_box.Show(m_window.m_hWnd, question, LoadResString(IDS_INVITATION_CAPTION),
                                  MB_YESNO | MB_TOPMOST | MB_ICONQUESTION);
    // Any of the three may still be running, whichever way the box closed; left alone, a timer
    // could answer the next question's box.
    m_window.KillTimer(m_timers.autoAnswer);
    m_window.KillTimer(m_timers.autoReject);
    m_window.KillTimer(m_timers.inviterGone);
    LogWriteln(0, L"CDlgConfceEx : invitation answered %d", answer);
    ::PlaySoundW(nullptr, nullptr, SND_PURGE | SND_NODEFAULT);
    // From here InviterGone ignores everyone, as no question is open.
    m_inviterId = L"";
    return {answer == IDYES, m_cancel, m_timedOut != 0};
}

void CInvitationPrompt::InviterGone(const wchar_t* userId, int cancel)
{
    if (m_inviterId.IsEmpty() || !SameIdIgnoringCase(userId, m_inviterId))
        return;
    // Set before the box is answered, so the reason stands even when the box does not show yet and
    // the timer has to close it later.
    m_cancel = cancel;
    if (!m_box.Answer(IDNO))
        m_window.SetTimer(m_timers.inviterGone, invitation::kBoxRetryMs);
}

bool CInvitationPrompt::OnTimer(UINT_PTR id)
{
    if (id == m_timers.autoAnswer) {
        // The box may not show yet on a busy machine: ask again soon until
        // it has its answer.
        if (m_box.Answer(IDYES))
            m_window.KillTimer(m_timers.autoAnswer);
        else
            m_window.SetTimer(m_timers.autoAnswer, invitation::kBoxRetryMs);
        return true;
    }
    if (id == m_timers.autoReject) {
        if (invitation::RejectDue(m_timedOut != 0, m_startTick, GetTickCount(),
                                  g_pAppConfig->GetProductConfig()->option_call_auto_reject)) {
            // Stops a pending automatic Yes from overtaking the rejection.
            m_window.KillTimer(m_timers.autoAnswer);
            // Keeps RejectDue true, so if the box could not be answered, the timer that is still
            // running tries again at its next tick.
            m_timedOut = 1;
            if (m_box.Answer(IDNO))
                m_window.KillTimer(m_timers.autoReject);
        }
        return true;
    }
    if (id == m_timers.inviterGone) {
        // The question box of an inviter who has gone closes as soon as it shows.
        if (m_inviterId.IsEmpty() || m_box.Answer(IDNO))
            m_window.KillTimer(m_timers.inviterGone);
        return true;
    }
    return false;
}
