// The start signal: the client sends one UDP datagram whose first byte is 1
// to local port 8152 once it has started. The listener asks the main window
// to quit on the signal, on a reset, or when the time-out has passed; it
// tells the window at once when the client it watches ended before its
// signal with a failure status.
#pragma once

#include <winsock2.h>

#include <atomic>

#include "classlib/Sync.h"

// Posted to the listener's window when the watched client ended before its
// start signal with a status other than 0; wParam is the status. The window
// tells the user and quits: no signal can come any more.
enum { WM_CLIENT_ENDED = WM_USER + 5 };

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
    // The process of the client started after StartListening: the listener
    // waits on it together with the signal. A client that ends with status
    // 0 is waited for until the signal or the time-out, as before it ended.
    // Once per listening; the listener owns the handle.
    void WatchClient(CHandle process);
    void Stop();

private:
    static DWORD WINAPI ListenThread(void* self);
    void Listen();
    // Reads what came until nothing is left: 1 when the signal was among
    // it, -1 on a reset, 0 otherwise.
    int ReadPending(SOCKET s, char* buffer);

    std::atomic<SOCKET> m_socket{INVALID_SOCKET};
    CHandle m_thread;
    CManualResetEvent m_stopEvent;
    // Set once m_client holds the client; the listener reads it only then.
    CManualResetEvent m_clientGiven;
    CHandle m_client;
    DWORD m_timeoutMs = 10000;
    HWND m_quitWindow = nullptr;
    bool m_started = false;
};
