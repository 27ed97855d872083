// The fax job service stand-in: the server end of the fax job control.
//
// One thread serves three endpoints on one address:
// - the login server, which answers a job server request (command 1) with the
//   job server's address and port;
// - the job server, which takes the login, jobs and tasks, the keep-alive,
//   resends, cancels and result requests and the chunked file uploads, stores
//   each uploaded file under <root>\<registration id>\ (address.txt,
//   contents.<type word>) and gives the final answer after the last chunk;
// - the report host (HTTP): GET /report/<job id>.txt answers a report that
//   begins with "J".
// Both TCP endpoints frame with the control's own framing (a 12-byte header:
// marker 0xFFFF, command, total length).
//
// Knobs (Command, the control port, or --knob), each answered "ok" or
// "error <why>":
//   silent on|off                  the login server gives no reply 1
//   refuse-job on|off              reply 1 names a job port that refuses connections
//   result <cmd> <code>|off        replies to <cmd> (2, 14, 16, 17, 18, 19, 22, 23, 24, 25) carry <code>
//   delay <cmd> <ms>               replies to <cmd> leave <ms> late (0: off)
//   delivery normal|bytes|garbage|pair|split-marker
//                                  how replies go out: whole; one byte a send;
//                                  garbage before each marker; an unknown frame
//                                  and the reply in one send; the marker cut
//                                  across two sends
//   bad-length <n>                 the next reply carries the length field <n>
//   late-accept                    the reply to the next job or task send waits
//                                  until the send after it has arrived, and goes
//                                  out just before that one's reply
//   reset-upload                   the next file chunk resets the job connection
//   report normal|not-report|no-length|hold
//                                  the report body begins with something else
//                                  than "J" / goes out chunked, without
//                                  Content-Length / waits for the next report
//                                  knob, which answers it
// The transcript (one line per connection, request, reply, chunk, stored file
// and HTTP request) never holds a password.
#pragma once

#include <winsock2.h>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "faxctrl/JobProtocol.h"
#include "outside/include/standin_server.h"

struct FaxServiceSettings
{
    std::string address = "127.0.0.1";
    unsigned short loginPort = 0;   // 0: a free port
    unsigned short jobPort = 0;
    unsigned short reportPort = 0;
    int controlPort = -1;           // -1: none; 0: a free port
    std::wstring root;              // uploads are stored below it; empty: not stored
    std::wstring transcriptPath;    // empty: no transcript
};

class CFaxService : public CStandInServer
{
public:
    CFaxService() = default;
    ~CFaxService();

    bool Start(const FaxServiceSettings& settings);
    void Stop();

    unsigned short GetLoginPort() const { return m_loginPort; }
    unsigned short GetJobPort() const { return m_jobPort; }
    unsigned short GetReportPort() const { return m_reportPort; }
    unsigned short GetControlPort() const { return m_controlPort; }

private:
    enum Kind { LoginLink, JobLink, HttpLink, ControlLink };

    struct Upload
    {
        std::string data;
    };

    struct Link
    {
        int number = 0;
        Kind kind = LoginLink;
        CSocket socket;
        bool closing = false;
        CJobFrameReassembler frames;
        std::deque<std::string> parts;    // each one send call
        ULONGLONG nextPartAt = 0;         // paced deliveries: when the next part may go
        std::string text;                 // HTTP request or control line so far
        std::map<uint64_t, Upload> uploads;   // by command and registration id
    };

    struct Delayed
    {
        ULONGLONG due;
        int linkNumber;
        JobBytes frame;
    };

    // What the service remembers of a job or task until its final answer.
    struct Job
    {
        std::string jobId;
        std::string typeWord;
        uint32_t sendCommand = 0;
    };

    void Serve();
    void Accept(SOCKET listener, Kind kind);
    void ReadLink(Link& link);
    void FlushLink(Link& link);
    void CloseLink(Link& link, const char* why);
    Link* FindLink(int number);
    const char* KindName(Kind kind) const;

    void HandleFrame(Link& link, const JobFrame& frame);
    void HandleSend(Link& link, const JobFrame& frame);
    void HandleChunk(Link& link, const JobFrame& frame);
    void Store(Link& link, uint32_t command, int32_t regId, const std::string& data);
    void Reply(Link& link, uint32_t command, const JobBytes& body);
    void Queue(Link& link, JobBytes frame);
    uint32_t ResultFor(uint32_t command) const;
    JobBytes AnswerBody(uint32_t command, uint32_t result, int32_t regId, const std::string& jobId) const;
    void HandleHttp(Link& link);
    void AnswerHeldReports();
    std::string Execute(const std::string& line);
    void RunDelayed();

    FaxServiceSettings m_settings;
    unsigned short m_loginPort = 0;
    unsigned short m_jobPort = 0;
    unsigned short m_reportPort = 0;
    unsigned short m_controlPort = 0;
    CSocket m_loginListener;
    CSocket m_jobListener;
    CSocket m_reportListener;
    CSocket m_controlListener;

    // Serving thread only.
    std::vector<std::unique_ptr<Link>> m_links;
    std::deque<Delayed> m_delayed;
    std::map<int32_t, Job> m_jobs;    // by registration id
    int m_nextLink = 1;
    int m_nextJob = 1;
    bool m_silent = false;
    bool m_refuseJob = false;
    std::map<uint32_t, uint32_t> m_results;
    std::map<uint32_t, unsigned> m_delays;
    std::string m_delivery = "normal";
    int64_t m_badLength = -1;
    bool m_lateAccept = false;
    std::unique_ptr<Delayed> m_heldAccept;   // the late accept waiting for the next send
    bool m_resetUpload = false;
    std::string m_report = "normal";
    std::vector<int> m_heldReports;          // HTTP links waiting for the next report knob
};
