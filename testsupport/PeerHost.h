// What the test host programs share that run one conference participant in
// a process of their own (RelayPeer, RelayUdpPeer, VoicePeer, VideoPeer):
// the common part of their command line, the output file their tests read,
// the signal files the tests create, and entering and leaving the room
// through RuvoProxy.dll. Included by those programs only; the tests' side is
// PeerTestSupport.h.
#pragma once

#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "classlib/Sync.h"
#include "media/proxy/RuvoProxy.h"

namespace peer_host {

// <server port> <id> <room> <folder>: how every peer's command line goes on
// from its first argument of these (RelayUdpPeer has the server's address
// before them).
struct PeerArgs
{
    unsigned port = 0;
    std::wstring id;
    unsigned long room = 0;
    std::wstring base;   // <folder>\<id>: the stem of the peer's files
};

inline PeerArgs ReadPeerArgs(wchar_t** args)
{
    PeerArgs peer;
    peer.port = unsigned(_wtoi(args[0]));
    peer.id = args[1];
    peer.room = wcstoul(args[2], nullptr, 10);
    peer.base = std::wstring(args[3]) + L"\\" + peer.id;
    return peer;
}

// The output file <base>.out. The libraries call back on threads of their
// own, so every line is written and flushed whole under the lock: the test
// reads the file while the peer runs.
struct Output
{
    CCriticalSection lock;   // guards file
    FILE* file = nullptr;
};

inline Output& TheOutput()
{
    static Output output;
    return output;
}

inline bool OpenOutput(const std::wstring& base)
{
    Output& output = TheOutput();
    output.file = _wfopen((base + L".out").c_str(), L"w");
    return output.file != nullptr;
}

inline void Line(const std::string& text)
{
    Output& output = TheOutput();
    CCriticalSectionLock hold(output.lock);
    fprintf(output.file, "%s\n", text.c_str());
    fflush(output.file);
}

// "<what> <result>", e.g. "join 1".
inline void Result(const char* what, int result)
{
    Line(std::string(what) + " " + std::to_string(result));
}

// The last line, "done"; the test takes it as the peer's end.
inline void Done()
{
    Line("done");
    fclose(TheOutput().file);
}

// Identifiers and addresses for the output lines and payloads: ASCII as it
// is, anything else as '?', so that no character can become a line break.
inline std::string Narrow(const wchar_t* text)
{
    std::string narrow;
    for (; text != nullptr && *text != L'\0'; ++text)
        narrow += *text < 128 ? static_cast<char>(*text) : '?';
    return narrow;
}

// Waits for one of the test's signal files (.go, .stop); false when it did
// not come within waitMs.
inline bool WaitForFile(const std::wstring& path, DWORD waitMs)
{
    for (DWORD waited = 0; waited < waitMs; waited += 50) {
        if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES)
            return true;
        Sleep(50);
    }
    return false;
}

// A receive callback of RuvoProxy.dll for slot Slot: every packet becomes
// "recv <slot> <sender> <payload>".
template <int Slot>
int __stdcall Received(const char* sender, const void* payload, unsigned short length)
{
    std::string text = payload ? std::string(static_cast<const char*>(payload), length) : std::string();
    Line("recv " + std::to_string(Slot) + " " + (sender ? sender : "(null)") + " " + text);
    return 0;
}

// Starts the proxy as participant id; by default on one stream to the relay
// server on port.
inline void StartProxy(const std::wstring& id, unsigned port, int exchangeType = 1, int socketType = 0)
{
    RuvoRUDProxy_SetSelfInfo(id.c_str());
    RuvoRUDProxy_SetExchangeType(exchangeType);
    RuvoRUDProxy_Init(port, socketType);
}

// The address and port the server saw the peer at.
struct NatInfo
{
    std::string address;
    unsigned port = 0;
};

// Logs in to server ("login <result>").
inline NatInfo Login(const wchar_t* server)
{
    wchar_t address[48] = L"";
    NatInfo nat;
    Result("login", RuvoRUDProxy_GetNATInfo(server, address, nat.port));
    nat.address = Narrow(address);
    return nat;
}

// Logs in to the relay server on this machine and joins room
// ("login <result>", "join <result>").
inline void EnterRoom(unsigned long room)
{
    Login(L"127.0.0.1");
    Result("join", RuvoRUDProxy_ConfJoin(room));
}

// Exits the room ("exit <result>"), logs out, takes back the receive
// callbacks of slots 0 to callbackSlots - 1 and releases the proxy.
inline void LeaveRoom(int callbackSlots = 0)
{
    Result("exit", RuvoRUDProxy_ConfExit());
    RuvoRUDProxy_Logout();
    for (int slot = 0; slot < callbackSlots; ++slot)
        RuvoRUDProxy_SetCallback(slot, nullptr);
    RuvoRUDProxy_Release();
}

}  // namespace peer_host
