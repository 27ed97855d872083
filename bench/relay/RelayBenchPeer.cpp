// The sending participant of the relay benchmark, in a process of its own
// (RuvoProxy keeps one proxy per process), driven through files.
//
//   RelayBenchPeer.exe <server port> <id> <room> <folder> <burst count> <paced count> <steps>
//
// Logs in and joins room, then creates <folder>\<id>.ready (or
// <folder>\<id>.failed). Step s sends the packet kind s modulo the number
// of kinds: it waits for <folder>\step<2s> and sends a burst of packets as
// fast as the proxy takes them, then waits for <folder>\step<2s+1> and sends
// paced packets one at a time. Finally it waits for <folder>\stop, exits,
// logs out and releases.
#include <windows.h>

#include <stdlib.h>

#include <string>
#include <vector>

#include "bench/relay/RelayBenchStamp.h"
#include "classlib/Handle.h"
#include "media/proxy/RuvoProxy.h"

namespace {

// The driver measures the reference path between two steps: a minute at most.
bool WaitForFile(const std::wstring& path)
{
    for (int i = 0; i < 12000; ++i) {
        if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES)
            return true;
        Sleep(5);
    }
    return false;
}

void Touch(const std::wstring& path)
{
    CHandle(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr)).Close();
}

int64_t Now()
{
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return counter.QuadPart;
}

void Send(const RelayBenchKind& kind, uint8_t phase, int count)
{
    std::vector<char> payload(size_t(kind.size));
    for (int i = 0; i < count; ++i) {
        RelayBenchFill(payload.data(), kind.size, phase, uint32_t(i), Now());
        RuvoRUDProxy_SendUDPPacket(kind.channel, payload.data(), kind.size);
        if (phase == RelayBenchPaced)
            Sleep(RelayBenchPaceMs);
    }
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 8)
        return 2;
    unsigned port = unsigned(_wtoi(argv[1]));
    std::wstring id = argv[2];
    unsigned long room = wcstoul(argv[3], nullptr, 10);
    std::wstring folder = argv[4];
    int burst = _wtoi(argv[5]);
    int paced = _wtoi(argv[6]);
    int steps = _wtoi(argv[7]);

    RuvoRUDProxy_SetSelfInfo(id.c_str());
    RuvoRUDProxy_SetExchangeType(1);
    RuvoRUDProxy_Init(port, 0);
    wchar_t natAddress[24] = L"";
    unsigned natPort = 0;
    if (!RuvoRUDProxy_GetNATInfo(L"127.0.0.1", natAddress, natPort) || !RuvoRUDProxy_ConfJoin(room)) {
        Touch(folder + L"\\" + id + L".failed");
        RuvoRUDProxy_Release();
        return 1;
    }
    Touch(folder + L"\\" + id + L".ready");
    for (int step = 0; step < steps; ++step) {
        const RelayBenchKind& kind = RelayBenchKinds[step % RelayBenchKindCount];
        if (!WaitForFile(folder + L"\\step" + std::to_wstring(2 * step)))
            break;
        Send(kind, RelayBenchBurst, burst);
        if (!WaitForFile(folder + L"\\step" + std::to_wstring(2 * step + 1)))
            break;
        Send(kind, RelayBenchPaced, paced);
    }
    WaitForFile(folder + L"\\stop");
    RuvoRUDProxy_ConfExit();
    RuvoRUDProxy_Logout();
    RuvoRUDProxy_Release();
    return 0;
}
