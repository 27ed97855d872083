// The invitation rules as tables: what stops our invitation, what an
// invitation received becomes before and after the question, when the
// automatic rejection is due across the tick's wrap, and what an answer to
// our invitation does to the meeting.
#include <gtest/gtest.h>

#include <ostream>

#include "conference/InvitationRules.h"
#include "conference/ServerProtocol.h"

namespace invitation {

// GoogleTest finds this operator by argument-dependent lookup, so it has to stand in the namespace
// of IntakeStep; without it a failed EXPECT_EQ would show the step as raw bytes.
std::ostream& operator<<(std::ostream& out, const IntakeStep& s)
{
    // The reply follows for each kind, and only "reply " brings its own space: a Reply with 4
    // prints "reply 4", an Ask with 0 prints "ask0".
    return out << (s.kind == IntakeStep::Ask ? "ask" : s.kind == IntakeStep::Drop ? "drop" : "reply ") << s.reply;
}

std::ostream& operator<<(std::ostream& out, const AnswerStep& s)
{
    return out << (s.kind == AnswerStep::Join ? "join" : s.kind == AnswerStep::Drop ? "drop" : "reply ") << s.reply;
}

std::ostream& operator<<(std::ostream& out, const ReplyStep& s)
{
    // Both enumerations are cast and print as numbers, so a failure has to be read against their
    // declarations.
    return out << "kind " << static_cast<int>(s.kind) << " text " << static_cast<int>(s.text);
}

}  // namespace invitation

using namespace invitation;

namespace {

// Pins the order of the checks: a row that names an obstacle also sets the ones that rank after
// it, so a reordered check returns another refusal.
TEST(InvitationRules, OurInvitationIsStoppedByTheFirstObstacle)
{
    const struct {
        const char* name;
        // Read from the rows, the flags are: remote frame, recording, in a meeting, invitee logged
        // in. Only the first and the last must be true for an invitation to go out.
        InviteState state;
        InviteRefusal refusal;
    } cases[] = {
        {"free", {true, false, false, true}, InviteRefusal::None},
        {"no remote frame, silently, before anything else", {false, true, true, false}, InviteRefusal::NoFrame},
        {"recording before the meeting", {true, true, true, false}, InviteRefusal::Recording},
        {"in a meeting before the invitee", {true, false, true, false}, InviteRefusal::InMeeting},
        {"the invitee logged out", {true, false, false, false}, InviteRefusal::InviteeGone},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.refusal, RefuseInvite(c.state)) << c.name;
}

// The order differs from our own invitation: an open question wins over everything, then the
// missing frame, and here the meeting comes before recording.
TEST(InvitationRules, AnInvitationReceivedIsAnsweredWithoutTheUserWhileSomethingStandsInTheWay)
{
    const struct {
        const char* name;
        IntakeState state;  // asking, remote frame, in meeting, recording, inviter logged in
        // The second member is the value sent back; it is 0 for Ask and Drop, which send none.
        IntakeStep step;
    } cases[] = {
        {"free: the user is asked", {false, true, false, false, true}, {IntakeStep::Ask, 0}},
        {"a question open: being invited, whatever else holds", {true, false, true, true, false},
         {IntakeStep::Reply, dfCTRL_REPLY_INVITED}},
        {"no remote frame: no word", {false, false, true, true, false}, {IntakeStep::Drop, 0}},
        {"in a meeting: busy, before recording", {false, true, true, true, true},
         {IntakeStep::Reply, dfCTRL_REPLY_BUSY}},
        {"recording", {false, true, false, true, false}, {IntakeStep::Reply, dfCTRL_REPLY_RECORDING}},
        {"the inviter logged out meanwhile", {false, true, false, false, false},
         {IntakeStep::Reply, dfCTRL_REPLY_NO_ANSWER}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.step, TakeIn(c.state)) << c.name;
}

// A cancelled question outranks the timeout, and the timeout outranks a yes. So a yes joins only
// when the inviter is still there and the time has not run out.
TEST(InvitationRules, TheQuestionsEndBecomesJoinReplyOrNothing)
{
    const struct {
        const char* name;
        QuestionEnd end;  // yes, cancel, timed out
        AnswerStep step;
    } cases[] = {
        {"yes", {true, NotCancelled, false}, {AnswerStep::Join, 0}},
        {"no", {false, NotCancelled, false}, {AnswerStep::Reply, dfCTRL_REPLY_REJECT}},
        {"closed: the inviter logged out", {false, InviterLoggedOut, false}, {AnswerStep::Drop, 0}},
        {"closed: the inviter left its room", {false, InviterLeftRoom, false}, {AnswerStep::Drop, 0}},
        {"yes, but the inviter had gone", {true, InviterLeftRoom, false}, {AnswerStep::Drop, 0}},
        {"gone and timed out: still no word", {false, InviterLoggedOut, true}, {AnswerStep::Drop, 0}},
        {"timed out", {false, NotCancelled, true}, {AnswerStep::Reply, dfCTRL_REPLY_NO_ANSWER}},
        {"yes after the time ran out", {true, NotCancelled, true}, {AnswerStep::Reply, dfCTRL_REPLY_NO_ANSWER}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.step, Answered(c.end)) << c.name;
}

TEST(InvitationRules, TheAutomaticRejectionIsDueOnceMoreThanItsTimePassed)
{
    const struct {
        const char* name;
        bool timedOut;
        // Ticks in milliseconds, unsigned so that now - start stays right across the wrap:
        // 0x00000100 - 0xFFFFF000 is 0x1100, 4352 ms, within 5 s; 0x00001000 - 0xFFFFF000 is
        // 0x2000, 8192 ms, past 3 s.
        uint32_t start, now;
        // Seconds, against ticks in milliseconds. The limit itself is not yet due: with 5, an
        // elapsed 5000 is false and 5001 is true.
        int seconds;
        bool due;
    } cases[] = {
        {"at once", false, 1000, 1000, 5, false},
        {"exactly the limit", false, 1000, 6000, 5, false},
        {"just past it", false, 1000, 6001, 5, true},
        {"across the tick's wrap, not yet", false, 0xFFFFF000u, 0x00000100u, 5, false},
        {"across the tick's wrap, past it", false, 0xFFFFF000u, 0x00001000u, 3, true},
        {"timed out already", true, 1000, 1000, 5, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.due, RejectDue(c.timedOut, c.start, c.now, c.seconds)) << c.name;
}

// Both flags must hold before the value counts; otherwise the answer is Stale, even a rejection or
// a leave.
TEST(InvitationRules, OnlyThePartnersAnswerEndsTheMeetingItRuns)
{
    const struct {
        const char* name;
        bool fromPeer, inConference;
        // A plain int, so a number outside the known replies can be tried: 5 gives Unknown with no
        // text, not an end of the meeting.
        int value;
        ReplyStep step;
    } cases[] = {
        {"busy", true, true, dfCTRL_REPLY_BUSY, {ReplyStep::TellAndLeave, ReplyText::Busy}},
        {"rejected", true, true, dfCTRL_REPLY_REJECT, {ReplyStep::TellAndLeave, ReplyText::Rejected}},
        {"recording", true, true, dfCTRL_REPLY_RECORDING, {ReplyStep::TellAndLeave, ReplyText::Recording}},
        {"no answer", true, true, dfCTRL_REPLY_NO_ANSWER, {ReplyStep::TellAndLeave, ReplyText::NoAnswer}},
        {"being invited", true, true, dfCTRL_REPLY_INVITED, {ReplyStep::TellAndLeave, ReplyText::Invited}},
        {"left: the partner's word before its leave", true, true, dfCTRL_REPLY_LEFT,
         {ReplyStep::PeerLeft, ReplyText::None}},
        {"a value of no meaning", true, true, 5, {ReplyStep::Unknown, ReplyText::None}},
        {"from someone else", false, true, dfCTRL_REPLY_REJECT, {ReplyStep::Stale, ReplyText::None}},
        {"no meeting runs", true, false, dfCTRL_REPLY_LEFT, {ReplyStep::Stale, ReplyText::None}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.step, OnReply(c.fromPeer, c.inConference, c.value)) << c.name;
}

}  // namespace
