// Test host: one participant on the UDP path (socket type 1, peer to peer)
// in a process of its own, driven by the UDP path test through files.
//
//   RelayUdpPeer.exe <server address> <port> <id> <room> <folder> <other id> <other address>
//
// Logs in (writing "login <result>" and "nat <address> <port>"), joins room,
// lists the other participant at <other address>:<port> and writes "ready"
// to <folder>\<id>.out. Then it runs the commands <folder>\<id>.cmd1,
// .cmd2, ... in turn, each a file holding one word, and writes "ok <n>"
// after each:
//   send    one payload "<id> <channel> <n>" on each of the channels 1 to 4
//   relay   reach the other participant through the server's fan-out
//   stop    exit, log out and release (then "done")
// Every received packet is written as "recv <slot> <sender> <payload>".
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

#include <fstream>
#include <string>

#include "media/proxy/RuvoProxy.h"

namespace {

CRITICAL_SECTION g_outputLock;  // guards g_output
FILE* g_output = nullptr;

void Line(const std::string& text)
{
    EnterCriticalSection(&g_outputLock);
    fprintf(g_output, "%s\n", text.c_str());
    fflush(g_output);
    LeaveCriticalSection(&g_outputLock);
}

template <int Slot>
int __stdcall Received(const char* sender, const void* payload, unsigned short length)
{
    std::string text = payload ? std::string(static_cast<const char*>(payload), length) : std::string();
    Line("recv " + std::to_string(Slot) + " " + (sender ? sender : "(null)") + " " + text);
    return 0;
}

std::string Narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

// The word in path, once the file exists; empty after 120 s.
std::string WaitForCommand(const std::wstring& path)
{
    for (int i = 0; i < 2400; ++i) {
        if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
            Sleep(20);   // the test writes the word right after creating the file
            std::string word;
            std::ifstream(path.c_str()) >> word;
            if (!word.empty())
                return word;
        }
        Sleep(50);
    }
    return std::string();
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 8)
        return 2;
    InitializeCriticalSection(&g_outputLock);
    std::wstring server = argv[1];
    unsigned port = unsigned(_wtoi(argv[2]));
    std::wstring id = argv[3];
    unsigned long room = wcstoul(argv[4], nullptr, 10);
    std::wstring base = std::wstring(argv[5]) + L"\\" + id;
    std::wstring other = argv[6];
    std::wstring otherAddress = argv[7];
    g_output = _wfopen((base + L".out").c_str(), L"w");
    if (!g_output)
        return 3;

    void* callbacks[] = {nullptr, reinterpret_cast<void*>(&Received<1>), reinterpret_cast<void*>(&Received<2>),
                         reinterpret_cast<void*>(&Received<3>), reinterpret_cast<void*>(&Received<4>)};
    for (int slot = 0; slot < 5; ++slot)
        RuvoRUDProxy_SetCallback(slot, callbacks[slot]);
    RuvoRUDProxy_SetSelfInfo(id.c_str());
    RuvoRUDProxy_SetExchangeType(0);
    RuvoRUDProxy_Init(port, 1);
    wchar_t natAddress[48] = L"";
    unsigned natPort = 0;
    Line("login " + std::to_string(RuvoRUDProxy_GetNATInfo(server.c_str(), natAddress, natPort)));
    Line("nat " + Narrow(natAddress) + " " + std::to_string(natPort));
    Line("join " + std::to_string(RuvoRUDProxy_ConfJoin(room)));
    Line("add " + std::to_string(RuvoRUDProxy_AddRmtInConf(other.c_str(), otherAddress.c_str(), port,
                                                            otherAddress.c_str(), port, 0, 0)));
    Line("ready");

    std::string self = Narrow(id);
    for (int n = 1;; ++n) {
        std::string command = WaitForCommand(base + L".cmd" + std::to_wstring(n));
        if (command == "send") {
            for (int channel = 1; channel <= 4; ++channel) {
                std::string payload = self + " " + std::to_string(channel) + " " + std::to_string(n);
                Line("send " + std::to_string(RuvoRUDProxy_SendUDPPacket(channel, &payload[0], int(payload.size()))));
            }
        } else if (command == "relay") {
            RuvoRUDProxy_SetUseExchangeServer(&other[0]);
        } else {
            break;   // "stop", or the test is gone
        }
        Line("ok " + std::to_string(n));
    }
    Line("exit " + std::to_string(RuvoRUDProxy_ConfExit()));
    RuvoRUDProxy_Logout();
    for (int slot = 0; slot < 5; ++slot)
        RuvoRUDProxy_SetCallback(slot, nullptr);
    RuvoRUDProxy_Release();
    Line("done");
    fclose(g_output);
    return 0;
}
