/*
 * Serves two socket connections from one network thread, which runs queued work and then waits for
 * socket events. The control's thread queues connects and uploads, sends requests directly, and
 * gets its news through m_post. Both threads reach the sockets, ids and queue under m_lock, which
 * is not held during name lookups, file reads or sleeps. Each opened socket gets a new id;
 * connects, uploads and posted news carry it, so that what belongs to a closed or replaced
 * connection can be told apart. Start has to come before Open because it starts Winsock, and Stop
 * joins the thread before it releases Winsock.
 */
#include "faxctrl/JobLink.h"

#include <ws2tcpip.h>

#include <system_error>

namespace {

// A chunk whose sends keep failing gives up after this many turns of 100 ms.
const int kMaxSendTurns = 50;
// Receive calls for one notification; what is left waits for the next one,
// so that one connection cannot hold the thread.
const int kReceivesPerWake = 16;

// host as an IPv4 address: dotted, or a name resolved here (which may take a while).
bool Resolve(const std::string& host, unsigned short port, sockaddr_in& to)
{
    to = sockaddr_in();
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    // inet_addr gives INADDR_NONE for text that is not a dotted address, which leads on to the
    // lookup below.
    to.sin_addr.s_addr = inet_addr(host.c_str());
    if (to.sin_addr.s_addr != INADDR_NONE)
        return true;
    addrinfo hints = {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    // The empty name is ruled out first, because getaddrinfo on Windows takes it for the local
    // computer.
    if (host.empty() || getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr)
        return false;
    // The hints ask for AF_INET only, so the address is a sockaddr_in. The first one found is
    // used.
    to.sin_addr = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
    freeaddrinfo(found);
    return true;
}

} // namespace

bool CJobLink::Start()
{
    // Assigning a new thread over a joinable one would end the process.
    if (m_thread.joinable())
        return true;
    if (!m_winsock) {
        WSADATA data;
        if (WSAStartup(MAKEWORD(2, 2), &data) != 0)
            return false;
        // Remembered on its own, so that a retry after a later failure does not start Winsock
        // twice and Stop matches it with one WSACleanup.
        m_winsock = true;
    }
    if (m_wake.m_handle == nullptr)
        return false;
    // An earlier Stop leaves this set, and the new thread would end at once.
    m_stop = false;
    try {
        m_thread = std::thread(&CJobLink::Run, this);
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void CJobLink::Stop()
{
    if (m_thread.joinable()) {
        // The flag goes before the event, so the woken thread sees it. The join is made without
        // m_lock, which the thread may need to finish, and it lasts until the work under way
        // returns, a name lookup included.
        m_stop = true;
        m_wake.Set();
        m_thread.join();
    }
    {
        CCriticalSectionLock hold(m_lock);
        for (int kind = 0; kind < 2; ++kind) {
            m_sockets[kind].Close();
            // With the id at 0, connect results and frames already posted fail IsCurrent and are
            // dropped.
            m_ids[kind] = 0;
        }
        // Work still queued is discarded without running, so an upload that had not begun gives no
        // OnJobUploaded.
        m_work.clear();
    }
    if (m_winsock) {
        // Comes after the sockets are closed, since closing them needs Winsock.
        WSACleanup();
        m_winsock = false;
    }
}

bool CJobLink::Open(Kind kind)
{
    Close(kind);
    CCriticalSectionLock hold(m_lock);
    if (!m_sockets[kind].Create())
        return false;
    // 0 stands for no connection, so the counter skips it: after 4294967295 comes 1.
    if (++m_nextId == 0)
        ++m_nextId;
    m_ids[kind] = m_nextId;
    return true;
}

void CJobLink::Connect(Kind kind, const std::string& host, unsigned short port)
{
    uint32_t id;
    {
        CCriticalSectionLock hold(m_lock);
        // Taken now rather than when the work runs, so that a Close or Open in between makes this
        // attempt stale.
        id = m_ids[kind];
    }
    Queue([this, kind, id, host, port] { StartConnect(kind, id, host, port); });
}

void CJobLink::Close(Kind kind)
{
    {
        CCriticalSectionLock hold(m_lock);
        m_sockets[kind].Close();
        m_ids[kind] = 0;
    }
    m_wake.Set();   // the network thread lets go of its event
}

bool CJobLink::IsOpen(Kind kind) const
{
    CCriticalSectionLock hold(m_lock);
    return m_ids[kind] != 0 && m_sockets[kind].IsOpen();
}

bool CJobLink::Send(Kind kind, const JobBytes& frame)
{
    CCriticalSectionLock hold(m_lock);
    // The lock keeps this send apart from the network thread's own use of the same socket.
    return m_ids[kind] != 0 && m_sockets[kind].SendFrame(frame);
}

void CJobLink::Upload(const JobUpload& upload)
{
    uint32_t id;
    {
        CCriticalSectionLock hold(m_lock);
        // Binds the upload to the connection open at this moment; if it is reopened before the
        // files go, they are not sent on the new one.
        id = m_ids[JobConnection];
    }
    Queue([this, upload, id] { RunUpload(upload, id); });
}

void CJobLink::Queue(std::function<void()> work)
{
    {
        CCriticalSectionLock hold(m_lock);
        m_work.push_back(std::move(work));
    }
    // Set after the work is in the queue. If the thread is busy, the event stays set until its
    // next wait, so the work is not missed.
    m_wake.Set();
}

bool CJobLink::IsCurrent(Kind kind, uint32_t id) const
{
    CCriticalSectionLock hold(m_lock);
    // The test against 0 is needed because a closed connection and an unused watch both have id 0
    // and would otherwise match.
    return id != 0 && m_ids[kind] == id;
}

// The network thread from here on.

void CJobLink::Run()
{
    // Each round empties the queue, brings the watches up to date and only then waits. Uploads run
    // in this loop too, so nothing is received while one is under way.
    while (!m_stop) {
        for (;;) {
            std::function<void()> work;
            {
                CCriticalSectionLock hold(m_lock);
                if (m_work.empty())
                    break;
                // Moved out of the queue so that it runs without m_lock; the work takes the lock
                // itself, and the control's thread can queue more meanwhile.
                work = std::move(m_work.front());
                m_work.pop_front();
            }
            work();
            if (m_stop)
                break;
        }
        if (m_stop)
            break;
        HANDLE handles[3] = {m_wake.m_handle};
        DWORD count = 1;
        for (int kind = 0; kind < 2; ++kind) {
            // Close runs on the other thread but leaves the event alone. It is closed here, when
            // no wait is using it.
            if (!IsCurrent(Kind(kind), m_watches[kind].id))
                DropWatch(Kind(kind));
            else if (!m_watches[kind].ended)
                handles[count++] = m_watches[kind].event;
        }
        DWORD woken = WaitForMultipleObjects(count, handles, FALSE, INFINITE);
        if (woken == WAIT_FAILED)
            break;
        // The wait reports only the lowest signalled index, so with m_wake and a socket event set
        // together it names m_wake. Each socket event is therefore tested by itself.
        for (DWORD i = 1; i < count; ++i) {
            if (WaitForSingleObject(handles[i], 0) == WAIT_OBJECT_0)
                Serve(handles[i] == m_watches[0].event ? LoginConnection : JobConnection);
        }
    }
    DropWatch(LoginConnection);
    DropWatch(JobConnection);
}

// Returns the watch to its unused state. Resetting the reassembler keeps half a frame of the old
// connection from being joined to the first bytes of the next.
void CJobLink::DropWatch(Kind kind)
{
    Watch& watch = m_watches[kind];
    if (watch.event != WSA_INVALID_EVENT)
        WSACloseEvent(watch.event);
    watch.event = WSA_INVALID_EVENT;
    watch.id = 0;
    watch.frames.Reset();
    watch.ended = false;
}

void CJobLink::StartConnect(Kind kind, uint32_t id, const std::string& host, unsigned short port)
{
    int error = 0;
    sockaddr_in to;
    // Done before m_lock is taken, since a slow lookup would otherwise hold up the control's
    // thread in Send or Close.
    if (!Resolve(host, port, to)) {
        error = WSAHOST_NOT_FOUND;
    } else {
        WSAEVENT event = WSACreateEvent();
        if (event == WSA_INVALID_EVENT)
            error = WSAGetLastError();
        bool connecting = false;
        {
            CCriticalSectionLock hold(m_lock);
            if (m_ids[kind] != id) {
                // Closed or replaced while the name was looked up.
                if (event != WSA_INVALID_EVENT)
                    WSACloseEvent(event);
                return;
            }
            if (event != WSA_INVALID_EVENT)
                connecting = m_sockets[kind].Connect(to, event, error);
        }
        DropWatch(kind);
        if (connecting) {
            // From here the watch owns the event and DropWatch closes it; when no connect was
            // started, it is closed below instead.
            m_watches[kind].id = id;
            m_watches[kind].event = event;
        } else if (event != WSA_INVALID_EVENT) {
            WSACloseEvent(event);
        }
    }
    // An attempt that has started posts nothing here. Its outcome arrives as FD_CONNECT in Serve.
    if (error != 0) {
        m_post([this, kind, id, error] {
            if (IsCurrent(kind, id))
                m_owner.OnJobConnect(kind, error);
        });
    }
}

void CJobLink::Serve(Kind kind)
{
    Watch& watch = m_watches[kind];
    const uint32_t id = watch.id;
    WSANETWORKEVENTS events = {};
    std::vector<JobFrame> frames;
    {
        CCriticalSectionLock hold(m_lock);
        if (m_ids[kind] != id || !m_sockets[kind].IsOpen())
            return;   // closed meanwhile: the next round drops the watch
        // Also resets the event, which is manual-reset and would otherwise wake the thread again
        // at once.
        if (WSAEnumNetworkEvents(m_sockets[kind].Handle(), watch.event, &events) != 0)
            return;
        // Room again: what waits goes, as far as it fits.
        if (events.lNetworkEvents & FD_WRITE) {
            // Runs until SendUnsent reports nothing sent: all gone, no room left, or an error.
            while (m_sockets[kind].SendUnsent() > 0) {
            }
        }
        if (events.lNetworkEvents & (FD_READ | FD_CLOSE)) {
            // A close may follow the last bytes: take what is left first.
            uint8_t buffer[JOB_MAX_BODY];
            for (int i = 0; i < kReceivesPerWake; ++i) {
                int received = m_sockets[kind].Receive(buffer, sizeof(buffer));
                if (received <= 0)
                    break;
                if (watch.frames.Feed(buffer, size_t(received), frames) == CJobFrameReassembler::Broken) {
                    // A length no frame can have: the stream cannot be followed any more.
                    m_sockets[kind].Close();
                    // The id stays as it is, so frames completed before the bad length are still
                    // delivered.
                    watch.ended = true;
                    break;
                }
            }
        }
        // The service closing is not reported further.
        if (events.lNetworkEvents & FD_CLOSE)
            watch.ended = true;
    }
    // Posted ahead of the frames, so the owner hears of the connection before the first data on
    // it.
    if (events.lNetworkEvents & FD_CONNECT) {
        int error = events.iErrorCode[FD_CONNECT_BIT];
        m_post([this, kind, id, error] {
            if (IsCurrent(kind, id))
                m_owner.OnJobConnect(kind, error);
        });
    }
    for (JobFrame& frame : frames) {
        // The frame is copied into the closure and the id tested again when it runs, as the
        // control's thread may close the connection in between.
        m_post([this, kind, id, frame] {
            if (IsCurrent(kind, id))
                m_owner.OnJobFrame(kind, frame);
        });
    }
}

void CJobLink::RunUpload(const JobUpload& upload, uint32_t id)
{
    // Starts as the value for "all went up". If the second of three files fails, it becomes 1 and
    // the third is not tried.
    size_t failed = upload.files.size();
    long result = JOB_RESULT_OK;
    for (size_t i = 0; i < upload.files.size() && result == JOB_RESULT_OK; ++i) {
        result = UploadFile(upload, upload.files[i], id);
        if (result != JOB_RESULT_OK)
            failed = i;
    }
    // Unlike the other news, this is posted without an IsCurrent test, so the owner can settle the
    // upload after its connection has gone.
    m_post([this, upload, failed, result] { m_owner.OnJobUploaded(upload, failed, result); });
}

long CJobLink::UploadFile(const JobUpload& upload, const JobUploadFile& file, uint32_t id)
{
    if (file.isText) {
        // Text contents travel as one chunk, with a single send call.
        size_t count = file.text.size() < JOB_CHUNK_DATA ? file.text.size() : size_t(JOB_CHUNK_DATA);
        JobBytes chunk = BuildJobChunk(file.command, upload.serviceType, upload.regId, 0, JOB_CHUNK_ONLY,
                                       reinterpret_cast<const uint8_t*>(file.text.data()), count);
        CCriticalSectionLock hold(m_lock);
        bool sent = m_ids[JobConnection] == id && id != 0 && m_sockets[JobConnection].SendFrame(chunk);
        return sent ? JOB_RESULT_OK : JOB_RESULT_SEND_FAILED;
    }
    CJobChunkReader reader(file.command, upload.serviceType, upload.regId, file.contentsType);
    if (!reader.Open(file.path.c_str()))
        return JOB_RESULT_FILE_UNREADABLE;
    JobBytes chunk;
    while (reader.Next(chunk)) {
        if (!SendPaced(chunk, id))
            return JOB_RESULT_SEND_FAILED;
    }
    // Next returns false both at the end of the file and on a read error, and Failed tells them
    // apart. Chunks sent before the error have already gone.
    return reader.Failed() ? JOB_RESULT_FILE_UNREADABLE : JOB_RESULT_OK;
}

bool CJobLink::SendPaced(const JobBytes& chunk, uint32_t id)
{
    // Behind whatever a request left unsent, so that frames never mix.
    size_t left;
    {
        CCriticalSectionLock hold(m_lock);
        if (id == 0 || m_ids[JobConnection] != id || !m_sockets[JobConnection].IsOpen())
            return false;
        left = m_sockets[JobConnection].Queue(chunk);
    }
    // Paced as the service expects: 100 ms after every send call until the
    // chunk has gone, 20 ms after the chunk. What a chunk given up leaves
    // unsent still goes first when the connection takes bytes again.
    for (int turn = 0; left > 0; ++turn) {
        // Turns count whether or not bytes went, so a chunk has about 50 x 100 ms = 5 s. Since
        // this is tested before the first send too, Stop ends an upload at the next chunk at the
        // latest.
        if (turn == kMaxSendTurns || m_stop)
            return false;
        {
            // Taken anew for each turn and released before the sleep, so the control's thread can
            // send or close between turns.
            CCriticalSectionLock hold(m_lock);
            if (m_ids[JobConnection] != id || !m_sockets[JobConnection].IsOpen())
                return false;
            int sent = m_sockets[JobConnection].SendUnsent();
            if (sent > 0)
                left -= size_t(sent) < left ? size_t(sent) : left;
        }
        Sleep(100);
    }
    Sleep(20);
    return true;
}
