// How a meeting starts and ends by invitation: what stops an invitation of
// ours before it goes, what an invitation received becomes before the user is
// asked, what the question's end becomes (the user's answer, the inviter
// gone, the time given run out), when the automatic rejection is due, and
// what an answer to our invitation does to the meeting. Reply values are the
// control texts' (conference/ServerProtocol.h).
//
// Pure C++: no Windows header.
#pragma once

#include <cstdint>

namespace invitation {

// How long the question shows before the automatic answer clicks Yes, how
// often the automatic rejection looks at the time given, and how long the
// box that reports a meeting's end waits for the user.
const unsigned kAutoAnswerDelayMs = 3000;
const unsigned kAutoRejectCheckMs = 1000;
const unsigned kEndBoxCloseMs = 5000;
// How soon a timer that answers a box looks again while the box does not show.
const unsigned kBoxRetryMs = 250;

// ---------------------------------------------------------------- inviting

struct InviteState {
    bool remoteFrame;      // the window has its remote frame
    bool cameraRecording;  // a recording of the camera's picture runs
    bool inMeeting;        // in a room whose remote frame shows someone
    bool inviteeLoggedIn;  // the invited user is in the logged-in list
};

// Why our invitation does not go; None: the user is asked whether to send it.
// Each but NoFrame is told to the user.
enum class InviteRefusal { None, NoFrame, Recording, InMeeting, InviteeGone };
InviteRefusal RefuseInvite(const InviteState& state);

// ---------------------------------------------------------------- invited

struct IntakeState {
    bool asking;           // the question about another invitation is open
    bool remoteFrame;
    bool inMeeting;
    bool cameraRecording;
    bool inviterLoggedIn;  // the inviter is in the logged-in list
};

// What an invitation taken off the queue becomes before the user is asked:
// asked, answered at once with a reply value, or dropped without a word.
struct IntakeStep {
    enum Kind { Ask, Reply, Drop } kind;
    int reply;  // Reply: the value sent to the inviter
    bool operator==(const IntakeStep& o) const { return kind == o.kind && (kind != Reply || reply == o.reply); }
};
IntakeStep TakeIn(const IntakeState& state);

// Why the question was closed for the user.
enum Cancel { NotCancelled = 0, InviterLoggedOut = 1, InviterLeftRoom = 2 };

struct QuestionEnd {
    bool yes;       // the box's answer was Yes (the user's or the automatic answer's)
    int cancel;     // a Cancel
    bool timedOut;  // the automatic rejection closed it
};

// What the question's end becomes: the meeting joined, a reply value sent to
// the inviter, or nothing (an inviter who has gone waits for no answer).
struct AnswerStep {
    enum Kind { Join, Reply, Drop } kind;
    int reply;
    bool operator==(const AnswerStep& o) const { return kind == o.kind && (kind != Reply || reply == o.reply); }
};
AnswerStep Answered(const QuestionEnd& end);

// Whether the automatic rejection closes the question: once it timed out, or
// once more than limitSeconds passed since the question showed (the ticks,
// milliseconds, wrap around).
bool RejectDue(bool timedOut, uint32_t startTick, uint32_t nowTick, int limitSeconds);

// ---------------------------------------------------------------- answers

// What the user is told of an answer that ends the meeting.
enum class ReplyText { None, Busy, Rejected, Recording, NoAnswer, Invited };

// What an answer to our invitation does: the meeting's partner may end the
// meeting it runs; an answer from anyone else, or while no meeting runs, is
// stale; a value of no meaning is dropped.
struct ReplyStep {
    enum Kind { Stale, Unknown, PeerLeft, TellAndLeave } kind;
    ReplyText text;  // TellAndLeave
    bool operator==(const ReplyStep& o) const { return kind == o.kind && text == o.text; }
};
ReplyStep OnReply(bool fromPeer, bool inConference, int value);

}  // namespace invitation
