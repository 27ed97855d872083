// The conference server stand-in: the server end of RuvoServer.dll.
//
// One thread serves every connection in the frames of ServerFrame.h and the
// packet text of the conference client: logins (with the password digest
// checked against the server's own password), the logged-in user list in
// pages, meeting rooms with their participants, and control texts carried
// from one participant to another. It pushes the user and room events to
// every other logged-in client, never to the user's own connection, and in
// the order of the requests that cause them.
//
// Test knobs, as control commands (the control port, one per line, or
// Command() in-process), each answered "ok ..." or "error <why>":
//   status <cmd> <status>|off     refuse cmd with status (2 and 41 still
//                                 serve the request and report that status)
//   delay <cmd> <ms>              replies to cmd leave ms late (0: off)
//   hold <cmd> on|off             replies to cmd wait until the hold is
//                                 off, then go out in order
//   drop <id>|all                 closes the connection of id, or all
//   push <id> <code> <text>       one event to id
//   burst <id> <n> <code> <text>  n events to id at once; "%n" in text
//                                 becomes the event's index
//   phantoms <n> <prefix>         n users logged in without a connection
//                                 (<prefix>000000 upwards), for list and
//                                 load tests; events to them go nowhere
//   echo on|off                   user and room events also go to their
//                                 own user (off by default)
//   omit-trailing on|off          replies and events lose their last
//                                 separator (off by default)
// In texts, \1 and \2 stand for the separators U+0001 and U+0002, \\ for a
// backslash; the rest is UTF-8.
#pragma once

#include <winsock2.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "outside/include/standin_server.h"
#include "outside/ruvoserver/ServerFrame.h"

struct ConfServerSettings
{
    std::string address = "127.0.0.1";   // listening address (dotted IPv4)
    unsigned short port = 0;             // 0: a free port
    int controlPort = -1;                // 0: a free port; -1: none
    // Bytes of the password as the clients' code page encodes them; the
    // clients send its MD5 digest. Empty: only the empty password logs in.
    std::string password;
    std::wstring transcriptPath;         // empty: no transcript
};

class CConfServer : public CStandInServer
{
public:
    CConfServer();
    ~CConfServer();

    // Opens the endpoints and starts serving; false (with a transcript line)
    // when one cannot be opened.
    bool Start(const ConfServerSettings& settings);
    // Stops serving and closes every connection.
    void Stop();

    unsigned short GetPort() const { return m_port; }
    unsigned short GetControlPort() const { return m_controlPort; }

private:
    struct Client
    {
        int number = 0;
        CSocket socket;
        bool control = false;            // a control connection: lines of commands
        bool phantom = false;            // a logged-in user without a connection
        bool closing = false;
        std::string pending;             // bytes not yet written
        std::string controlLine;
        CServerFrameReader reader;
        std::string endpoint;
        // Set by a successful login (9) and the address requests (15, 173).
        bool loggedIn = false;
        std::wstring id;
        std::wstring name;               // the login's third field
        std::wstring localAddress;       // 173 field 3
        std::wstring publicAddress;      // 173 field 0
        std::wstring publicPort;         // 173 field 1
        std::wstring secondAddress;      // 173 field 2
        int room = 0;
    };

    struct Room
    {
        int number = 0;
        std::wstring creator;
        std::vector<int> members;        // client numbers in join order
    };

    struct DelayedFrame
    {
        unsigned long long due;
        int client;
        ServerFrame frame;
        bool held;                       // kept until its hold is off
    };

    typedef std::vector<std::wstring> Fields;

    void Serve();
    void Accept(SOCKET listener, bool control);
    void AddClient(CSocket s, const sockaddr_in& peer, bool control);
    void ReadClient(Client& client);
    void ReadControl(Client& client, const char* data, int length);
    void FlushClient(Client& client);
    void CloseClient(Client& client, const char* why);
    void Forget(Client& client);
    void SendFrame(Client& client, const ServerFrame& frame);

    void HandleRequest(Client& client, const ServerFrame& request);
    uint16_t Serve(Client& client, uint16_t command, const Fields& fields, std::wstring& reply);
    uint16_t Login(Client& client, const Fields& fields);
    uint16_t Join(Client& client, const Fields& fields);
    void Leave(Client& client);
    void Reply(Client& client, const ServerFrame& request, uint16_t status, const std::wstring& text);
    void Event(Client& client, uint16_t code, const std::wstring& text);
    // An event about user to every other logged-in client (and to the user
    // with the echo knob).
    void Announce(Client& user, uint16_t code, const std::wstring& text);

    Client* FindClient(int number);
    Client* FindUser(const std::wstring& id);
    // The room numbered by field 0, or null.
    Room* FindRoom(const Fields& fields);
    std::wstring UserRecord(const Client& user) const;
    std::wstring ParticipantRecord(const Client& user) const;
    std::wstring RoomRecord(const Room& room) const;
    std::wstring Closed(const std::wstring& text) const;

    std::string Execute(const std::string& line);
    void RunDelayed();
    std::string Who(const Client& client) const;

    ConfServerSettings m_settings;
    std::string m_digest;                // MD5 of the password, lower-case hex
    unsigned short m_port = 0;
    unsigned short m_controlPort = 0;
    CSocket m_listener;
    CSocket m_controlListener;

    // Serving thread only.
    std::vector<std::unique_ptr<Client>> m_clients;
    std::map<int, Room> m_rooms;
    std::deque<DelayedFrame> m_delayed;
    std::map<uint16_t, uint16_t> m_forcedStatus;
    std::map<uint16_t, unsigned> m_replyDelay;
    std::set<uint16_t> m_held;
    bool m_echo = false;
    bool m_omitTrailing = false;
    int m_nextClient = 1;
    int m_nextRoom = 1;
};

// The password's MD5 digest as 32 lower-case hexadecimal digits (the system's
// cryptographic provider); empty when the provider fails.
std::string PasswordDigest(const std::string& password);
