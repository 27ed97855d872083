// The update server stand-in: the TCP version query and the HTTP downloads
// from "/Admintool/software/", on one loopback address, with the knobs the
// launcher's tests need. One thread serves both ports, one connection at a
// time; every request is a transcript line.
#pragma once

#include <winsock2.h>

#include <atomic>
#include <string>
#include <vector>

#include "classlib/Handle.h"
#include "classlib/Socket.h"

struct UpdateServerSettings
{
    std::string address = "127.0.0.1";
    int tcpPort = 7084;  // 0: a free port
    int httpPort = 80;   // 0: a free port; -1: no HTTP side

    // The reply's three fields.
    std::string version = "1.0";
    std::string packageName = "pack.zip";
    std::string thirdField = "x";

    std::wstring softwareFolder;  // the files served by name
    std::wstring transcriptPath;  // empty: none

    enum Reply
    {
        Normal,
        Silent,             // reads the query and never answers
        CloseWithoutReply,  // closes the connection after the query
        KindRequest,        // a reply whose wKind is 1
        TwoFields,          // a reply with only two fields
        SplitHeader,        // header and payload in separate pieces, with pauses
        Oversize,           // a header announcing 40,000 payload bytes
    };
    Reply reply = Normal;

    int httpStatus = 0;          // 403 or 500: that status, a page without "Not Found"
    bool truncatedBody = false;  // Content-Length above the bytes sent
    bool zeroBody = false;       // 200 with Content-Length 0
    bool chunked = false;        // the file in chunks, without Content-Length
    // A request for redirectName is answered "302 Found" with redirectTo as its Location.
    std::string redirectName;
    std::string redirectTo;
};

class CUpdateServer
{
public:
    CUpdateServer() = default;
    ~CUpdateServer() { Stop(); }
    CUpdateServer(const CUpdateServer&) = delete;
    CUpdateServer& operator=(const CUpdateServer&) = delete;

    bool Start(const UpdateServerSettings& settings);
    // Start on a loopback address of its own, for a server on fixed ports
    // (port 80: the launcher names its server by the address alone). Another
    // test run on this host, or the connections of an earlier server still
    // closing, may hold any fixed address: the addresses are taken in turn
    // from NextLoopbackAddress, moving on while one is held.
    // settings.address is set to the address taken.
    bool StartOnOwnAddress(UpdateServerSettings& settings);
    void Stop();

    // The next of this process's loopback addresses, 127.a.b.c (a never 0:
    // 127.0.x.x is left to fixed addresses, and to the demo's own), from a
    // place chosen at random for the process, so that two test runs start
    // far apart.
    static std::string NextLoopbackAddress();

    const std::string& GetAddress() const { return m_settings.address; }
    int GetTcpPort() const { return m_tcpPort; }
    int GetHttpPort() const { return m_httpPort; }

private:
    static DWORD WINAPI ServeThread(void* self);
    void Serve();
    void ServeQuery(CSocket client);
    void ServeHttp(CSocket client);

    UpdateServerSettings m_settings;
    CSocket m_tcp;
    CSocket m_http;
    int m_tcpPort = 0;
    int m_httpPort = 0;
    std::vector<CSocket> m_held;  // silent connections, closed at stop (serving thread only)
    std::atomic<bool> m_stop{false};
    CHandle m_thread;
    bool m_started = false;
};
