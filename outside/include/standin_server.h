// What the stand-in servers share: test commands handed to the serving
// thread, the listening socket, control lines, and the console program's
// port argument and stop signal.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <stdlib.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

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
// port, written back). INVALID_SOCKET on failure, with WSAGetLastError set.
inline SOCKET OpenStandInListener(const std::string& address, unsigned short& port)
{
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = inet_addr(address.c_str());
    int length = sizeof(a);
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET)
        return s;
    if (a.sin_addr.s_addr == INADDR_NONE || bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0
        || listen(s, SOMAXCONN) != 0 || getsockname(s, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
        int error = WSAGetLastError();
        closesocket(s);
        WSASetLastError(error);
        return INVALID_SOCKET;
    }
    port = ntohs(a.sin_port);
    SetSocketNonBlocking(s);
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
