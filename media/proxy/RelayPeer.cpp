// Test host: one conference participant in a process of its own, driven by
// the relay test through files.
//
//   RelayPeer.exe <server port> <id> <room> <folder>
//
// Logs in and joins room, writes "ready" to <folder>\<id>.out, waits for
// <folder>\<id>.go, sends one payload "<id> <channel>" on each of the
// channels 1 to 4, then waits for <folder>\<id>.stop, exits the room, logs
// out and releases. Every received packet is written as
// "recv <slot> <sender> <payload>".
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "media/proxy/RuvoProxy.h"

namespace {

CRITICAL_SECTION g_outputLock;  // guards g_output
FILE* g_output = nullptr;

void Line(const char* text)
{
    EnterCriticalSection(&g_outputLock);
    fprintf(g_output, "%s\n", text);
    fflush(g_output);
    LeaveCriticalSection(&g_outputLock);
}

// "<what> <result>", e.g. "join 1".
void Result(const char* what, int result)
{
    std::string line = std::string(what) + " " + std::to_string(result);
    Line(line.c_str());
}

template <int Slot>
int __stdcall Received(const char* sender, const void* payload, unsigned short length)
{
    std::string text = payload ? std::string(static_cast<const char*>(payload), length) : std::string();
    EnterCriticalSection(&g_outputLock);
    fprintf(g_output, "recv %d %s %s\n", Slot, sender ? sender : "(null)", text.c_str());
    fflush(g_output);
    LeaveCriticalSection(&g_outputLock);
    return 0;
}

bool WaitForFile(const std::wstring& path)
{
    for (int i = 0; i < 600; ++i) {
        if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES)
            return true;
        Sleep(50);
    }
    return false;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 5)
        return 2;
    InitializeCriticalSection(&g_outputLock);
    unsigned port = unsigned(_wtoi(argv[1]));
    std::wstring id = argv[2];
    unsigned long room = wcstoul(argv[3], nullptr, 10);
    std::wstring base = std::wstring(argv[4]) + L"\\" + id;
    g_output = _wfopen((base + L".out").c_str(), L"w");
    if (!g_output)
        return 3;

    void* callbacks[] = {nullptr, reinterpret_cast<void*>(&Received<1>), reinterpret_cast<void*>(&Received<2>),
                         reinterpret_cast<void*>(&Received<3>), reinterpret_cast<void*>(&Received<4>),
                         nullptr, nullptr, reinterpret_cast<void*>(&Received<7>)};
    for (int slot = 0; slot < 8; ++slot)
        RuvoRUDProxy_SetCallback(slot, callbacks[slot]);
    RuvoRUDProxy_SetSelfInfo(id.c_str());
    RuvoRUDProxy_SetExchangeType(1);
    RuvoRUDProxy_Init(port, 0);
    wchar_t natAddress[24] = L"";
    unsigned natPort = 0;
    Result("login", RuvoRUDProxy_GetNATInfo(L"127.0.0.1", natAddress, natPort));
    Result("join", RuvoRUDProxy_ConfJoin(room));
    Line("ready");
    if (WaitForFile(base + L".go")) {
        std::string self(id.begin(), id.end());
        for (int channel = 1; channel <= 4; ++channel) {
            std::string payload = self + " " + std::to_string(channel);
            Result("send", RuvoRUDProxy_SendUDPPacket(channel, &payload[0], int(payload.size())));
        }
        WaitForFile(base + L".stop");
    }
    Result("exit", RuvoRUDProxy_ConfExit());
    RuvoRUDProxy_Logout();
    for (int slot = 0; slot < 8; ++slot)
        RuvoRUDProxy_SetCallback(slot, nullptr);
    RuvoRUDProxy_Release();
    Line("done");
    fclose(g_output);
    return 0;
}
