// What the stand-in servers share: test commands handed to the serving
// thread, the listening socket, control lines, the frame of a server's run
// (CStandInServer), and the console program's arguments, knobs and stop
// signal.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "classlib/Socket.h"
#include "outside/include/transcript.h"

// Commands from other threads, run on the serving thread, each caller
// waiting for its answer.
class CServingCommands
{
public:
    // Takes commands from now on.
    void Open()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_open = true;
    }
    // Answers every command still waiting with "error stopped" and takes no
    // more; after the serving thread has ended.
    void Close()
    {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_open = false;
            for (Pending* command : m_pending) {
                command->answer = "error stopped";
                command->done = true;
            }
            m_pending.clear();
        }
        m_done.notify_all();
    }
    // Queues line for the serving thread and waits for its answer.
    std::string Post(const std::string& line)
    {
        Pending command;
        command.line = line;
        std::unique_lock<std::mutex> hold(m_lock);
        if (!m_open)
            return "error not serving";
        m_pending.push_back(&command);
        m_done.wait(hold, [&command] { return command.done; });
        return command.answer;
    }
    // On the serving thread: runs every waiting command through execute.
    void RunPending(const std::function<std::string(const std::string&)>& execute)
    {
        for (;;) {
            Pending* command;
            {
                std::lock_guard<std::mutex> hold(m_lock);
                if (m_pending.empty())
                    return;
                command = m_pending.front();
                m_pending.pop_front();
            }
            std::string answer = execute(command->line);
            {
                std::lock_guard<std::mutex> hold(m_lock);
                command->answer = answer;
                command->done = true;
            }
            m_done.notify_all();
        }
    }

private:
    struct Pending {
        std::string line;
        std::string answer;
        bool done = false;
    };

    // Guards m_open, m_pending and each command's answer.
    std::mutex m_lock;
    std::condition_variable m_done;
    std::deque<Pending*> m_pending;
    bool m_open = false;
};

inline void SetSocketNonBlocking(SOCKET s)
{
    u_long on = 1;
    ioctlsocket(s, FIONBIO, &on);
}

// A non-blocking TCP listener on the dotted IPv4 address and port (0: a free
// port, written back). None on failure, with WSAGetLastError set.
inline CSocket OpenStandInListener(const std::string& address, unsigned short& port)
{
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = inet_addr(address.c_str());
    int length = sizeof(a);
    CSocket s(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    if (!s.IsValid())
        return s;
    if (a.sin_addr.s_addr == INADDR_NONE || bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0
        || listen(s, SOMAXCONN) != 0 || getsockname(s, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
        int error = WSAGetLastError();
        s.Close();
        WSASetLastError(error);
        return s;
    }
    port = ntohs(a.sin_port);
    SetSocketNonBlocking(s);
    return s;
}

// A text from the network as a transcript shows it, on one line: at most
// longest bytes (200 unless given), control characters as '?'.
inline std::string PrintableText(const std::string& text, size_t longest = 200)
{
    std::string out = text.substr(0, longest);
    for (char& c : out) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    }
    return out;
}

// A number argument of a control command: 1 to 9 decimal digits.
inline bool ParseUnsigned(const std::string& text, unsigned& value)
{
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    value = static_cast<unsigned>(std::stoul(text));
    return true;
}

// The frame of a stand-in server's run: Winsock, the listening endpoints,
// the serving thread with the control commands handed to it, and the
// transcript. A server's Start calls BeginRun, opens its endpoints with
// OpenListener (OpenOptionalListener for those it may go without) and hands
// its serving loop to StartServing; its Stop calls StopServing, closes its
// connections (CloseConnections) and forgets its state, then calls EndRun
// with its listeners.
// The server's destructor calls its Stop: the serving loop is the server's.
class CStandInServer
{
public:
    CStandInServer(const CStandInServer&) = delete;
    CStandInServer& operator=(const CStandInServer&) = delete;

    // Runs a control command on the serving thread and returns its answer.
    std::string Command(const std::string& line) { return m_commands.Post(line); }

    // One transcript line; nothing when the run has no transcript.
    void Transcript(const char* format, ...)
    {
        if (m_transcriptPath.empty())
            return;
        va_list args;
        va_start(args, format);
        AppendTranscriptLineV(m_transcriptPath.c_str(), format, args);
        va_end(args);
    }

protected:
    CStandInServer() = default;
    ~CStandInServer() = default;

    // A run with its endpoints on address (dotted IPv4) and its transcript
    // (empty: none). False when Winsock does not start.
    bool BeginRun(const std::string& address, const std::wstring& transcriptPath)
    {
        m_address = address;
        m_transcriptPath = transcriptPath;
        WSADATA data;
        if (WSAStartup(MAKEWORD(2, 2), &data) != 0)
            return false;
        m_winsock = true;
        return true;
    }

    // A non-blocking listener on the run's address (port 0: a free one,
    // written back). False, with a transcript line naming what, when it
    // cannot be opened.
    bool OpenListener(CSocket& s, unsigned short& port, const char* what)
    {
        unsigned short wanted = port;
        s = OpenStandInListener(m_address, port);
        if (!s.IsValid()) {
            Transcript("cannot open the %s endpoint %s:%u: error %d", what, PrintableText(m_address).c_str(), wanted,
                       WSAGetLastError());
            return false;
        }
        return true;
    }

    // OpenListener on the port wanted (0: a free one), written to port; true
    // without a listener when wanted is -1 (none).
    bool OpenOptionalListener(CSocket& s, int wanted, unsigned short& port, const char* what)
    {
        if (wanted < 0)
            return true;
        port = static_cast<unsigned short>(wanted);
        return OpenListener(s, port, what);
    }

    // Takes control commands from now on and runs serve on the serving thread.
    void StartServing(std::function<void()> serve)
    {
        m_stop = false;
        m_commands.Open();
        m_thread = std::thread(std::move(serve));
    }

    // Tells the serving thread to end (m_stop) and waits until it has.
    void StopServing()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }

    // After StopServing: closes the socket of each connection (a pointer to
    // a record with a CSocket named socket) and then forgets them, so that
    // nothing else of a record outlives its socket.
    template <class Connections>
    static void CloseConnections(Connections& connections)
    {
        for (auto& connection : connections)
            connection->socket.Close();
        connections.clear();
    }

    // After StopServing and the server's own connections: closes the
    // endpoints, answers the commands that will never run, and ends Winsock.
    void EndRun(std::initializer_list<CSocket*> endpoints)
    {
        for (CSocket* s : endpoints)
            s->Close();
        m_commands.Close();
        if (m_winsock)
            WSACleanup();
        m_winsock = false;
    }

    std::atomic<bool> m_stop{false};   // set: the serving loop returns
    CServingCommands m_commands;       // control commands for the serving thread

private:
    std::string m_address;
    std::wstring m_transcriptPath;
    bool m_winsock = false;
    std::thread m_thread;
};

// The next connection waiting at a listener, non-blocking (and sending
// small writes at once with noDelay), its peer written; none when none
// waits.
inline CSocket AcceptStandInConnection(SOCKET listener, sockaddr_in& peer, bool noDelay)
{
    peer = sockaddr_in();
    int length = sizeof(peer);
    CSocket s(accept(listener, reinterpret_cast<sockaddr*>(&peer), &length));
    if (!s.IsValid())
        return s;
    SetSocketNonBlocking(s);
    if (noDelay) {
        BOOL on = TRUE;
        setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof(on));
    }
    return s;
}

// Appends data to partial and hands each complete control line (without its
// line end) to onLine. False when the unfinished line outgrew limit.
inline bool TakeControlLines(std::string& partial, const char* data, size_t length, size_t limit,
                             const std::function<void(const std::string&)>& onLine)
{
    partial.append(data, length);
    size_t end;
    while ((end = partial.find('\n')) != std::string::npos) {
        std::string line = partial.substr(0, end);
        partial.erase(0, end + 1);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        onLine(line);
    }
    return partial.size() <= limit;
}

// A port argument of a console program: 0 to 65535.
inline bool ParseStandInPort(const char* text, int& port)
{
    char* end = nullptr;
    long value = strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < 0 || value > 65535)
        return false;
    port = static_cast<int>(value);
    return true;
}

// A path argument of a console program (text of the ANSI code page).
inline std::wstring WideArgument(const char* text)
{
    int chars = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    std::wstring wide(static_cast<size_t>(chars > 0 ? chars : 1), L'\0');
    if (chars > 0)
        MultiByteToWideChar(CP_ACP, 0, text, -1, &wide[0], chars);
    wide.resize(wcslen(wide.c_str()));
    return wide;
}

// Runs the knobs of a console program's command line in order; false, with
// the refused knob and its answer on stderr, at the first one refused.
inline bool ApplyKnobs(CStandInServer& server, const char* program, const std::vector<std::string>& knobs)
{
    for (const std::string& knob : knobs) {
        std::string answer = server.Command(knob);
        if (answer.compare(0, 2, "ok") != 0) {
            fprintf(stderr, "%s: knob \"%s\": %s\n", program, knob.c_str(), answer.c_str());
            return false;
        }
    }
    return true;
}

inline HANDLE ConsoleStopEvent()
{
    static HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return stop;
}

inline BOOL WINAPI OnConsoleStop(DWORD)
{
    SetEvent(ConsoleStopEvent());
    return TRUE;
}

// Blocks until the console program gets Ctrl+C or its console closes.
inline void WaitForConsoleStop()
{
    SetConsoleCtrlHandler(OnConsoleStop, TRUE);
    WaitForSingleObject(ConsoleStopEvent(), INFINITE);
}
