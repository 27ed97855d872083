/*
 * Holds the decisions about invitations as functions that keep no state: each maps the facts
 * handed in to a step for the caller to carry out. Conditions are tested in order and the first
 * match wins, so their order sets which reason is given when several apply.
 */
#include "conference/InvitationRules.h"

#include "conference/ServerProtocol.h"

namespace invitation {

InviteRefusal RefuseInvite(const InviteState& state)
{
    if (!state.remoteFrame)
        return InviteRefusal::NoFrame;
    if (state.cameraRecording)
        return InviteRefusal::Recording;
    if (state.inMeeting)
        return InviteRefusal::InMeeting;
    if (!state.inviteeLoggedIn)
        return InviteRefusal::InviteeGone;
    return InviteRefusal::None;
}

IntakeStep TakeIn(const IntakeState& state)
{
    // Another question is open: the inviter hears that we are being invited.
    if (state.asking)
        return {IntakeStep::Reply, dfCTRL_REPLY_INVITED};
    if (!state.remoteFrame)
        return {IntakeStep::Drop, 0};
    // A meeting comes before a recording here, the reverse of RefuseInvite: with both running, the
    // inviter hears busy.
    if (state.inMeeting)
        return {IntakeStep::Reply, dfCTRL_REPLY_BUSY};
    if (state.cameraRecording)
        return {IntakeStep::Reply, dfCTRL_REPLY_RECORDING};
    // The inviter waits in its room for an answer: tell it none comes.
    if (!state.inviterLoggedIn)
        return {IntakeStep::Reply, dfCTRL_REPLY_NO_ANSWER};
    return {IntakeStep::Ask, 0};
}

AnswerStep Answered(const QuestionEnd& end)
{
    if (!end.yes && end.cancel == NotCancelled && !end.timedOut)
        return {AnswerStep::Reply, dfCTRL_REPLY_REJECT};
    // Tested before the Yes, so a Yes given although the inviter has gone joins nothing.
    if (end.cancel > NotCancelled)
        return {AnswerStep::Drop, 0};
    // The timeout also outranks a Yes.
    if (end.timedOut)
        return {AnswerStep::Reply, dfCTRL_REPLY_NO_ANSWER};
    return {AnswerStep::Join, 0};
}

bool RejectDue(bool timedOut, uint32_t startTick, uint32_t nowTick, int limitSeconds)
{
    // The unsigned difference survives the wrap of the ticks: from 0xFFFFFF00 to 0x00000100 is 512
    // ms. With a limit of 30 seconds, 30000 ms is not yet due, 30001 is.
    const uint32_t limit = static_cast<uint32_t>(limitSeconds) * 1000;
    return timedOut || nowTick - startTick > limit;
}

ReplyStep OnReply(bool fromPeer, bool inConference, int value)
{
    if (!fromPeer || !inConference)
        return {ReplyStep::Stale, ReplyText::None};
    switch (value) {
    case dfCTRL_REPLY_BUSY:
        return {ReplyStep::TellAndLeave, ReplyText::Busy};
    case dfCTRL_REPLY_REJECT:
        return {ReplyStep::TellAndLeave, ReplyText::Rejected};
    case dfCTRL_REPLY_RECORDING:
        return {ReplyStep::TellAndLeave, ReplyText::Recording};
    case dfCTRL_REPLY_NO_ANSWER:
        return {ReplyStep::TellAndLeave, ReplyText::NoAnswer};
    case dfCTRL_REPLY_INVITED:
        return {ReplyStep::TellAndLeave, ReplyText::Invited};
    // A kind of its own without a text, so the caller can tell leaving from a refusal.
    case dfCTRL_REPLY_LEFT:
        return {ReplyStep::PeerLeft, ReplyText::None};
    default:
        return {ReplyStep::Unknown, ReplyText::None};
    }
}

}  // namespace invitation
