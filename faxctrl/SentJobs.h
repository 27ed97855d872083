// The job and task requests the fax job control has sent and the service has
// not yet accepted or refused, oldest first.
//
// The service answers the requests of one job connection in turn, and its
// answer names the job only by the registration id the host gave, which two
// jobs may share. An answer therefore belongs to the oldest request of its
// kind with that id; the control's own sequence number then tells whether
// that request is still the job the host is preparing.
//
// Pure code: no Windows header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

// What the control needs of a sent job or task once its answer comes: which
// job it was and the files that go up when it is accepted.
struct SentJob
{
    uint64_t sequence = 0;        // the control's own number of the job or task prepared
    uint32_t command = 0;         // the request: 14, 22, 24 or 25
    int32_t regId = 0;
    int32_t serviceType = 0;
    int32_t contentsType = 0;
    std::string addressFileName;  // jobs only
    std::string contents;         // the contents file's path, or the text for service type 3
};

class CSentJobs
{
public:
    // Requests kept at most; beyond them the oldest is forgotten, and an
    // answer to it then finds nothing.
    enum { MaxSent = 64 };

    void Add(const SentJob& job);
    // Takes out the oldest request that the answer (14, 21, 22, 24 or 25)
    // answers: the same registration id and, for the answers 14 and 21, the
    // job send 14, else the request of the answer's own number. False when
    // there is none.
    bool Take(uint32_t answer, int32_t regId, SentJob& job);
    void Clear() { m_jobs.clear(); }
    size_t Count() const { return m_jobs.size(); }

private:
    std::deque<SentJob> m_jobs;
};
