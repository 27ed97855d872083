// One connection of the fax job control to the fax job service: a stream
// socket and the bytes of frames that a send took only in part, which go out
// before anything else so that frames never mix. The control's network
// thread (CJobLink) owns the connections and says who may call what when.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include "classlib/Socket.h"
#include "faxctrl/JobProtocol.h"

class CJobSocket
{
public:
    CJobSocket() = default;
    ~CJobSocket() { Close(); }
    CJobSocket(const CJobSocket&) = delete;
    CJobSocket& operator=(const CJobSocket&) = delete;

    // A new stream socket on any local port, in place of the one held; false
    // when it cannot be made.
    bool Create();
    // Makes the socket set event on connect, read, write and close, and
    // starts connecting; false, with the reason in error, when the attempt
    // cannot even start (no notification then comes).
    bool Connect(const sockaddr_in& to, WSAEVENT event, int& error);
    // One send call with the whole frame, or, while bytes of earlier frames
    // wait, one call for those and the frame queued behind them. False when
    // that call reports an error (a full buffer included) and nothing of the
    // frame is on its way.
    bool SendFrame(const JobBytes& frame);
    // Queues the frame behind the waiting bytes; the bytes now waiting.
    size_t Queue(const JobBytes& frame);
    // One send call with the waiting bytes: how many went (0 when none could),
    // or -1 on an error other than a full buffer.
    int SendUnsent();
    // One receive call: the bytes received, 0 when the service closed, -1
    // when nothing waits or on an error.
    int Receive(uint8_t* buffer, size_t size);
    void Close();

    bool IsOpen() const { return m_socket.IsValid(); }
    SOCKET Handle() const { return m_socket; }

private:
    CSocket m_socket;
    JobBytes m_unsent;   // the rest of frames that sends took in part, and frames queued behind it
};
