// The start signal: the client sends one UDP datagram whose first byte is 1
// to local port 8152 once it has started. The listener asks the main window
// to quit on the signal, on a reset, or when the time-out has passed.
#pragma once

#include <winsock2.h>

#include <atomic>

#include "classlib/Sync.h"

class CStartSignalSocket
{
public:
    CStartSignalSocket() = default;
    // Stops the listener, then closes the socket.
    ~CStartSignalSocket();
    CStartSignalSocket(const CStartSignalSocket&) = delete;
    CStartSignalSocket& operator=(const CStartSignalSocket&) = delete;

    // Binds the port on the loopback address only (the client sends there)
    // and starts the listener; 0 when the port cannot be bound.
    int StartListening(int port, DWORD timeoutMs, HWND quitWindow);
    int Bind(int port);
    void Stop();

private:
    static DWORD WINAPI ListenThread(void* self);
    void Listen();

    std::atomic<SOCKET> m_socket{INVALID_SOCKET};
    CHandle m_thread;
    CManualResetEvent m_stopEvent;
    DWORD m_timeoutMs = 10000;
    HWND m_quitWindow = nullptr;
    bool m_started = false;
};
