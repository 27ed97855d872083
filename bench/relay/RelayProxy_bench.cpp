// Two relay proxies through the relay server on loopback, beside a plain TCP
// echo over loopback in the same run: packets per second and p50/p99
// latency for a 58-byte voice packet, a 3,198-byte video chunk and a
// 1,200-byte chat record.
//
// This process runs the relay server and the receiving proxy; the sending
// proxy runs in RelayBenchPeer.exe (one proxy per process). Packets per
// second come from a burst (first send to last arrival); latency from paced
// packets sent one at a time. The relay path is proxy -> server -> proxy,
// two TCP hops; the echo's round trip is two hops as well, and its one-way
// figure is client -> echo.
//
//   RelayProxy_bench.exe [burst count] [paced count]
#include <winsock2.h>
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "bench/relay/RelayBenchStamp.h"
#include "classlib/Sync.h"
#include "media/proxy/RuvoProxy.h"
#include "outside/relayserver/RelayServer.h"
#include "testsupport/PeerTestSupport.h"
#include "testsupport/TestFolders.h"

namespace {

const unsigned long Room = 77;

int64_t Now()
{
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return counter.QuadPart;
}

double Microseconds(int64_t ticks)
{
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    return double(ticks) * 1e6 / double(frequency.QuadPart);
}

struct Figures
{
    int received = 0;
    double packetsPerSecond = 0;
    double p50 = 0, p99 = 0;             // one-way, microseconds
    double roundP50 = 0, roundP99 = 0;   // round trip (echo only)
};

double Percentile(std::vector<int64_t> ticks, double fraction)
{
    if (ticks.empty())
        return 0;
    std::sort(ticks.begin(), ticks.end());
    size_t index = std::min(ticks.size() - 1, size_t(fraction * double(ticks.size())));
    return Microseconds(ticks[index]);
}

// What the receiving proxy's callbacks saw; the callbacks run on the
// proxy's receive thread.
struct Arrivals
{
    CCriticalSection lock;   // guards the fields below
    int burstCount = 0;
    int64_t firstSent = 0;
    int64_t lastArrival = 0;
    std::vector<int64_t> pacedLatency;
    int wrongChannel = 0;
    int expectedChannel = 0;
};

Arrivals g_arrivals;

int __stdcall OnMedia(int channel, const void* payload, unsigned short length)
{
    int64_t now = Now();
    RelayBenchStamp stamp;
    if (!RelayBenchRead(payload, length, stamp))
        return 0;
    CCriticalSectionLock hold(g_arrivals.lock);
    if (channel != g_arrivals.expectedChannel) {
        ++g_arrivals.wrongChannel;
    } else if (stamp.phase == RelayBenchBurst) {
        if (g_arrivals.burstCount++ == 0 || stamp.sentAt < g_arrivals.firstSent)
            g_arrivals.firstSent = stamp.sentAt;
        g_arrivals.lastArrival = now;
    } else {
        g_arrivals.pacedLatency.push_back(now - stamp.sentAt);
    }
    return 0;
}

template <int Channel>
int __stdcall Received(const char*, const void* payload, unsigned short length)
{
    return OnMedia(Channel, payload, length);
}

using peer_test::Touch;

bool Exists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Waits until done() holds; false after timeoutMs.
template <typename Condition>
bool WaitUntil(Condition done, DWORD timeoutMs)
{
    DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start > timeoutMs)
            return false;
        Sleep(1);
    }
    return true;
}

int WrongChannelCount()
{
    CCriticalSectionLock hold(g_arrivals.lock);
    return g_arrivals.wrongChannel;
}

int BurstCount()
{
    CCriticalSectionLock hold(g_arrivals.lock);
    return g_arrivals.burstCount;
}

size_t PacedCount()
{
    CCriticalSectionLock hold(g_arrivals.lock);
    return g_arrivals.pacedLatency.size();
}

// Runs the relay half of the benchmark; false when the participants could
// not meet. figures gets one entry per packet kind.
bool RunRelay(int burst, int paced, std::vector<Figures>& figures)
{
    RelayServerSettings settings;
    settings.relayPort = -1;
    settings.udp = false;
    CRelayServer server;
    if (!server.Start(settings)) {
        fprintf(stderr, "relay server did not start\n");
        return false;
    }

    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    std::wstring folder = std::wstring(temp) + L"relaybench" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(folder.c_str(), nullptr);

    RuvoRUDProxy_SetCallback(1, reinterpret_cast<void*>(&Received<1>));
    RuvoRUDProxy_SetCallback(2, reinterpret_cast<void*>(&Received<2>));
    RuvoRUDProxy_SetCallback(4, reinterpret_cast<void*>(&Received<4>));
    RuvoRUDProxy_SetSelfInfo(L"bench-rx");
    RuvoRUDProxy_SetExchangeType(1);
    RuvoRUDProxy_Init(server.GetPort(), 0);
    wchar_t natAddress[24] = L"";
    unsigned natPort = 0;
    bool ok = RuvoRUDProxy_GetNATInfo(L"127.0.0.1", natAddress, natPort) && RuvoRUDProxy_ConfJoin(Room);

    CProcess process;
    if (ok) {
        std::wstring command = L"\"" + testsupport::TestFolder() + L"\\RelayBenchPeer.exe\" " +
                               std::to_wstring(server.GetPort()) + L" bench-tx " + std::to_wstring(Room) + L" \"" +
                               folder + L"\" " + std::to_wstring(burst) + L" " + std::to_wstring(paced);
        ok = process.Create(nullptr, &command[0]);
        if (!ok)
            fprintf(stderr, "RelayBenchPeer.exe did not start (%lu)\n", GetLastError());
    } else {
        fprintf(stderr, "the receiving proxy did not log in and join\n");
    }
    if (ok) {
        ok = WaitUntil([&] { return Exists(folder + L"\\bench-tx.ready") || Exists(folder + L"\\bench-tx.failed"); },
                       30000) &&
             Exists(folder + L"\\bench-tx.ready");
        if (!ok)
            fprintf(stderr, "the sending proxy did not log in and join\n");
    }
    for (int k = 0; ok && k < RelayBenchKindCount; ++k) {
        {
            CCriticalSectionLock hold(g_arrivals.lock);
            g_arrivals.burstCount = 0;
            g_arrivals.firstSent = g_arrivals.lastArrival = 0;
            g_arrivals.pacedLatency.clear();
            g_arrivals.expectedChannel = RelayBenchKinds[k].channel;
        }

        Touch(folder + L"\\step" + std::to_wstring(2 * k));
        WaitUntil([&] { return BurstCount() >= burst; }, 60000);
        Touch(folder + L"\\step" + std::to_wstring(2 * k + 1));
        WaitUntil([&] { return PacedCount() >= size_t(paced); }, 60000);

        Figures result;
        {
            CCriticalSectionLock hold(g_arrivals.lock);
            result.received = g_arrivals.burstCount;
            if (g_arrivals.burstCount > 0 && g_arrivals.lastArrival > g_arrivals.firstSent)
                result.packetsPerSecond =
                    g_arrivals.burstCount * 1e6 / Microseconds(g_arrivals.lastArrival - g_arrivals.firstSent);
            result.p50 = Percentile(g_arrivals.pacedLatency, 0.50);
            result.p99 = Percentile(g_arrivals.pacedLatency, 0.99);
        }
        figures.push_back(result);
    }
    Touch(folder + L"\\stop");
    if (process.IsValid() && process.Wait(20000) != WAIT_OBJECT_0)
        process.Terminate(1);
    RuvoRUDProxy_ConfExit();
    RuvoRUDProxy_Logout();
    for (int slot = 0; slot < 8; ++slot)
        RuvoRUDProxy_SetCallback(slot, nullptr);
    RuvoRUDProxy_Release();
    server.Stop();
    for (const wchar_t* name : {L"bench-tx.ready", L"bench-tx.failed", L"stop"})
        DeleteFileW((folder + L"\\" + name).c_str());
    for (int k = 0; k < 2 * RelayBenchKindCount; ++k)
        DeleteFileW((folder + L"\\step" + std::to_wstring(k)).c_str());
    RemoveDirectoryW(folder.c_str());
    if (int wrongChannel = WrongChannelCount())
        fprintf(stderr, "%d packets reached the wrong callback\n", wrongChannel);
    return ok;
}

bool SendAll(SOCKET s, const char* data, int length)
{
    while (length > 0) {
        int sent = send(s, data, length, 0);
        if (sent <= 0)
            return false;
        data += sent;
        length -= sent;
    }
    return true;
}

bool ReceiveAll(SOCKET s, char* data, int length)
{
    while (length > 0) {
        int got = recv(s, data, length, 0);
        if (got <= 0)
            return false;
        data += got;
        length -= got;
    }
    return true;
}

void NoDelay(SOCKET s)
{
    BOOL on = TRUE;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof(on));
}

// A plain TCP echo of fixed-size messages over loopback: the echo thread
// notes each paced message's one-way latency, the client its round trip.
Figures RunEcho(const RelayBenchKind& kind, int burst, int paced)
{
    Figures result;
    SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int addressLength = sizeof(address);
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(listener, 1) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &addressLength) != 0) {
        closesocket(listener);
        return result;
    }
    std::vector<int64_t> oneWay;
    std::thread echo([&] {
        SOCKET s = accept(listener, nullptr, nullptr);
        if (s == INVALID_SOCKET)
            return;
        NoDelay(s);
        std::vector<char> message(size_t(kind.size));
        while (ReceiveAll(s, message.data(), kind.size)) {
            int64_t now = Now();
            RelayBenchStamp stamp;
            if (RelayBenchRead(message.data(), message.size(), stamp) && stamp.phase == RelayBenchPaced)
                oneWay.push_back(now - stamp.sentAt);
            if (!SendAll(s, message.data(), kind.size))
                break;
        }
        closesocket(s);
    });
    SOCKET client = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (connect(client, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
        NoDelay(client);
        // The burst: a writer thread, so that the echo never waits for a
        // client that is itself blocked writing.
        int64_t firstSent = Now();
        std::thread writer([&] {
            std::vector<char> message(size_t(kind.size));
            for (int i = 0; i < burst; ++i) {
                RelayBenchFill(message.data(), kind.size, RelayBenchBurst, uint32_t(i), Now());
                if (!SendAll(client, message.data(), kind.size))
                    break;
            }
        });
        std::vector<char> message(size_t(kind.size));
        int echoed = 0;
        int64_t lastArrival = firstSent;
        while (echoed < burst && ReceiveAll(client, message.data(), kind.size)) {
            lastArrival = Now();
            ++echoed;
        }
        writer.join();
        result.received = echoed;
        if (lastArrival > firstSent)
            result.packetsPerSecond = echoed * 1e6 / Microseconds(lastArrival - firstSent);
        std::vector<int64_t> roundTrip;
        for (int i = 0; i < paced; ++i) {
            int64_t sentAt = Now();
            RelayBenchFill(message.data(), kind.size, RelayBenchPaced, uint32_t(i), sentAt);
            if (!SendAll(client, message.data(), kind.size) || !ReceiveAll(client, message.data(), kind.size))
                break;
            roundTrip.push_back(Now() - sentAt);
            Sleep(RelayBenchPaceMs);
        }
        result.roundP50 = Percentile(roundTrip, 0.50);
        result.roundP99 = Percentile(roundTrip, 0.99);
    }
    shutdown(client, SD_BOTH);
    closesocket(client);
    echo.join();
    closesocket(listener);
    result.p50 = Percentile(oneWay, 0.50);
    result.p99 = Percentile(oneWay, 0.99);
    return result;
}

}  // namespace

int main(int argc, char** argv)
{
    int burst = argc > 1 ? atoi(argv[1]) : 2000;
    int paced = argc > 2 ? atoi(argv[2]) : 300;
    if (burst <= 0 || paced <= 0) {
        fprintf(stderr, "usage: RelayProxy_bench.exe [burst count] [paced count]\n");
        return 2;
    }
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);

    std::vector<Figures> relay;
    bool relayOk = RunRelay(burst, paced, relay);
    std::vector<Figures> echo;
    for (int k = 0; k < RelayBenchKindCount; ++k)
        echo.push_back(RunEcho(RelayBenchKinds[k], burst, paced));

    printf("burst of %d packets for packets/s; %d paced packets (%u ms apart) for latency, microseconds\n", burst,
           paced, RelayBenchPaceMs);
    printf("%-6s %6s | %-34s | %-52s\n", "packet", "bytes", "relay: 2 proxies via relay server",
           "plain TCP echo over loopback");
    printf("%-6s %6s | %10s %11s %11s | %10s %9s %9s %10s %10s\n", "", "", "packets/s", "one-way p50",
           "one-way p99", "packets/s", "1-way p50", "1-way p99", "round p50", "round p99");
    for (int k = 0; k < RelayBenchKindCount; ++k) {
        const RelayBenchKind& kind = RelayBenchKinds[k];
        Figures r = k < int(relay.size()) ? relay[k] : Figures();
        const Figures& e = echo[k];
        printf("%-6s %6d | %10.0f %11.0f %11.0f | %10.0f %9.0f %9.0f %10.0f %10.0f\n", kind.name, kind.size,
               r.packetsPerSecond, r.p50, r.p99, e.packetsPerSecond, e.p50, e.p99, e.roundP50, e.roundP99);
        if (r.received < burst)
            printf("  relay %s: %d of %d burst packets arrived\n", kind.name, r.received, burst);
        if (e.received < burst)
            printf("  echo %s: %d of %d burst packets came back\n", kind.name, e.received, burst);
    }
    WSACleanup();
    return relayOk ? 0 : 1;
}
