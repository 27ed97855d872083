// The fax job control's network thread: its two connections to the fax job
// service (the login connection and the job connection), what it receives
// on them, and the paced uploads of a job's files. The control's own thread
// (the host's) never waits for the network: it sends a request with one
// non-blocking send call and hears everything else later, through the post
// function it gives, in the order it happened on the network.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "classlib/Sync.h"
#include "faxctrl/JobProtocol.h"
#include "faxctrl/JobSocket.h"

// One file of an upload: the file at path in chunks of command, or the text
// as a single chunk.
struct JobUploadFile
{
    uint32_t command = 0;     // 15, 16 or 23
    int32_t contentsType = 0;
    std::string path;
    bool isText = false;
    std::string text;
};

// What goes up once the service has accepted a job or task: its files, in
// order, until one fails. The rest tells the control whose upload it was.
struct JobUpload
{
    uint64_t sequence = 0;    // the control's own number of the job or task
    uint32_t command = 0;     // the accepted request
    int32_t serviceType = 0;
    int32_t regId = 0;
    std::string jobId;
    std::string addressFileName;
    std::vector<JobUploadFile> files;
};

class CJobLink
{
public:
    enum Kind { LoginConnection = 0, JobConnection = 1 };

    // What the link hears, on the control's thread.
    class Owner
    {
    public:
        // A connection attempt ended; error 0 means connected.
        virtual void OnJobConnect(Kind kind, int error) = 0;
        // One complete frame.
        virtual void OnJobFrame(Kind kind, const JobFrame& frame) = 0;
        // An upload ended: failed is the index of the file that gave result,
        // or the number of files when all went up (result 1). It comes also
        // when its connection was closed meanwhile: the job was not sent.
        virtual void OnJobUploaded(const JobUpload& upload, size_t failed, long result) = 0;

    protected:
        ~Owner() = default;
    };
    // Runs work later on the control's thread; false when it cannot (the
    // work is then dropped).
    typedef std::function<bool(std::function<void()>)> PostFunction;

    CJobLink(Owner& owner, PostFunction post) : m_owner(owner), m_post(std::move(post)) {}
    ~CJobLink() { Stop(); }
    CJobLink(const CJobLink&) = delete;
    CJobLink& operator=(const CJobLink&) = delete;

    // The rest on the control's thread only.

    // Starts the socket layer and the network thread; true when they run.
    bool Start();
    // Closes both connections and ends the network thread (an upload under
    // way ends unsent); nothing more is heard.
    void Stop();
    // A new socket for the connection, in place of the one before, whose
    // news is dropped from now on; false when it cannot be made.
    bool Open(Kind kind);
    // Starts connecting the opened socket to host (a dotted address or a
    // name, resolved on the network thread); OnJobConnect follows.
    void Connect(Kind kind, const std::string& host, unsigned short port);
    void Close(Kind kind);
    bool IsOpen(Kind kind) const;
    // One send call of the frame (CJobSocket::SendFrame); false when it
    // reported an error or there is no connection.
    bool Send(Kind kind, const JobBytes& frame);
    // Uploads on the job connection open now, after the uploads before it;
    // OnJobUploaded follows.
    void Upload(const JobUpload& upload);

private:
    // The network thread's view of a connection.
    struct Watch
    {
        uint32_t id = 0;
        WSAEVENT event = WSA_INVALID_EVENT;
        CJobFrameReassembler frames;
        bool ended = false;   // closed by the service, or its stream could not be followed
    };

    void Run();
    void Queue(std::function<void()> work);
    bool IsCurrent(Kind kind, uint32_t id) const;
    void DropWatch(Kind kind);
    void StartConnect(Kind kind, uint32_t id, const std::string& host, unsigned short port);
    void Serve(Kind kind);
    void RunUpload(const JobUpload& upload, uint32_t id);
    long UploadFile(const JobUpload& upload, const JobUploadFile& file, uint32_t id);
    bool SendPaced(const JobBytes& chunk, uint32_t id);

    Owner& m_owner;
    PostFunction m_post;

    // Guards m_sockets, m_ids and m_work: the control's thread opens, closes
    // and sends while the network thread receives and uploads.
    mutable CCriticalSection m_lock;
    CJobSocket m_sockets[2];
    uint32_t m_ids[2] = {0, 0};   // of the open connections; 0: none
    uint32_t m_nextId = 0;
    std::deque<std::function<void()>> m_work;   // for the network thread

    CAutoResetEvent m_wake;       // work queued, a connection closed, or stop
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    bool m_winsock = false;
    Watch m_watches[2];           // network thread only
};
