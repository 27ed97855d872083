// The sent requests waiting for their answers: an answer goes to the oldest
// request of its kind and registration id, so that two jobs of the same id
// are told apart, and the book stays bounded when answers never come.
#include "faxctrl/SentJobs.h"
#include "faxctrl/JobProtocol.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The fields of a SentJob that matter to the matching; the test derives the address file name from
// the sequence.
struct Sent
{
    uint64_t sequence;
    uint32_t command;
    int32_t regId;
};

struct Answer
{
    uint32_t command;
    int32_t regId;
    uint64_t sequence;   // of the request it finds; 0: none
};

// One table row: the requests are all added first, then the answers are taken in the order listed.
struct BookCase
{
    const char* name;
    std::vector<Sent> sent;
    std::vector<Answer> answers;
};

// In the first row, requests 1 and 2 share command 14 and id 5. The first answer takes 1, the
// second takes 2, and the third finds nothing, because each hit removes its request.
TEST(FaxSentJobs, AnswersFindTheOldestRequestOfTheirKindAndId)
{
    const BookCase cases[] = {
        {"two jobs of the same id, answered in turn", {{1, 14, 5}, {2, 14, 5}}, {{14, 5, 1}, {14, 5, 2}, {14, 5, 0}}},
        {"a refusal answers a job send", {{1, 14, 5}}, {{21, 5, 1}, {14, 5, 0}}},
        {"answers out of the order of the ids", {{1, 24, 5}, {2, 24, 6}}, {{24, 6, 2}, {24, 5, 1}}},
        {"an answer of another kind finds nothing", {{1, 14, 5}, {2, 22, 5}}, {{24, 5, 0}, {25, 5, 0}, {22, 5, 2}, {14, 5, 1}}},
        {"another id finds nothing", {{1, 24, 5}}, {{24, 6, 0}, {24, 5, 1}}},
        {"text tasks are books too", {{1, 25, -1}, {2, 25, -1}}, {{25, -1, 1}, {25, -1, 2}}},
    };
    for (const BookCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new book for each row, so requests left unanswered cannot match in the next one.
        CSentJobs book;
        for (const Sent& s : c.sent) {
            SentJob job;
            job.sequence = s.sequence;
            job.command = s.command;
            job.regId = s.regId;
            // A name made from the sequence shows that Take hands back the whole record, not just
            // its number.
            job.addressFileName = "address-" + std::to_string(s.sequence);
            book.Add(job);
        }
        for (const Answer& a : c.answers) {
            SentJob found;
            EXPECT_EQ(a.sequence != 0, book.Take(a.command, a.regId, found)) << a.command << " " << a.regId;
            // A miss leaves found as it was, so its fields are compared on a hit alone.
            if (a.sequence != 0) {
                EXPECT_EQ(a.sequence, found.sequence);
                EXPECT_EQ("address-" + std::to_string(a.sequence), found.addressFileName);
            }
        }
    }
}

TEST(FaxSentJobs, BookForgetsTheOldestBeyondItsSize)
{
    CSentJobs book;
    // Runs to 65 with room for 64: the last Add pushes out id 1, and id 2 becomes the oldest one
    // kept.
    for (uint64_t n = 1; n <= CSentJobs::MaxSent + 1; ++n) {
        SentJob job;
        job.sequence = n;
        job.command = JOB_CMD_TASK_SEND;
        job.regId = int32_t(n);
        book.Add(job);
    }
    EXPECT_EQ(size_t(CSentJobs::MaxSent), book.Count());
    SentJob found;
    EXPECT_FALSE(book.Take(JOB_CMD_TASK_SEND, 1, found));
    EXPECT_TRUE(book.Take(JOB_CMD_TASK_SEND, 2, found));
    book.Clear();
    EXPECT_EQ(0u, book.Count());
    // Id 3 was still in the book before Clear, so this miss comes from the clearing.
    EXPECT_FALSE(book.Take(JOB_CMD_TASK_SEND, 3, found));
}

} // namespace
