/*
 * Keeps requests in a deque in sending order, so Take, searching from the front, meets the oldest
 * match first.
 */
#include "faxctrl/SentJobs.h"

#include "faxctrl/JobProtocol.h"

void CSentJobs::Add(const SentJob& job)
{
    // Dropping before adding keeps the count within MaxSent.
    if (m_jobs.size() >= MaxSent)
        m_jobs.pop_front();
    m_jobs.push_back(job);
}

bool CSentJobs::Take(uint32_t answer, int32_t regId, SentJob& job)
{
    const uint32_t request = answer == JOB_CMD_JOB_REFUSED ? uint32_t(JOB_CMD_JOB_SEND) : answer;
    for (auto it = m_jobs.begin(); it != m_jobs.end(); ++it) {
        if (it->command == request && it->regId == regId) {
            job = *it;
            m_jobs.erase(it);
            return true;
        }
    }
    return false;
}
