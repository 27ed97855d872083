/*
 * Plays the server side of a fax protocol from one polling loop: a client asks the login port for
 * the job server, sends jobs and uploads files on the job port, and fetches reports over HTTP.
 * ReadLink turns received bytes into frames, HandleFrame chooses the answer, and Reply, Queue and
 * FlushLink carry it out through the link's list of parts. Text commands given to Execute change
 * settings that these steps consult, so that answers can be delayed, split, damaged, held or
 * refused. Start must open the listeners before Serve runs, and Stop must end the loop before it
 * clears the shared state.
 */
#include "outside/faxservice/FaxService.h"

#include <ws2tcpip.h>

#include <stdio.h>

#include <algorithm>
#include <new>

namespace {

// Bytes of a request line or HTTP head a connection may hold before it is cut off.
const size_t kMaxText = 8192;
// An upload larger than this is refused (the control sends pictures and address lists).
const size_t kMaxUpload = 64u << 20;

// A type word as it may end a stored file's name.
std::string FileWord(const std::string& word)
{
    // The word comes from the client and ends up in a path, so anything but ASCII letters and
    // digits is dropped: "j.p/g" becomes "jpg". A word with nothing left becomes "bin", so the
    // stored name always has an ending.
    std::string out;
    for (char c : word) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            out += c;
    }
    return out.empty() ? "bin" : out;
}

// Succeeds only when the whole text is a decimal number, with a sign allowed. On failure value may
// already have been overwritten: "12x" leaves 12 in it and returns false.
bool ParseNumber(const std::string& text, long long& value)
{
    // Twelve characters always fit a long long, so strtoll cannot overflow and its range error
    // needs no check.
    if (text.empty() || text.size() > 12)
        return false;
    char* end = nullptr;
    value = strtoll(text.c_str(), &end, 10);
    return end != nullptr && *end == '\0';
}

std::vector<std::string> Words(const std::string& line)
{
    std::vector<std::string> words;
    size_t at = 0;
    while (at < line.size()) {
        size_t end = line.find(' ', at);
        if (end == std::string::npos)
            end = line.size();
        // Leading and repeated spaces give empty pieces, which are skipped, so "a  b" yields two
        // words and a blank line yields none.
        if (end > at)
            words.push_back(line.substr(at, end - at));
        at = end + 1;
    }
    return words;
}

// Puts the command in the high half and the registration number in the low half, so an address
// file and a contents file of the same job collect under separate keys.
uint64_t UploadKey(uint32_t command, int32_t regId)
{
    // The cast to uint32_t stops a negative regId from spreading its sign into the command half:
    // command 5 with regId -1 gives 0x5FFFFFFFF.
    return uint64_t(command) << 32 | uint32_t(regId);
}

// What an address file must hold: "[JOB]", the job line with six fields,
// "[TASK]", then recipient lines of six tab-separated fields. The number of
// recipients, or -1 when the file is not an address file.
int CountRecipients(const std::string& text)
{
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find("\r\n", at);
        if (end == std::string::npos)
            return -1;   // every line ends CR LF
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    // Checked before lines[1] is read below, so an empty or short text is rejected without
    // indexing past the end. Exactly three lines pass and count as 0 recipients.
    if (lines.size() < 3 || lines[0] != "[JOB]" || lines[2] != "[TASK]")
        return -1;
    if (std::count(lines[1].begin(), lines[1].end(), '|') != 5)
        return -1;
    // Five tabs separate six fields, and the first field must be one of four letters. A blank line
    // has no tabs, so even one at the end makes the whole file invalid.
    for (size_t i = 3; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (std::count(line.begin(), line.end(), '\t') != 5)
            return -1;
        std::string word = line.substr(0, line.find('\t'));
        if (word != "F" && word != "S" && word != "V" && word != "M")
            return -1;
    }
    return int(lines.size() - 3);
}

} // namespace

// The serving loop works through this object, so it has to end before the members it uses are
// destroyed.
CFaxService::~CFaxService()
{
    Stop();
}

bool CFaxService::Start(const FaxServiceSettings& settings)
{
    // Ends an earlier run first, because its loop reads m_settings, the listeners and the ports
    // that are replaced next.
    Stop();
    m_settings = settings;
    if (!BeginRun(settings.address, settings.transcriptPath))
        return false;
    m_loginPort = settings.loginPort;
    m_jobPort = settings.jobPort;
    m_reportPort = settings.reportPort;
    // Opening stops at the first listener that fails, and Stop then closes those already open, so
    // a failed Start leaves no half-open set of ports behind.
    if (!OpenListener(m_loginListener, m_loginPort, "login") || !OpenListener(m_jobListener, m_jobPort, "job")
        || !OpenListener(m_reportListener, m_reportPort, "report")
        || !OpenOptionalListener(m_controlListener, settings.controlPort, m_controlPort, "control")) {
        Stop();
        return false;
    }
    Transcript("listening %s login %u job %u report %u", settings.address.c_str(), m_loginPort, m_jobPort,
               m_reportPort);
    StartServing([this] { Serve(); });
    return true;
}

void CFaxService::Stop()
{
    // The loop has to end first: the lines after it empty containers that Serve walks without a
    // lock in this code. The settings made through Execute are not reset here.
    StopServing();
    CloseConnections(m_links);
    m_delayed.clear();
    m_heldAccept.reset();
    m_heldReports.clear();
    m_jobs.clear();
    EndRun({&m_loginListener, &m_jobListener, &m_reportListener, &m_controlListener});
}

// Takes one command line, changes the matching setting and returns "ok" or a text starting with
// "error". Replies already queued on a link keep the form they were given; a new setting acts when
// a later step consults it.
std::string CFaxService::Execute(const std::string& line)
{
    Transcript("knob %s", PrintableText(line).c_str());
    std::vector<std::string> w = Words(line);
    if (w.empty())
        return "error empty knob";
    long long number = 0;
    if ((w[0] == "silent" || w[0] == "refuse-job") && w.size() == 2 && (w[1] == "on" || w[1] == "off")) {
        bool on = w[1] == "on";
        if (w[0] == "silent") {
            m_silent = on;
            return "ok";
        }
        m_refuseJob = on;
        // Closing only the listener makes new connections fail while job links already accepted go
        // on working. The login answer still names the job port, so a client is sent to a port
        // that refuses it.
        if (on && m_jobListener.IsValid()) {
            m_jobListener.Close();
        } else if (!on && !m_jobListener.IsValid()) {
            // The same port is opened again because clients were told that number at login. If
            // that fails the listener stays invalid, so another "refuse-job off" tries once more.
            unsigned short port = m_jobPort;
            if (!OpenListener(m_jobListener, port, "job"))
                return "error the job port cannot be opened again";
        }
        return "ok";
    }
    if (w[0] == "result" && w.size() == 3 && ParseNumber(w[1], number)) {
        // Saved now because the second ParseNumber call reuses number. "result 2 5" makes the
        // answer to command 2 carry result 5 until "result 2 off" removes the entry.
        uint32_t command = uint32_t(number);
        if (w[2] == "off") {
            m_results.erase(command);
            return "ok";
        }
        if (!ParseNumber(w[2], number))
            return "error result <cmd> <code>|off";
        m_results[command] = uint32_t(number);
        return "ok";
    }
    if (w[0] == "delay" && w.size() == 3 && ParseNumber(w[1], number)) {
        uint32_t command = uint32_t(number);
        if (!ParseNumber(w[2], number) || number < 0)
            return "error delay <cmd> <ms>";
        // A delay of 0 is stored too, but Reply treats it as no delay, so "delay <cmd> 0" switches
        // a delay off.
        m_delays[command] = unsigned(number);
        return "ok";
    }
    if (w[0] == "delivery" && w.size() == 2) {
        static const char* const modes[] = {"normal", "bytes", "garbage", "pair", "split-marker"};
        for (const char* mode : modes) {
            if (w[1] == mode) {
                m_delivery = mode;
                return "ok";
            }
        }
        return "error delivery normal|bytes|garbage|pair|split-marker";
    }
    if (w[0] == "bad-length" && w.size() == 2 && ParseNumber(w[1], number) && number >= 0 && number <= 0xFFFFFFFFll) {
        // Applies to one reply only: Queue puts the value into the next frame and sets the field
        // back to -1, which means none is pending. The range check above keeps it within the
        // 32-bit length field.
        m_badLength = number;
        return "ok";
    }
    if (w[0] == "late-accept" && w.size() == 1) {
        // Used up by the next send request that HandleSend gets while no other reply is held.
        m_lateAccept = true;
        return "ok";
    }
    if (w[0] == "reset-upload" && w.size() == 1) {
        m_resetUpload = true;
        return "ok";
    }
    if (w[0] == "report" && w.size() == 2
        && (w[1] == "normal" || w[1] == "not-report" || w[1] == "no-length" || w[1] == "hold")) {
        m_report = w[1];
        // The new mode must be set before the held requests are answered, since HandleHttp would
        // otherwise see "hold" and park them again.
        if (m_report != "hold")
            AnswerHeldReports();
        return "ok";
    }
    return "error unknown knob";
}

// The kind is used directly as an index, so the names must stay in the order of the Kind values.
const char* CFaxService::KindName(Kind kind) const
{
    static const char* const names[] = {"login", "job", "http", "control"};
    return names[kind];
}

void CFaxService::Serve()
{
    std::vector<WSAPOLLFD> polled;
    std::vector<Link*> polledLinks;
    while (!m_stop) {
        try {
            // Both lists are rebuilt each round, so a listener closed or reopened by a command and
            // links added or dropped since are picked up without further bookkeeping.
            polled.clear();
            polledLinks.clear();
            SOCKET listeners[] = {m_loginListener, m_jobListener, m_reportListener, m_controlListener};
            for (SOCKET s : listeners) {
                if (s != INVALID_SOCKET)
                    polled.push_back(WSAPOLLFD{s, POLLRDNORM, 0});
            }
            // Entries before linksAt are listeners and those from it on are links, so
            // polled[linksAt + i] belongs to polledLinks[i]. Adding to one list without the other
            // would attribute events to the wrong link.
            const size_t linksAt = polled.size();
            for (auto& link : m_links) {
                if (link->closing || !link->socket.IsValid())
                    continue;
                polled.push_back(WSAPOLLFD{link->socket, POLLRDNORM, 0});
                polledLinks.push_back(link.get());
            }
            // A short wait keeps knobs, paced and delayed replies and Stop responsive.
            if (WSAPoll(polled.data(), static_cast<ULONG>(polled.size()), 5) > 0) {
                for (size_t i = 0; i < linksAt; ++i) {
                    if (!(polled[i].revents & (POLLRDNORM | POLLHUP | POLLERR)))
                        continue;
                    SOCKET s = polled[i].fd;
                    Accept(s, s == m_loginListener ? LoginLink
                              : s == m_jobListener ? JobLink
                              : s == m_reportListener ? HttpLink
                                                      : ControlLink);
                }
                // The raw pointers stay valid although Accept may have grown m_links, because the
                // vector holds owning pointers and the Link objects do not move. The closing check
                // skips a link that was closed earlier in the same round.
                for (size_t i = 0; i < polledLinks.size(); ++i) {
                    if (polled[linksAt + i].revents != 0 && !polledLinks[i]->closing)
                        ReadLink(*polledLinks[i]);
                }
            }
            // Sends what is still waiting: the rest of a partly sent part, paced parts whose pause
            // is over, and the answers on control links, which ReadLink only queues.
            for (auto& link : m_links) {
                if (!link->closing && !link->parts.empty())
                    FlushLink(*link);
            }
        } catch (const std::bad_alloc&) {
            Transcript("out of memory while serving; the round is dropped");
        }
        m_commands.RunPending([this](const std::string& line) { return Execute(line); });
        RunDelayed();
        // The one place in the loop where links are destroyed. It comes after all work that may
        // hold a Link pointer or reference, and runs even when the round above was dropped.
        m_links.erase(std::remove_if(m_links.begin(), m_links.end(),
                                     [](const std::unique_ptr<Link>& link) { return link->closing; }),
                      m_links.end());
    }
}

void CFaxService::Accept(SOCKET listener, Kind kind)
{
    sockaddr_in peer;
    // An invalid socket means there is nothing to serve, and the loop simply goes on to the next
    // event.
    CSocket s = AcceptStandInConnection(listener, peer, true);
    if (!s.IsValid())
        return;
    std::unique_ptr<Link> link(new Link);
    // Numbers count upward and are not handed out again, so a reply kept for later can name its
    // link by number without reaching a newer one.
    link->number = m_nextLink++;
    link->kind = kind;
    link->socket = std::move(s);
    if (kind != ControlLink)
        Transcript("%s %d connected", KindName(kind), link->number);
    m_links.push_back(std::move(link));
}

// Closes the socket but only marks the link, because callers further up still hold a reference to
// it. A second call does nothing, so the first reason is the one written to the transcript.
void CFaxService::CloseLink(Link& link, const char* why)
{
    if (link.closing)
        return;
    link.closing = true;
    link.parts.clear();
    link.socket.Close();
    if (link.kind != ControlLink)
        Transcript("%s %d closed: %s", KindName(link.kind), link.number, why);
}

// Returns null for a link that is closing or gone. Delayed replies, held replies and held reports
// all resolve their link here just before use, and are dropped when it no longer exists.
CFaxService::Link* CFaxService::FindLink(int number)
{
    for (auto& link : m_links) {
        if (link->number == number && !link->closing)
            return link.get();
    }
    return nullptr;
}

void CFaxService::ReadLink(Link& link)
{
    char buffer[8192];
    int n = recv(link.socket, buffer, sizeof(buffer), 0);
    if (n == 0) {
        CloseLink(link, "by the client");
        return;
    }
    if (n < 0) {
        // With a non-blocking socket, WSAEWOULDBLOCK only means that no data is waiting, so the
        // link stays open; any other error ends it.
        if (WSAGetLastError() != WSAEWOULDBLOCK)
            CloseLink(link, "receive failed");
        return;
    }
    if (link.kind == ControlLink) {
        // An incomplete line waits in link.text for the next read. The answers are queued in the
        // order of the commands, but a line over the limit closes the link and discards answers
        // not yet sent.
        bool fits = TakeControlLines(link.text, buffer, size_t(n), kMaxText, [this, &link](const std::string& line) {
            std::string answer = Execute(line) + "\n";
            link.parts.push_back(answer);
        });
        if (!fits)
            CloseLink(link, "control line too long");
        return;
    }
    if (link.kind == HttpLink) {
        link.text.append(buffer, size_t(n));
        // The request may arrive in several reads, so it is handled only once the blank line that
        // ends an HTTP head is present. The size limit applies while that line is still missing.
        if (link.text.find("\r\n\r\n") != std::string::npos)
            HandleHttp(link);
        else if (link.text.size() > kMaxText)
            CloseLink(link, "request head too long");
        return;
    }
    // One read may hold part of a frame or several frames; the reassembler keeps its state in the
    // link between reads.
    std::vector<JobFrame> frames;
    CJobFrameReassembler::Status status =
        link.frames.Feed(reinterpret_cast<const uint8_t*>(buffer), size_t(n), frames);
    // Complete frames are answered before a broken length closes the link. Answering can itself
    // close the link, so closing is tested before each frame.
    for (const JobFrame& frame : frames) {
        if (link.closing)
            return;
        HandleFrame(link, frame);
    }
    if (status == CJobFrameReassembler::Broken)
        CloseLink(link, "a frame length out of range");
}

void CFaxService::FlushLink(Link& link)
{
    // The time is read once, so moving nextPartAt ahead of it ends the loop after a paced part; a
    // later round sends the next one.
    ULONGLONG now = GetTickCount64();
    while (!link.parts.empty() && !link.closing && now >= link.nextPartAt) {
        std::string& part = link.parts.front();
        int n = send(link.socket, part.data(), static_cast<int>(part.size()), 0);
        if (n == SOCKET_ERROR) {
            if (WSAGetLastError() != WSAEWOULDBLOCK)
                CloseLink(link, "send failed");
            return;
        }
        // send may take only some of the bytes. The rest stays at the front of the list, so order
        // is kept and the pause starts only after a whole part is out.
        part.erase(0, size_t(n));
        if (!part.empty())
            return;
        link.parts.pop_front();
        // Paced deliveries of frames: every part its own send, with a pause between.
        const bool framed = link.kind == JobLink || link.kind == LoginLink;
        if (framed && m_delivery == "bytes")
            link.nextPartAt = now + 2;
        else if (framed && m_delivery == "split-marker")
            link.nextPartAt = now + 60;
        // The HTTP answer announces "Connection: close", so the link ends as soon as its last part
        // has been sent.
        if (link.kind == HttpLink && link.parts.empty())
            CloseLink(link, "answered");
    }
}

// Shapes a finished frame according to the delivery setting and starts sending it. How the bytes
// are divided into parts matters because FlushLink gives each part a send of its own.
void CFaxService::Queue(Link& link, JobBytes frame)
{
    if (m_badLength >= 0) {
        // Offset 8 is the length field in the frame header. Only the announced length changes; the
        // body keeps its real size.
        PutJobU32(frame, 8, uint32_t(m_badLength));
        Transcript("%s %d reply with the length field %u", KindName(link.kind), link.number, unsigned(m_badLength));
        m_badLength = -1;
    }
    std::string bytes(frame.begin(), frame.end());
    if (m_delivery == "bytes") {
        // Each byte becomes its own part, so a 64-byte body alone takes 64 sends.
        for (char c : bytes)
            link.parts.push_back(std::string(1, c));
    } else if (m_delivery == "split-marker") {
        link.parts.push_back(bytes.substr(0, 2));
        link.parts.push_back(bytes.substr(2));
    } else if (m_delivery == "garbage") {
        // The explicit length is needed because the bytes start with a zero, at which a plain C
        // string would end. They precede the frame in the same part.
        link.parts.push_back(std::string("\x00\x12\xFF\x00\xFF\xFF\x01\xFF", 8) + bytes);
    } else if (m_delivery == "pair") {
        // Both frames go into one part, so the client may find an extra frame with command 99
        // ahead of the expected one in a single read.
        JobBytes unknown = BuildJobFrame(99, JobBytes(8, 0x5A));
        link.parts.push_back(std::string(unknown.begin(), unknown.end()) + bytes);
    } else {
        link.parts.push_back(bytes);
    }
    FlushLink(link);
}

// Without an entry the result is 1, the value that HandleSend takes as an accepted send.
uint32_t CFaxService::ResultFor(uint32_t command) const
{
    auto found = m_results.find(command);
    return found != m_results.end() ? found->second : 1;
}

void CFaxService::Reply(Link& link, uint32_t command, const JobBytes& body)
{
    Transcript("%s %d reply %u result %u", KindName(link.kind), link.number, command, JobU32(body, 0));
    auto delay = m_delays.find(command);
    if (delay != m_delays.end() && delay->second > 0) {
        // The link's number is stored instead of a pointer, since the link may be destroyed before
        // the reply is due. The frame is built now, while the delivery shape is chosen later in
        // Queue.
        m_delayed.push_back(Delayed{GetTickCount64() + delay->second, link.number, BuildJobFrame(command, body)});
        return;
    }
    Queue(link, BuildJobFrame(command, body));
}

void CFaxService::RunDelayed()
{
    ULONGLONG now = GetTickCount64();
    // Only the front entry is tested, so delayed replies leave in the order they were queued: one
    // due in 100 ms behind one due in 5000 ms waits for it.
    while (!m_delayed.empty() && m_delayed.front().due <= now) {
        Delayed late = std::move(m_delayed.front());
        m_delayed.pop_front();
        if (Link* link = FindLink(late.linkNumber))
            Queue(*link, std::move(late.frame));
    }
}

JobBytes CFaxService::AnswerBody(uint32_t command, uint32_t result, int32_t regId, const std::string& jobId) const
{
    JobBytes body(64, 0);
    PutJobU32(body, 0, result);
    PutJobU32(body, 4, uint32_t(regId));
    // The final answers after an upload carry the job id earlier than the send replies.
    bool final = command == JOB_CMD_CONTENTS_CHUNK || command == JOB_CMD_TEXT_ADDRESS_CHUNK;
    // The offset depends on the command the client is waiting on, so the answers to a send and to
    // the end of an upload must not share one layout.
    PutJobText(body, final ? 12 : 24, JOB_ID_FIELD, jobId);
    return body;
}

void CFaxService::HandleFrame(Link& link, const JobFrame& frame)
{
    const JobBytes& b = frame.body;
    const char* kind = KindName(link.kind);
    if (link.kind == LoginLink) {
        if (frame.command != JOB_CMD_SERVER_REQUEST) {
            Transcript("login %d request %u ignored", link.number, frame.command);
            return;
        }
        Transcript("login %d request 1 user %s", link.number, PrintableText(JobText(b, 8, JOB_USER_ID_FIELD)).c_str());
        // The request is logged but gets no reply, and the connection stays open, so the client
        // has to give up by itself. Job links are not affected.
        if (m_silent) {
            Transcript("login %d silent", link.number);
            return;
        }
        JobBytes body(112, 0);
        PutJobU32(body, 0, ResultFor(JOB_CMD_SERVER_REQUEST));
        // The port is written twice, and so is the address, in fields starting at 12 and 62; the
        // client gets the same server in both pairs.
        PutJobU32(body, 4, m_jobPort);
        PutJobU32(body, 8, m_jobPort);
        PutJobText(body, 12, JOB_ADDRESS_FIELD, m_settings.address);
        PutJobText(body, 62, JOB_ADDRESS_FIELD, m_settings.address);
        Transcript("login %d job server %s:%u%s", link.number, m_settings.address.c_str(), m_jobPort,
                   m_refuseJob ? " (refusing)" : "");
        Reply(link, JOB_CMD_SERVER_REQUEST, body);
        return;
    }
    switch (frame.command) {
    case JOB_CMD_LOGIN: {
        // The password travels in clear; it is never written down here.
        Transcript("job %d request 2 login user %s password %s", link.number,
                   PrintableText(JobText(b, 8, JOB_USER_ID_FIELD)).c_str(),
                   JobText(b, 58, JOB_PASSWORD_FIELD).empty() ? "empty" : "given");
        JobBytes body(300, 0);
        std::string user = JobText(b, 8, JOB_USER_ID_FIELD);
        PutJobU32(body, 0, ResultFor(JOB_CMD_LOGIN));
        PutJobU32(body, 4, 1);
        PutJobU32(body, 8, 2);
        PutJobU32(body, 12, 1);
        // The text fields follow one another: 20 + 75 = 95, 95 + 100 = 195, 195 + 50 = 245. The
        // last ends at 270, and the rest of the 300 bytes stays zero.
        PutJobText(body, 20, 75, "2026-12-15 09:00:00");
        PutJobText(body, 95, 100, user);
        PutJobText(body, 195, 50, "0200000000");
        PutJobText(body, 245, 25, "2026-12-15 09:00:00");
        Reply(link, JOB_CMD_LOGIN, body);
        return;
    }
    // Logged only; no reply is sent to a keep-alive.
    case JOB_CMD_KEEP_ALIVE:
        Transcript("job %d request 9 keep-alive user %s", link.number,
                   PrintableText(JobText(b, 0, JOB_USER_ID_FIELD)).c_str());
        return;
    case JOB_CMD_JOB_SEND:
    case JOB_CMD_TEXT_JOB_SEND:
    case JOB_CMD_TASK_SEND:
    case JOB_CMD_TEXT_TASK_SEND:
        HandleSend(link, frame);
        return;
    case JOB_CMD_ADDRESS_CHUNK:
    case JOB_CMD_CONTENTS_CHUNK:
    case JOB_CMD_TEXT_ADDRESS_CHUNK:
        HandleChunk(link, frame);
        return;
    case JOB_CMD_RESEND: {
        std::string jobId = JobText(b, 58, JOB_ID_FIELD);
        Transcript("job %d request 17 resend job %s", link.number, PrintableText(jobId).c_str());
        JobBytes body(64, 0);
        PutJobU32(body, 0, ResultFor(JOB_CMD_RESEND));
        PutJobText(body, 28, JOB_ID_FIELD, jobId);
        Reply(link, JOB_CMD_RESEND, body);
        return;
    }
    case JOB_CMD_CANCEL: {
        std::string jobId = JobText(b, 154, JOB_ID_FIELD);
        Transcript("job %d request 18 cancel job %s", link.number, PrintableText(jobId).c_str());
        JobBytes body(64, 0);
        PutJobU32(body, 0, ResultFor(JOB_CMD_CANCEL));
        body[4] = 4;   // job status: cancelled
        PutJobText(body, 12, JOB_ID_FIELD, jobId);
        Reply(link, JOB_CMD_CANCEL, body);
        return;
    }
    case JOB_CMD_RESULT: {
        std::string jobId = JobText(b, 54, 55);
        Transcript("job %d request 19 result job %s", link.number, PrintableText(jobId).c_str());
        // The fields fill the body exactly: 32 + 80 = 112, 112 + 25 = 137, 137 + 25 = 162. The
        // figures are fixed and the job id is echoed without being looked up.
        JobBytes body(162, 0);
        PutJobU32(body, 0, ResultFor(JOB_CMD_RESULT));
        PutJobU32(body, 8, 1);    // total
        PutJobU32(body, 16, 1);   // success
        PutJobU32(body, 20, 0);   // failure
        PutJobU32(body, 24, 1);   // pages
        PutJobU32(body, 28, 50);  // charge
        PutJobText(body, 32, 80, jobId);
        PutJobText(body, 112, 25, "2026-12-15 09:00:00");
        PutJobText(body, 137, 25, "2026-12-15 09:01:00");
        Reply(link, JOB_CMD_RESULT, body);
        return;
    }
    default:
        Transcript("%s %d request %u ignored", kind, link.number, frame.command);
    }
}

// Answers the four send requests and records accepted ones in m_jobs, where HandleChunk later
// finds the job id and Store the type word for the uploaded files.
void CFaxService::HandleSend(Link& link, const JobFrame& frame)
{
    const JobBytes& b = frame.body;
    int32_t regId = int32_t(JobU32(b, 4));
    const bool task = frame.command == JOB_CMD_TASK_SEND || frame.command == JOB_CMD_TEXT_TASK_SEND;
    const bool text = frame.command == JOB_CMD_TEXT_JOB_SEND || frame.command == JOB_CMD_TEXT_TASK_SEND;
    // The text variants have no type word. In a task the word at 413 takes 5 bytes and the
    // recipient follows at 418; in a text task the recipient itself starts at 413.
    std::string word = text ? "" : JobText(b, 413, JOB_TYPE_WORD_FIELD);
    std::string to = frame.command == JOB_CMD_TASK_SEND       ? JobText(b, 418, JOB_USER_ID_FIELD)
                     : frame.command == JOB_CMD_TEXT_TASK_SEND ? JobText(b, 413, JOB_USER_ID_FIELD)
                                                               : "";
    Transcript("job %d request %u %s service %d reg %d count %u user %s subject %s from %s start %s%s%s%s%s",
               link.number, frame.command, task ? "task" : "job", int32_t(JobU32(b, 0)), regId, JobU32(b, 16),
               PrintableText(JobText(b, 32, JOB_USER_ID_FIELD)).c_str(), PrintableText(JobText(b, 235, 128)).c_str(),
               PrintableText(JobText(b, 363, JOB_USER_ID_FIELD)).c_str(), PrintableText(JobText(b, 210, 25)).c_str(),
               task ? " to " : "", PrintableText(to).c_str(), text ? "" : " type ", PrintableText(word).c_str());
    uint32_t result = ResultFor(frame.command);
    Job job;
    // Each send uses up a number, a refused one too: a counter of 7 gives "FX100007".
    job.jobId = "FX" + std::to_string(100000 + m_nextJob++);
    job.typeWord = word;
    job.sendCommand = frame.command;
    // A refused send or a text task makes no entry, so it does not set up a final answer for an
    // upload. A repeated regId replaces the earlier entry.
    if (result == 1 && frame.command != JOB_CMD_TEXT_TASK_SEND)
        m_jobs[regId] = job;
    JobBytes body = AnswerBody(frame.command, result, regId, job.jobId);
    // Tested before m_lateAccept, so a held reply is released even if the setting was switched on
    // again, and that setting then waits for a later send. The held frame goes straight to Queue
    // and skips any delay set for its command.
    if (m_heldAccept) {
        // The held reply answers the send before this one, so it goes first.
        std::unique_ptr<Delayed> held = std::move(m_heldAccept);
        Transcript("job %d late reply %u result %u", held->linkNumber, JobU32(held->frame, 4),
                   JobU32(held->frame, JOB_HEADER_SIZE));
        if (Link* to = FindLink(held->linkNumber))
            Queue(*to, std::move(held->frame));
    } else if (m_lateAccept) {
        m_lateAccept = false;
        Transcript("job %d reply %u result %u held for the next send", link.number, frame.command, result);
        m_heldAccept.reset(new Delayed{0, link.number, BuildJobFrame(frame.command, body)});
        return;
    }
    Reply(link, frame.command, body);
}

// Collects the chunks of one file per command and regId, stores the file on its last chunk and
// then sends the final answer if the command calls for one. The body has regId at 4, the flag at
// 12, the byte count at 16 and the data from 20.
void CFaxService::HandleChunk(Link& link, const JobFrame& frame)
{
    const JobBytes& b = frame.body;
    int32_t regId = int32_t(JobU32(b, 4));
    uint32_t flag = JobU32(b, 12);
    uint32_t count = JobU32(b, 16);
    Transcript("job %d chunk %u reg %d flag %u bytes %u", link.number, frame.command, regId, flag, count);
    if (m_resetUpload) {
        m_resetUpload = false;
        // A zero linger time makes the close a reset: the client's later sends fail.
        linger reset = {1, 0};
        setsockopt(link.socket, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&reset), sizeof(reset));
        CloseLink(link, "reset on a chunk");
        return;
    }
    // The count comes from the client, so it must fit both the protocol's limit and the bytes that
    // arrived; otherwise the append below would read past the body. A refused chunk gets no reply
    // and leaves the collected data as it was.
    if (count > JOB_CHUNK_DATA || b.size() < 20 + size_t(count)) {
        Transcript("job %d chunk refused: %u bytes do not fit", link.number, count);
        return;
    }
    Upload& upload = link.uploads[UploadKey(frame.command, regId)];
    // A first or only chunk starts the file afresh, so leftovers of an unfinished upload under the
    // same key do not end up in the new one.
    if (flag == JOB_CHUNK_FIRST || flag == JOB_CHUNK_ONLY)
        upload.data.clear();
    if (upload.data.size() + count > kMaxUpload) {
        link.uploads.erase(UploadKey(frame.command, regId));
        CloseLink(link, "upload too large");
        return;
    }
    upload.data.append(reinterpret_cast<const char*>(b.data() + 20), count);
    if (flag != JOB_CHUNK_LAST && flag != JOB_CHUNK_ONLY)
        return;
    std::string data = std::move(upload.data);
    link.uploads.erase(UploadKey(frame.command, regId));
    // Must come before the job entry is erased below, because Store takes the file ending from it.
    // An upload with no matching job is still stored, but gets no answer.
    Store(link, frame.command, regId, data);

    // The final answer follows the last file of a job or task.
    auto job = m_jobs.find(regId);
    if (job == m_jobs.end()) {
        Transcript("job %d upload for unknown reg %d", link.number, regId);
        return;
    }
    // Zero means no answer. After a plain address file the job entry is kept, so the contents
    // upload that follows can still find its type word and job id.
    uint32_t final = 0;
    if (frame.command == JOB_CMD_CONTENTS_CHUNK)
        final = JOB_CMD_CONTENTS_CHUNK;
    else if (frame.command == JOB_CMD_TEXT_ADDRESS_CHUNK)
        final = JOB_CMD_TEXT_ADDRESS_CHUNK;
    if (final == 0)
        return;
    // Copied out first, since erasing the entry destroys the string it holds.
    std::string jobId = job->second.jobId;
    m_jobs.erase(job);
    Reply(link, final, AnswerBody(final, ResultFor(final), regId, jobId));
}

// Logs what an upload holds and, when a root folder is set, writes it to a folder named after
// regId. An address file that fails the check is reported but still stored as it came.
void CFaxService::Store(Link& link, uint32_t command, int32_t regId, const std::string& data)
{
    bool address = command != JOB_CMD_CONTENTS_CHUNK;
    std::string name = "address.txt";
    if (address) {
        int recipients = CountRecipients(data);
        if (recipients < 0)
            Transcript("job %d address file of reg %d is not an address file", link.number, regId);
        else
            Transcript("job %d address file of reg %d recipients %d", link.number, regId, recipients);
    } else {
        auto job = m_jobs.find(regId);
        name = "contents." + FileWord(job != m_jobs.end() ? job->second.typeWord : "");
    }
    Transcript("job %d stored reg %d %s %u bytes", link.number, regId, name.c_str(), unsigned(data.size()));
    if (m_settings.root.empty())
        return;
    std::wstring folder = m_settings.root + L"\\" + std::to_wstring(regId);
    // The result is not checked because the folder may exist from an earlier upload; a folder that
    // really is missing shows up when the file cannot be opened.
    CreateDirectoryW(folder.c_str(), nullptr);
    // Widening character by character is enough, as the name is plain ASCII after FileWord.
    std::wstring path = folder + L"\\" + std::wstring(name.begin(), name.end());
    // Binary mode keeps the CR LF pairs and picture bytes unchanged. A later upload of the same
    // name for this regId replaces the file.
    FILE* file = _wfopen(path.c_str(), L"wb");
    if (file == nullptr) {
        Transcript("job %d cannot store reg %d %s", link.number, regId, name.c_str());
        return;
    }
    fwrite(data.data(), 1, data.size(), file);
    fclose(file);
}

void CFaxService::HandleHttp(Link& link)
{
    std::string line = link.text.substr(0, link.text.find("\r\n"));
    std::vector<std::string> w = Words(line);
    std::string path = w.size() >= 2 ? w[1] : "";
    const std::string prefix = "/report/";
    const std::string suffix = ".txt";
    std::string jobId;
    // The length must exceed prefix and suffix together, so the id has at least one character and
    // the two comparisons cannot overlap.
    bool found = w.size() >= 3 && w[0] == "GET" && path.size() > prefix.size() + suffix.size()
                 && path.compare(0, prefix.size(), prefix) == 0
                 && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0;
    if (m_report == "hold") {
        // More data on a held link brings the request here again, so the number is added once
        // only. link.text is kept, because the request is parsed anew when it is released.
        if (std::find(m_heldReports.begin(), m_heldReports.end(), link.number) == m_heldReports.end()) {
            Transcript("http %d %s held", link.number, PrintableText(line).c_str());
            m_heldReports.push_back(link.number);
        }
        return;
    }
    if (found) {
        // "/report/FX100001.txt" has 20 characters: 8 for the prefix and 4 for the suffix leave
        // the 8 of "FX100001". The id is checked for its characters only, not looked up among the
        // jobs.
        jobId = path.substr(prefix.size(), path.size() - prefix.size() - suffix.size());
        found = jobId.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_") ==
                std::string::npos;
    }
    std::string body, status = "200 OK";
    if (!found) {
        status = "404 Not Found";
        body = "not found\r\n";
    } else if (m_report == "not-report") {
        body = "<html><body>no report</body></html>\r\n";
    } else {
        body = "JOB " + jobId + "\r\nRESULT 1\r\nPAGES 1\r\n";
        // Long enough to need several reads of the control.
        for (int i = 0; i < 120; ++i)
            body += "LINE " + std::to_string(i) + " 0298765432 sent\r\n";
    }
    std::string answer = "HTTP/1.1 " + status + "\r\nContent-Type: text/plain\r\nConnection: close\r\n";
    if (m_report == "no-length" && found) {
        char size[16];
        // A chunk size is written in hexadecimal. For the id "FX100001" the body has 3043 bytes,
        // so the line reads "be3"; the chunk of size 0 after it ends the body.
        snprintf(size, sizeof(size), "%x", unsigned(body.size()));
        answer += "Transfer-Encoding: chunked\r\n\r\n" + std::string(size) + "\r\n" + body + "\r\n0\r\n\r\n";
    } else {
        answer += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    }
    Transcript("http %d %s %s", link.number, PrintableText(line).c_str(), status.c_str());
    link.text.clear();
    link.parts.push_back(answer);
    link.nextPartAt = 0;
    FlushLink(link);
}

void CFaxService::AnswerHeldReports()
{
    std::vector<int> held;
    // The list is swapped out first, because HandleHttp can add to m_heldReports and would disturb
    // a loop running over it.
    held.swap(m_heldReports);
    for (int number : held) {
        if (Link* link = FindLink(number))
            HandleHttp(*link);
    }
}
