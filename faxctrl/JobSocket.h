// One connection of the fax job control to the fax job service: a stream
// socket whose notifications (connect, read, close) arrive as messages of a
// hidden window of the creating thread, and whose received bytes are cut into
// frames there.
//
// The owner may close a socket from inside one of its notifications; a
// closed socket delivers nothing more. It is never deleted directly: Retire
// closes it and lets it delete itself from its own message queue, after every
// notification on the stack has returned (the module stays loaded till then).
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <string>

#include "classlib/window/Wnd.h"
#include "faxctrl/JobProtocol.h"

class CJobSocket : private CWnd
{
public:
    enum Kind { LoginConnection = 0, JobConnection = 1 };

    class Owner
    {
    public:
        // The connection attempt ended; error 0 means connected.
        virtual void OnJobConnect(CJobSocket& socket, int error) = 0;
        // One complete frame.
        virtual void OnJobFrame(CJobSocket& socket, const JobFrame& frame) = 0;

    protected:
        ~Owner() = default;
    };

    CJobSocket(Owner& owner, Kind kind) : m_owner(owner), m_kind(kind) {}
    CJobSocket(const CJobSocket&) = delete;
    CJobSocket& operator=(const CJobSocket&) = delete;

    // Closes the socket and deletes the object once its thread handles
    // messages again; null does nothing.
    static void Retire(CJobSocket* socket);

    // Makes the socket and its notification window; false when either fails.
    bool Create();
    // Starts connecting to host (a dotted address or a name) and port; false
    // when the attempt cannot even start (the notification then never comes).
    bool Connect(const std::string& host, unsigned short port);
    // One send call with the whole buffer: the bytes sent, or -1 on an error.
    int Send(const JobBytes& bytes, size_t offset = 0);
    void Close();

    Kind GetKind() const { return m_kind; }
    bool IsOpen() const { return m_socket != INVALID_SOCKET; }
    int LastSendResult() const { return m_lastSend; }

protected:
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    void PostNcDestroy() override;

private:
    ~CJobSocket() override;

    void Receive();

    Owner& m_owner;
    Kind m_kind;
    SOCKET m_socket = INVALID_SOCKET;
    int m_lastSend = 0;
    bool m_retiring = false;
    CJobFrameReassembler m_frames;
};
