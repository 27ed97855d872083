// The sending participant of the relay benchmark, in a process of its own
// (RuvoProxy keeps one proxy per process), driven through files; and the
// sender of the reference path, so that both paths send from a process of
// their own.
//
//   RelayBenchPeer.exe <server port> <id> <room> <folder> <burst count> <paced count> <steps>
//   RelayBenchPeer.exe tcp <forwarder port> <kind> <burst count> <paced count>
//
// Logs in and joins room, then creates <folder>\<id>.ready (or
// <folder>\<id>.failed). Step s sends the packet kind s modulo the number
// of kinds: it waits for <folder>\step<2s> and sends a burst of packets as
// fast as the proxy takes them, then waits for <folder>\step<2s+1> and sends
// paced packets one at a time. Finally it waits for <folder>\stop, exits,
// logs out and releases.
//
// With tcp it connects to the reference forwarder on loopback, writes a
// burst of relay packets of the kind (an index into RelayBenchKinds) as fast
// as the socket takes them, waits for one byte back (the whole burst
// arrived), writes the paced packets one at a time and closes.
#include <winsock2.h>
#include <windows.h>

#include <stdlib.h>

#include <string>
#include <vector>

#include "bench/relay/RelayBenchStamp.h"
#include "classlib/Handle.h"
#include "classlib/Socket.h"
#include "media/proxy/RelayPacket.h"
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

bool SendAll(SOCKET s, const unsigned char* data, size_t length)
{
    while (length > 0) {
        int sent = send(s, reinterpret_cast<const char*>(data), int(length), 0);
        if (sent <= 0)
            return false;
        data += sent;
        length -= size_t(sent);
    }
    return true;
}

// The reference path's sender: the same packets, built as the proxy builds
// them, written straight to a TCP socket.
int SendToForwarder(unsigned port, int k, int burst, int paced)
{
    if (k < 0 || k >= RelayBenchKindCount)
        return 2;
    const RelayBenchKind& kind = RelayBenchKinds[k];
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0)
        return 1;
    int result = 1;
    CSocket s(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(u_short(port));
    BOOL on = TRUE;
    if (s.IsValid() && connect(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof(on)) == 0) {
        std::vector<char> payload(size_t(kind.size));
        std::vector<unsigned char> packet;
        const int type = RudDirectType(kind.channel);
        bool ok = true;
        for (int i = 0; ok && i < burst + paced; ++i) {
            bool pacedPhase = i >= burst;
            if (i == burst) {
                char arrived;
                ok = recv(s, &arrived, 1, 0) == 1;
                if (!ok)
                    break;
            }
            RelayBenchFill(payload.data(), kind.size, pacedPhase ? RelayBenchPaced : RelayBenchBurst,
                           uint32_t(pacedPhase ? i - burst : i), Now());
            ok = BuildRelayPacket(type, RUD_DIRECTION_CLIENT, RelayBenchRoom, "bench-tx", payload.data(), payload.size(), packet) &&
                 SendAll(s, packet.data(), packet.size());
            if (pacedPhase)
                Sleep(RelayBenchPaceMs);
        }
        shutdown(s, SD_SEND);
        if (ok)
            result = 0;
    }
    s.Close();
    WSACleanup();
    return result;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc == 6 && std::wstring(argv[1]) == L"tcp")
        return SendToForwarder(unsigned(_wtoi(argv[2])), _wtoi(argv[3]), _wtoi(argv[4]), _wtoi(argv[5]));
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
