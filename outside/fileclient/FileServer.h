// The file server of the file-client control (protocol in FileProtocol.h),
// as a library: FileServer.exe runs it, tests run it in their own process.
// One thread accepts, one thread serves each connection.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "classlib/Socket.h"
#include "classlib/Sync.h"

// Knob: a server that accepts and then says nothing, holding each connection
// until it stops.
enum class FileServerStall
{
    None,
    BeforeGreeting,  // sends no session code: the session never opens
    AfterGreeting,   // opens the session, then neither reads nor answers
};

struct FileServerSettings
{
    std::string address = "127.0.0.1";
    int port = 0;                 // 0 takes a free port
    std::wstring root;            // where uploads are stored
    uint32_t rejectCode = 0;      // knob: not 0 rejects every session with this code
    int64_t closeAfter = -1;      // knob: closes the connection after this many bytes of an upload
    int64_t answerCode = -1;      // knob: answers every upload with this code (storing nothing unless 0)
    FileServerStall stall = FileServerStall::None;
    std::wstring transcriptPath;  // one line per session and upload; none when empty
};

class CFileServer
{
public:
    CFileServer() = default;
    ~CFileServer() { Stop(); }
    CFileServer(const CFileServer&) = delete;
    CFileServer& operator=(const CFileServer&) = delete;

    // Listens and serves; false when the endpoint cannot be opened.
    bool Start(const FileServerSettings& settings);
    // Closes every connection and waits for the threads.
    void Stop();
    int GetPort() const { return m_port; }

private:
    void Accept();
    void Serve(SOCKET client);

    FileServerSettings m_settings;
    bool m_winsock = false;
    CSocket m_listener;
    int m_port = 0;
    std::thread m_acceptor;
    CManualResetEvent m_stopping;    // set by Stop: stalled connections end
    CCriticalSection m_lock;         // guards m_clients and m_servers
    std::vector<CSocket> m_clients;  // open connections, closed by Stop to end their threads
    std::vector<std::thread> m_servers;
};
