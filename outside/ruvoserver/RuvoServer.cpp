// Stand-in of the conference server's client library.
//
// A real client of the conference server stand-in (outside/confserver): one
// TCP connection in the frames of ServerFrame.h, a receive thread that hands
// replies to the waiting request by sequence number and queues events, and
// an event thread that calls the registered callback. Requests are
// synchronous on the caller's thread.
//
// For unit tests the library can also be switched to a mock in the same
// process: requests are captured (command, text, length argument) and
// answered from scripted replies, and events are injected from the test's
// thread. Injected and received events share the one event thread.
//
// Every call, request, reply and delivered event is written as one line to
// the transcript named by OUTSIDE_RUVOSERVER_LOG, when it is set.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <stdarg.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cwchar>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "classlib/Socket.h"
#include "interfaces/ruvoserver.h"
#include "outside/include/transcript.h"
#include "outside/ruvoserver/ServerFrame.h"

namespace {

const unsigned short kConnectionLost = 0xFFFF;
const DWORD kConnectTimeoutMs = 10000;
const long kReceivePollMs = 50;

void AppendLine(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    AppendTranscriptLineToEnvV(L"OUTSIDE_RUVOSERVER_LOG", format, args);
    va_end(args);
}

// One transcript line; wide arguments, written as UTF-8.
void Transcript(const wchar_t* format, ...)
{
    wchar_t line[1024];
    va_list args;
    va_start(args, format);
    int written = _vsnwprintf(line, 1023, format, args);
    va_end(args);
    if (written < 0)
        written = 1023;
    line[written] = L'\0';
    char utf8[1024];
    if (WideCharToMultiByte(CP_UTF8, 0, line, -1, utf8, sizeof(utf8), nullptr, nullptr) <= 0)
        return;
    AppendLine("%s", utf8);
}

// Packet text for a transcript line: separators shown as '|' and '#', other
// control characters as '?', cut after 200 characters.
std::wstring Printable(const wchar_t* text, size_t length)
{
    std::wstring out;
    for (size_t i = 0; i < length && i < 200; ++i) {
        wchar_t c = text[i];
        out += c == 1 ? L'|' : c == 2 ? L'#' : c < 0x20 ? L'?' : c;
    }
    if (length > 200)
        out += L"...";
    return out;
}

// Hands a reply to the caller's buffer of kServerTextMax characters and the
// terminator, whatever its length; returns the characters copied.
size_t CopyReply(const std::wstring& text, wchar_t* reply, int& replyLength)
{
    size_t chars = text.size() < static_cast<size_t>(kServerTextMax) ? text.size() : static_cast<size_t>(kServerTextMax);
    if (reply != nullptr) {
        wmemcpy(reply, text.data(), chars);
        reply[chars] = L'\0';
    }
    replyLength = static_cast<int>(chars);
    return chars;
}

struct PendingEvent {
    unsigned short command;
    unsigned long sub;
    bool hasText;
    std::wstring text;
    int lengthChars;
};

struct ScriptedReply {
    int result;
    unsigned short status;
    std::wstring text;
};

struct CapturedRequest {
    unsigned short command;
    std::wstring text;
    int lengthArgument;
};

// A request waiting for its reply, registered by sequence number.
struct Waiter {
    bool done = false;
    ServerFrame reply;
};

// Everything the library keeps. Made by the first call and never destroyed:
// the event thread may outlive the library's statics at process exit.
class CLibrary
{
public:
    // Events.
    void SetCallback(ServerCommandProc callback);
    void QueueEvent(PendingEvent event);
    bool WaitIdle(unsigned timeoutMs);
    unsigned Delivered() const { return m_delivered.load(); }

    // Connection.
    int Connect(const wchar_t* host, unsigned port);
    void Disconnect();
    int Send(unsigned short command, unsigned short sub, const wchar_t* text, int lengthChars,
             unsigned short& extra, unsigned short& status, wchar_t* reply, int& replyLength, int timeoutMs);

    // Mock.
    void UseMock(bool on);
    void Script(unsigned short command, int result, unsigned short status, const wchar_t* text, int length);
    int RequestCount();
    int GetRequest(int index, unsigned short* command, wchar_t* text, int capacity, int* lengthArgument);

private:
    void EventThread();
    void Deliver(const PendingEvent& event);
    void ReceiveThread(SOCKET s, unsigned generation);
    int MockSend(unsigned short command, const wchar_t* text, int lengthChars, int lengthArgument,
                 unsigned short& extra, unsigned short& status, wchar_t* reply, int& replyLength);

    // Events: m_queueLock guards m_pending, m_delivering and m_eventThread.
    std::mutex m_queueLock;
    std::condition_variable m_queueChanged;
    std::deque<PendingEvent> m_pending;
    bool m_delivering = false;
    bool m_eventThread = false;
    // Held by the event thread around each callback call. SetCallback stores
    // the new pointer first and then takes this lock once: a callback that
    // was running has returned by then, and every later delivery reads the
    // new pointer inside the lock, so none starts with the old one.
    std::mutex m_callbackLock;
    std::atomic<ServerCommandProc> m_callback{nullptr};
    std::atomic<unsigned> m_delivered{0};

    // Connection: m_connectionLock guards every member down to m_waiters.
    // Connect and Disconnect run one at a time under m_connectLock.
    std::mutex m_connectLock;
    std::mutex m_connectionLock;
    std::condition_variable m_replied;
    SOCKET m_socket = INVALID_SOCKET;
    bool m_connected = false;
    bool m_deliberate = false;         // the program disconnected: no 0xFFFF
    unsigned m_generation = 0;         // one per connection
    uint32_t m_nextSequence = 0;
    std::map<uint32_t, Waiter*> m_waiters;
    std::thread m_receiver;
    std::atomic<bool> m_stopReceiver{false};   // Disconnect tells the receive thread to end
    std::mutex m_sendLock;             // one frame on the socket at a time
    bool m_winsock = false;            // under m_connectLock

    // Mock: m_mockLock guards the script and the captures.
    std::atomic<bool> m_mock{false};
    std::mutex m_mockLock;
    std::map<unsigned short, std::deque<ScriptedReply>> m_script;
    std::vector<CapturedRequest> m_captured;
};

CLibrary& Library()
{
    static CLibrary* library = new CLibrary;
    return *library;
}

void CLibrary::SetCallback(ServerCommandProc callback)
{
    m_callback.store(callback);
    // Waits here for a callback that is running on the event thread.
    std::lock_guard<std::mutex> hold(m_callbackLock);
}

void CLibrary::QueueEvent(PendingEvent event)
{
    std::lock_guard<std::mutex> hold(m_queueLock);
    if (!m_eventThread) {
        // Runs to the end of the process: the library is linked by import
        // and not unloaded before.
        std::thread(&CLibrary::EventThread, this).detach();
        m_eventThread = true;
    }
    m_pending.push_back(std::move(event));
    m_queueChanged.notify_all();
}

bool CLibrary::WaitIdle(unsigned timeoutMs)
{
    std::unique_lock<std::mutex> hold(m_queueLock);
    return m_queueChanged.wait_for(hold, std::chrono::milliseconds(timeoutMs),
                                   [this] { return m_pending.empty() && !m_delivering; });
}

void CLibrary::EventThread()
{
    std::unique_lock<std::mutex> hold(m_queueLock);
    for (;;) {
        m_queueChanged.wait(hold, [this] { return !m_pending.empty(); });
        PendingEvent event = std::move(m_pending.front());
        m_pending.pop_front();
        m_delivering = true;
        hold.unlock();
        Deliver(event);
        hold.lock();
        m_delivering = false;
        m_queueChanged.notify_all();
    }
}

void CLibrary::Deliver(const PendingEvent& event)
{
    std::lock_guard<std::mutex> hold(m_callbackLock);
    ServerCommandProc callback = m_callback.load();
    if (callback == nullptr) {
        Transcript(L"event %u discarded: no callback", event.command);
        return;
    }
    callback(event.command, event.sub, event.hasText ? event.text.c_str() : nullptr, event.lengthChars);
    ++m_delivered;
    Transcript(L"event %u sub %lu length %d", event.command, event.sub, event.lengthChars);
}

bool ResolveHost(const wchar_t* host, unsigned port, sockaddr_storage& address, int& length)
{
    ADDRINFOW hints = {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    ADDRINFOW* found = nullptr;
    std::wstring service = std::to_wstring(port);
    if (GetAddrInfoW(host, service.c_str(), &hints, &found) != 0 || found == nullptr)
        return false;
    memcpy(&address, found->ai_addr, found->ai_addrlen);
    length = static_cast<int>(found->ai_addrlen);
    FreeAddrInfoW(found);
    return true;
}

// A blocking connect that gives up after timeoutMs.
bool ConnectWithin(SOCKET s, const sockaddr_storage& address, int length, DWORD timeoutMs)
{
    u_long on = 1;
    ioctlsocket(s, FIONBIO, &on);
    if (connect(s, reinterpret_cast<const sockaddr*>(&address), length) != 0
        && WSAGetLastError() != WSAEWOULDBLOCK)
        return false;
    fd_set writable, failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(s, &writable);
    FD_SET(s, &failed);
    timeval wait = {static_cast<long>(timeoutMs / 1000), static_cast<long>(timeoutMs % 1000) * 1000};
    if (select(0, nullptr, &writable, &failed, &wait) <= 0 || FD_ISSET(s, &failed))
        return false;
    int error = 0;
    int size = sizeof(error);
    if (getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) != 0 || error != 0)
        return false;
    u_long off = 0;
    ioctlsocket(s, FIONBIO, &off);
    return true;
}

int CLibrary::Connect(const wchar_t* host, unsigned port)
{
    std::lock_guard<std::mutex> serial(m_connectLock);
    CSocket stale;
    {
        std::lock_guard<std::mutex> hold(m_connectionLock);
        if (m_connected) {
            Transcript(L"ConnectToServer: already connected");
            return 1;
        }
        stale.Attach(m_socket);
        m_socket = INVALID_SOCKET;
    }
    // A connection that was lost still has its socket and its receive
    // thread, which has left its loop.
    if (m_receiver.joinable())
        m_receiver.join();
    stale.Close();
    if (!m_winsock) {
        WSADATA data;
        if (WSAStartup(MAKEWORD(2, 2), &data) != 0) {
            Transcript(L"ConnectToServer: WSAStartup failed");
            return 0;
        }
        m_winsock = true;
    }
    const wchar_t* name = host != nullptr ? host : L"";
    sockaddr_storage address = {};
    int length = 0;
    if (port == 0 || port > 65535 || !ResolveHost(name, port, address, length)) {
        Transcript(L"ConnectToServer %s:%u failed: no such address", name, port);
        return 0;
    }
    CSocket s(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    if (!s.IsValid() || !ConnectWithin(s, address, length, kConnectTimeoutMs)) {
        Transcript(L"ConnectToServer %s:%u failed: error %d", name, port, WSAGetLastError());
        return 0;
    }
    BOOL noDelay = TRUE;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay), sizeof(noDelay));
    // From here the connection's fields own the socket; Disconnect closes it.
    const SOCKET connected = s.Detach();
    unsigned generation;
    {
        std::lock_guard<std::mutex> hold(m_connectionLock);
        m_socket = connected;
        m_connected = true;
        m_deliberate = false;
        generation = ++m_generation;
    }
    m_stopReceiver.store(false);
    m_receiver = std::thread(&CLibrary::ReceiveThread, this, connected, generation);
    Transcript(L"ConnectToServer %s:%u connected", name, port);
    return 1;
}

void CLibrary::Disconnect()
{
    std::lock_guard<std::mutex> serial(m_connectLock);
    CSocket s;
    {
        std::lock_guard<std::mutex> hold(m_connectionLock);
        if (m_socket == INVALID_SOCKET) {
            Transcript(L"DisconnectFromServer: not connected");
            return;
        }
        s.Attach(m_socket);
        m_deliberate = true;
        m_connected = false;
        m_socket = INVALID_SOCKET;
        m_replied.notify_all();
    }
    // The receive thread ends on its stop flag; closing comes after, so the
    // socket's number is not reused while that thread still reads it.
    m_stopReceiver.store(true);
    shutdown(s, SD_BOTH);
    if (m_receiver.joinable()) {
        if (m_receiver.get_id() == std::this_thread::get_id())
            m_receiver.detach();
        else
            m_receiver.join();
    }
    s.Close();
    Transcript(L"DisconnectFromServer");
}

void CLibrary::ReceiveThread(SOCKET s, unsigned generation)
{
    CServerFrameReader reader;
    std::vector<char> buffer(65536);
    bool broken = false;
    for (;;) {
        // A recv blocked in this thread is not woken by a shutdown from
        // another one on every system: the thread looks at its stop flag
        // between short waits instead.
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(s, &readable);
        timeval wait = {0, kReceivePollMs * 1000};
        int ready = select(0, &readable, nullptr, nullptr, &wait);
        if (m_stopReceiver.load() || ready < 0)
            break;
        if (ready == 0)
            continue;
        int n = recv(s, buffer.data(), static_cast<int>(buffer.size()), 0);
        if (n <= 0)
            break;
        reader.Append(buffer.data(), static_cast<size_t>(n));
        ServerFrame frame;
        CServerFrameReader::Result result;
        while ((result = reader.Next(frame)) == CServerFrameReader::Frame) {
            if (frame.kind == kServerFrameEvent) {
                PendingEvent event;
                event.command = frame.command;
                event.sub = frame.sub;
                event.hasText = true;
                if (frame.text.size() > static_cast<size_t>(kServerTextMax))
                    frame.text.resize(kServerTextMax);
                event.lengthChars = static_cast<int>(frame.text.size());
                event.text = std::move(frame.text);
                QueueEvent(std::move(event));
            } else if (frame.kind == kServerFrameReply) {
                std::lock_guard<std::mutex> hold(m_connectionLock);
                auto waiter = m_waiters.find(frame.sequence);
                if (waiter == m_waiters.end()) {
                    Transcript(L"reply %u seq %u discarded: no request waits for it", frame.command, frame.sequence);
                    continue;
                }
                waiter->second->reply = std::move(frame);
                waiter->second->done = true;
                m_replied.notify_all();
            }
        }
        if (result == CServerFrameReader::Broken) {
            broken = true;
            break;
        }
    }
    bool lost = false;
    {
        std::lock_guard<std::mutex> hold(m_connectionLock);
        if (m_generation == generation && !m_deliberate) {
            // Requests still waiting fail now instead of at their time-out.
            m_connected = false;
            lost = true;
            m_replied.notify_all();
        }
    }
    if (!lost)
        return;
    Transcript(broken ? L"connection lost: the stream cannot be read" : L"connection lost");
    PendingEvent event = {kConnectionLost, 0, true, std::wstring(), 0};
    QueueEvent(std::move(event));
}

int CLibrary::Send(unsigned short command, unsigned short sub, const wchar_t* text, int lengthChars,
                   unsigned short& extra, unsigned short& status, wchar_t* reply, int& replyLength, int timeoutMs)
{
    const int lengthArgument = lengthChars;
    if (text == nullptr)
        text = L"";
    // Length 0 (requests 175, 226 and 853): the text up to its terminator.
    if (lengthChars <= 0)
        lengthChars = static_cast<int>(wcslen(text));
    if (m_mock.load())
        return MockSend(command, text, lengthChars, lengthArgument, extra, status, reply, replyLength);
    if (lengthChars > kServerTextMax) {
        Transcript(L"SendPacket %u refused: %d characters", command, lengthChars);
        return 0;
    }
    ServerFrame request;
    request.kind = kServerFrameRequest;
    request.command = command;
    request.sub = sub;
    request.text.assign(text, static_cast<size_t>(lengthChars));
    Waiter waiter;
    SOCKET s;
    {
        std::lock_guard<std::mutex> hold(m_connectionLock);
        if (!m_connected) {
            Transcript(L"SendPacket %u not completed: not connected", command);
            return 0;
        }
        s = m_socket;
        request.sequence = ++m_nextSequence;
        m_waiters[request.sequence] = &waiter;
    }
    std::string bytes;
    AppendServerFrame(bytes, request);
    bool sent = true;
    {
        std::lock_guard<std::mutex> hold(m_sendLock);
        for (size_t done = 0; done < bytes.size();) {
            int n = send(s, bytes.data() + done, static_cast<int>(bytes.size() - done), 0);
            if (n <= 0) {
                sent = false;
                break;
            }
            done += static_cast<size_t>(n);
        }
    }
    Transcript(L"request %u seq %u length %d: %s", command, request.sequence, lengthChars,
               Printable(request.text.data(), request.text.size()).c_str());
    bool answered;
    {
        std::unique_lock<std::mutex> hold(m_connectionLock);
        if (sent) {
            m_replied.wait_for(hold, std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0),
                               [&] { return waiter.done || !m_connected; });
        }
        answered = waiter.done;
        m_waiters.erase(request.sequence);
    }
    if (!answered) {
        Transcript(L"request %u seq %u not completed: %s", command, request.sequence,
                   sent ? L"no reply in time or connection lost" : L"send failed");
        return 0;
    }
    const ServerFrame& answer = waiter.reply;
    size_t chars = CopyReply(answer.text, reply, replyLength);
    status = answer.status;
    extra = answer.extra;
    Transcript(L"reply %u seq %u status %u length %u%s", command, request.sequence, answer.status,
               static_cast<unsigned>(chars), answer.text.size() > chars ? L" (cut)" : L"");
    return 1;
}

void CLibrary::UseMock(bool on)
{
    std::lock_guard<std::mutex> hold(m_mockLock);
    m_mock.store(on);
    m_script.clear();
    m_captured.clear();
}

void CLibrary::Script(unsigned short command, int result, unsigned short status, const wchar_t* text, int length)
{
    ScriptedReply reply;
    reply.result = result;
    reply.status = status;
    if (text != nullptr)
        reply.text.assign(text, static_cast<size_t>(length >= 0 ? length : static_cast<int>(wcslen(text))));
    std::lock_guard<std::mutex> hold(m_mockLock);
    m_script[command].push_back(std::move(reply));
}

int CLibrary::MockSend(unsigned short command, const wchar_t* text, int lengthChars, int lengthArgument,
                       unsigned short& extra, unsigned short& status, wchar_t* reply, int& replyLength)
{
    ScriptedReply answer;
    {
        std::lock_guard<std::mutex> hold(m_mockLock);
        m_captured.push_back({command, std::wstring(text, static_cast<size_t>(lengthChars)), lengthArgument});
        auto found = m_script.find(command);
        if (found == m_script.end() || found->second.empty()) {
            Transcript(L"mock request %u not completed: no scripted reply", command);
            return 0;
        }
        answer = found->second.front();
        // The last reply scripted for a command answers every later request.
        if (found->second.size() > 1)
            found->second.pop_front();
    }
    Transcript(L"mock request %u: %s", command, Printable(text, static_cast<size_t>(lengthChars)).c_str());
    if (answer.result == 0)
        return 0;
    CopyReply(answer.text, reply, replyLength);
    status = answer.status;
    extra = 0;
    return answer.result;
}

int CLibrary::RequestCount()
{
    std::lock_guard<std::mutex> hold(m_mockLock);
    return static_cast<int>(m_captured.size());
}

int CLibrary::GetRequest(int index, unsigned short* command, wchar_t* text, int capacity, int* lengthArgument)
{
    std::lock_guard<std::mutex> hold(m_mockLock);
    if (index < 0 || index >= static_cast<int>(m_captured.size()))
        return 0;
    const CapturedRequest& request = m_captured[static_cast<size_t>(index)];
    if (command != nullptr)
        *command = request.command;
    if (lengthArgument != nullptr)
        *lengthArgument = request.lengthArgument;
    if (text != nullptr && capacity > 0) {
        size_t chars = request.text.size() < static_cast<size_t>(capacity - 1) ? request.text.size()
                                                                              : static_cast<size_t>(capacity - 1);
        wmemcpy(text, request.text.data(), chars);
        text[chars] = L'\0';
    }
    return static_cast<int>(request.text.size());
}

}  // namespace

// Cheap by contract: no thread and no Winsock until they are needed.
OUTSIDE_API int RuvoServer_Init(void)
{
    Library();
    Transcript(L"Init");
    return 1;
}

OUTSIDE_API void RuvoServer_SetCallbackFunc(void* callback)
{
    Library().SetCallback(reinterpret_cast<ServerCommandProc>(callback));
    Transcript(callback != nullptr ? L"SetCallbackFunc set" : L"SetCallbackFunc cleared");
}

OUTSIDE_API int RuvoServer_ConnectToServer(const wchar_t* host, const unsigned& port)
{
    return Library().Connect(host, port);
}

OUTSIDE_API void RuvoServer_DisconnectFromServer(void)
{
    Library().Disconnect();
}

OUTSIDE_API int VantServer_SendPacket(unsigned short command, unsigned short one, const wchar_t* text,
                                      int lengthChars, unsigned short& extra, unsigned short& status,
                                      wchar_t* reply, int& replyLengthChars, int, int timeoutMs)
{
    return Library().Send(command, one, text, lengthChars, extra, status, reply, replyLengthChars, timeoutMs);
}

OUTSIDE_API int RuvoServer_TestInjectEvents(const RuvoServerTestEvent* events, int count)
{
    if (events == nullptr || count <= 0)
        return 0;
    for (int i = 0; i < count; ++i) {
        PendingEvent event;
        event.command = events[i].command;
        event.sub = events[i].sub;
        event.hasText = events[i].text != nullptr;
        int length = events[i].lengthChars;
        if (length < 0)
            length = 0;
        if (length > kServerTextMax)
            length = kServerTextMax;
        if (event.hasText)
            event.text.assign(events[i].text, static_cast<size_t>(length));
        event.lengthChars = length;
        Library().QueueEvent(std::move(event));
    }
    return count;
}

OUTSIDE_API int RuvoServer_TestWaitIdle(unsigned timeoutMs)
{
    return Library().WaitIdle(timeoutMs) ? 1 : 0;
}

OUTSIDE_API unsigned RuvoServer_TestDeliveredCount(void)
{
    return Library().Delivered();
}

OUTSIDE_API void RuvoServer_TestUseMock(int on)
{
    Library().UseMock(on != 0);
    Transcript(on != 0 ? L"mock on" : L"mock off");
}

OUTSIDE_API void RuvoServer_TestScriptReply(unsigned short command, int result, unsigned short status,
                                            const wchar_t* reply, int replyLengthChars)
{
    Library().Script(command, result, status, reply, replyLengthChars);
}

OUTSIDE_API int RuvoServer_TestRequestCount(void)
{
    return Library().RequestCount();
}

OUTSIDE_API int RuvoServer_TestGetRequest(int index, unsigned short* command, wchar_t* text, int capacityChars,
                                          int* lengthArgument)
{
    return Library().GetRequest(index, command, text, capacityChars, lengthArgument);
}
