// Two relay proxies through the relay server on loopback, beside a plain TCP
// forwarder over loopback in the same run (the fair reference: block reads,
// the relay framing at every hop, one send per read): packets per second and
// p50/p99 one-way latency for a 58-byte voice packet, a 3,198-byte video
// chunk and a 1,200-byte chat record, with the ratio and the latency the
// relay adds.
//
// This process runs the relay server and the receiving proxy; the sending
// proxy runs in RelayBenchPeer.exe (one proxy per process), and so does the
// reference path's sender. Packets per second come from a burst (first send
// to last arrival; 10,000 packets, so that each burst lasts long enough for
// the best of the rounds to mean something); latency from paced packets
// sent one at a time. Both paths are two TCP hops.
//
// The two paths take turns, kind by kind, for several rounds (the first
// path of a round alternates), so that both see the same machine when other
// work comes and goes. Each side's packets/s is its best round; its p50 and
// p99 come from the paced packets of all rounds together.
//
// Every delivered payload is checked byte by byte against what was sent, and
// every packet's sequence number must arrive once. A packet that does not
// arrive, arrives twice, comes with other bytes than it was sent with, or
// reaches the wrong callback, on either path, ends the run with status 1,
// naming the first such packet; each kind's packets/s ratio and the
// latency the relay adds are printed beside their goals. The sending peer's
// signal files live in a folder the run makes afresh and removes at its end.
//
//   RelayProxy_bench.exe [burst count] [paced count] [rounds]
#include <winsock2.h>
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchVerdict.h"
#include "bench/relay/RelayBenchStamp.h"
#include "classlib/Socket.h"
#include "classlib/Sync.h"
#include "media/proxy/RelayPacket.h"
#include "media/proxy/RuvoProxy.h"
#include "outside/relayserver/RelayServer.h"
#include "testsupport/PeerTestSupport.h"
#include "testsupport/TestFolders.h"

namespace {

// The relay's packets/s over the forwarder's, and the p50 one-way latency
// it adds, in microseconds: each kind alike.
const double kRateGoal = 0.6;
const double kAddedGoalUs = 1000;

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
    int wrong = 0;                       // packets delivered wrong: other bytes, twice, or never
    std::string firstWrong;              // the first of them
};

// What a path delivered of one kind's packets in a round: each packet once,
// with the bytes it was sent with.
class CDelivery
{
public:
    void Start(int size, int burst, int paced)
    {
        m_size = size;
        m_seen[RelayBenchBurst].assign(size_t(burst), 0);
        m_seen[RelayBenchPaced].assign(size_t(paced), 0);
        m_wrong = 0;
        m_first.clear();
    }

    // One delivered payload whose stamp has been read.
    void Check(const void* payload, size_t length, const RelayBenchStamp& stamp)
    {
        const size_t at = RelayBenchMismatch(payload, length, m_size);
        if (at == 0) {
            char what[96];
            snprintf(what, sizeof(what), "packet %u: its phase byte is 0x%02x", stamp.sequence, stamp.phase);
            Wrong(what);
            return;
        }
        const char* phase = stamp.phase == RelayBenchPaced ? "paced" : "burst";
        char what[160];
        std::vector<char>& seen = m_seen[stamp.phase];
        if (stamp.sequence >= seen.size() || seen[stamp.sequence]) {
            snprintf(what, sizeof(what), "%s packet %u: delivered twice or never sent", phase, stamp.sequence);
            Wrong(what);
            return;
        }
        seen[stamp.sequence] = 1;
        if (at == RelayBenchIntact)
            return;
        const unsigned char* bytes = static_cast<const unsigned char*>(payload);
        if (at < length && at < size_t(m_size))
            snprintf(what, sizeof(what), "%s packet %u: byte %zu of %d is 0x%02x, sent 0x%02x", phase, stamp.sequence,
                     at, m_size, bytes[at], 'x');
        else
            snprintf(what, sizeof(what), "%s packet %u: %zu bytes delivered, %d sent", phase, stamp.sequence, length,
                     m_size);
        Wrong(what);
    }

    // The round's end: the packets that never came count too.
    void Finish(Figures& figures)
    {
        for (int phase : {RelayBenchBurst, RelayBenchPaced}) {
            const std::vector<char>& seen = m_seen[phase];
            for (size_t i = 0; i < seen.size(); ++i) {
                if (seen[i])
                    continue;
                char what[96];
                snprintf(what, sizeof(what), "%s packet %zu: never delivered",
                         phase == RelayBenchPaced ? "paced" : "burst", i);
                Wrong(what);
            }
        }
        figures.wrong = m_wrong;
        figures.firstWrong = m_first;
    }

private:
    void Wrong(const char* what)
    {
        if (m_wrong++ == 0)
            m_first = what;
    }

    int m_size = 0;
    std::vector<char> m_seen[2];
    int m_wrong = 0;
    std::string m_first;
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
    CDelivery delivery;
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
        return 0;
    }
    g_arrivals.delivery.Check(payload, length, stamp);
    if (stamp.phase == RelayBenchBurst) {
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
using testsupport::FileExists;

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

// The relay path: the relay server and the receiving proxy in this process,
// the sending proxy in RelayBenchPeer.exe, which sends one kind per step.
class CRelayPath
{
public:
    // Starts the server and both participants; false when they could not meet.
    bool Open(int burst, int paced, int rounds)
    {
        m_burst = burst;
        m_paced = paced;
        m_steps = rounds * RelayBenchKindCount;
        RelayServerSettings settings;
        settings.relayPort = -1;
        settings.udp = false;
        if (!m_server.Start(settings)) {
            fprintf(stderr, "relay server did not start\n");
            return false;
        }

        m_scratch.reset(new testsupport::ScratchFolder(L"relaybench"));
        if (!m_scratch->Created()) {
            fprintf(stderr, "cannot make the run's folder\n");
            return false;
        }
        m_folder = m_scratch->Path();

        RuvoRUDProxy_SetCallback(1, reinterpret_cast<void*>(&Received<1>));
        RuvoRUDProxy_SetCallback(2, reinterpret_cast<void*>(&Received<2>));
        RuvoRUDProxy_SetCallback(4, reinterpret_cast<void*>(&Received<4>));
        RuvoRUDProxy_SetSelfInfo(L"bench-rx");
        RuvoRUDProxy_SetExchangeType(1);
        RuvoRUDProxy_Init(m_server.GetPort(), 0);
        m_proxy = true;
        wchar_t natAddress[24] = L"";
        unsigned natPort = 0;
        if (!RuvoRUDProxy_GetNATInfo(L"127.0.0.1", natAddress, natPort) || !RuvoRUDProxy_ConfJoin(RelayBenchRoom)) {
            fprintf(stderr, "the receiving proxy did not log in and join\n");
            return false;
        }
        std::wstring command = L"\"" + testsupport::TestFolder() + L"\\RelayBenchPeer.exe\" " +
                               std::to_wstring(m_server.GetPort()) + L" bench-tx " + std::to_wstring(RelayBenchRoom) + L" \"" +
                               m_folder + L"\" " + std::to_wstring(burst) + L" " + std::to_wstring(paced) + L" " +
                               std::to_wstring(m_steps);
        if (!m_process.Create(nullptr, &command[0])) {
            fprintf(stderr, "RelayBenchPeer.exe did not start (%lu)\n", GetLastError());
            return false;
        }
        const std::wstring readyFile = File(L"bench-tx.ready"), failedFile = File(L"bench-tx.failed");
        bool ready = WaitUntil([&] { return FileExists(readyFile) || FileExists(failedFile); }, 30000) &&
                     FileExists(readyFile);
        if (!ready)
            fprintf(stderr, "the sending proxy did not log in and join\n");
        return ready;
    }

    // The peer's next step: a burst and paced packets of kind k.
    Figures Measure(int k, std::vector<int64_t>& latency)
    {
        {
            CCriticalSectionLock hold(g_arrivals.lock);
            g_arrivals.burstCount = 0;
            g_arrivals.firstSent = g_arrivals.lastArrival = 0;
            g_arrivals.pacedLatency.clear();
            g_arrivals.expectedChannel = RelayBenchKinds[k].channel;
            g_arrivals.delivery.Start(RelayBenchKinds[k].size, m_burst, m_paced);
        }
        Touch(File(L"step" + std::to_wstring(2 * m_step)));
        WaitUntil([&] { return BurstCount() >= m_burst; }, 60000);
        Touch(File(L"step" + std::to_wstring(2 * m_step + 1)));
        WaitUntil([&] { return PacedCount() >= size_t(m_paced); }, 60000);
        ++m_step;

        Figures result;
        CCriticalSectionLock hold(g_arrivals.lock);
        result.received = g_arrivals.burstCount;
        if (g_arrivals.burstCount > 0 && g_arrivals.lastArrival > g_arrivals.firstSent)
            result.packetsPerSecond =
                g_arrivals.burstCount * 1e6 / Microseconds(g_arrivals.lastArrival - g_arrivals.firstSent);
        latency.insert(latency.end(), g_arrivals.pacedLatency.begin(), g_arrivals.pacedLatency.end());
        g_arrivals.delivery.Finish(result);
        return result;
    }

    void Close()
    {
        if (!m_folder.empty())
            Touch(File(L"stop"));
        if (m_process.IsValid() && m_process.Wait(20000) != WAIT_OBJECT_0)
            m_process.Terminate(1);
        if (m_proxy) {
            RuvoRUDProxy_ConfExit();
            RuvoRUDProxy_Logout();
            for (int slot = 0; slot < 8; ++slot)
                RuvoRUDProxy_SetCallback(slot, nullptr);
            RuvoRUDProxy_Release();
        }
        m_server.Stop();
        m_process.Close();
        m_scratch.reset();
    }

private:
    std::wstring File(const std::wstring& name) const { return m_folder + L"\\" + name; }

    CRelayServer m_server;
    CProcess m_process;
    std::unique_ptr<testsupport::ScratchFolder> m_scratch;
    std::wstring m_folder;
    bool m_proxy = false;
    int m_burst = 0, m_paced = 0, m_steps = 0, m_step = 0;
};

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

void NoDelay(SOCKET s)
{
    BOOL on = TRUE;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof(on));
}

// Waits for a connection on listener; INVALID_SOCKET after timeoutMs.
SOCKET AcceptWithin(SOCKET listener, long timeoutMs)
{
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(listener, &readable);
    timeval timeout = {timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    if (select(0, &readable, nullptr, nullptr, &timeout) != 1)
        return INVALID_SOCKET;
    return accept(listener, nullptr, nullptr);
}

// The fair reference of the relay path: a plain TCP forwarder between two
// sockets over loopback. The sender, RelayBenchPeer.exe in a process of its
// own as on the relay path, builds each relay packet and writes it; the
// forwarder reads blocks as large as the relay server's, cuts the whole
// packets out with the same framer and writes all of one read's packets to
// the receiver in one send; the receiver reads blocks and frames them too.
// Two TCP hops, as the relay path (proxy -> server -> proxy). Packets per
// second count from the first burst packet's stamp, as on the relay path.
Figures RunForwarder(int k, int burst, int paced, std::vector<int64_t>& pooledLatency)
{
    Figures result;
    CSocket listener(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int addressLength = sizeof(address);
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(listener, 2) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &addressLength) != 0)
        return result;
    CSocket receiver(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    CSocket fromSender, toReceiver;
    if (connect(receiver, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0)
        toReceiver.Attach(accept(listener, nullptr, nullptr));
    CProcess sender;
    std::wstring command = L"\"" + testsupport::TestFolder() + L"\\RelayBenchPeer.exe\" tcp " +
                           std::to_wstring(ntohs(address.sin_port)) + L" " + std::to_wstring(k) + L" " +
                           std::to_wstring(burst) + L" " + std::to_wstring(paced);
    if (toReceiver.IsValid() && sender.Create(nullptr, &command[0]))
        fromSender.Attach(AcceptWithin(listener, 30000));
    listener.Close();
    if (!fromSender.IsValid() || !toReceiver.IsValid()) {
        fprintf(stderr, "the reference path's sender did not connect\n");
        if (sender.IsValid() && sender.Wait(5000) != WAIT_OBJECT_0)
            sender.Terminate(1);
        return result;
    }
    for (SOCKET s : {receiver.m_socket, fromSender.m_socket, toReceiver.m_socket})
        NoDelay(s);

    std::thread forwarder([&] {
        std::vector<char> block(RUD_MAX_PAYLOAD);
        std::vector<char> out;
        CPacketVerifier framer;
        for (;;) {
            int got = recv(fromSender, block.data(), int(block.size()), 0);
            if (got <= 0 || !framer.Append(block.data(), size_t(got)))
                break;
            out.clear();
            const unsigned char* packet;
            size_t length;
            while (framer.NextPacket(packet, length) == CPacketVerifier::Packet)
                out.insert(out.end(), packet, packet + length);
            if (!out.empty() && !SendAll(toReceiver, out.data(), int(out.size())))
                break;
        }
        shutdown(toReceiver, SD_SEND);
    });

    std::vector<char> block(RUD_MAX_PAYLOAD);
    CPacketVerifier framer;
    std::vector<int64_t> latency;
    CDelivery delivery;
    delivery.Start(RelayBenchKinds[k].size, burst, paced);
    int64_t firstSent = 0, lastBurstArrival = 0;
    for (bool open = true; open;) {
        int got = recv(receiver, block.data(), int(block.size()), 0);
        if (got <= 0 || !framer.Append(block.data(), size_t(got)))
            break;
        int64_t now = Now();
        const unsigned char* packet;
        size_t length;
        while (framer.NextPacket(packet, length) == CPacketVerifier::Packet) {
            RelayPacketInfo info;
            RelayBenchStamp stamp;
            if (!ReadRelayPacket(packet, length, info) || !RelayBenchRead(info.payload, info.payloadLength, stamp))
                continue;
            delivery.Check(info.payload, info.payloadLength, stamp);
            if (stamp.phase == RelayBenchBurst) {
                if (result.received == 0 || stamp.sentAt < firstSent)
                    firstSent = stamp.sentAt;
                lastBurstArrival = now;
                // The whole burst arrived: the sender's paced packets may start.
                if (++result.received == burst && send(fromSender, "b", 1, 0) != 1)
                    open = false;
            } else {
                latency.push_back(now - stamp.sentAt);
                if (int(latency.size()) == paced)
                    open = false;
            }
        }
    }
    if (sender.Wait(20000) != WAIT_OBJECT_0)
        sender.Terminate(1);
    shutdown(fromSender, SD_BOTH);
    forwarder.join();
    for (CSocket* s : {&receiver, &fromSender, &toReceiver})
        s->Close();
    if (result.received > 0 && lastBurstArrival > firstSent)
        result.packetsPerSecond = result.received * 1e6 / Microseconds(lastBurstArrival - firstSent);
    delivery.Finish(result);
    pooledLatency.insert(pooledLatency.end(), latency.begin(), latency.end());
    return result;
}

// One side's figures over all rounds: the best packets/s, the fewest burst
// packets that arrived, the percentiles of every paced packet, and the
// packets delivered wrong with the first of them.
struct Pooled
{
    Figures best;
    bool any = false;
    int rounds = 0;
    std::vector<int64_t> latency;
    int wrong = 0;
    std::string firstWrong;

    void Add(const Figures& round)
    {
        best.packetsPerSecond = std::max(best.packetsPerSecond, round.packetsPerSecond);
        best.received = any ? std::min(best.received, round.received) : round.received;
        any = true;
        ++rounds;
        if (round.wrong > 0 && wrong == 0)
            firstWrong = "round " + std::to_string(rounds) + ", " + round.firstWrong;
        wrong += round.wrong;
    }
    Figures Result() const
    {
        Figures result = best;
        result.p50 = Percentile(latency, 0.50);
        result.p99 = Percentile(latency, 0.99);
        return result;
    }
};

}  // namespace

int main(int argc, char** argv)
{
    int burst = argc > 1 ? atoi(argv[1]) : 10000;
    int paced = argc > 2 ? atoi(argv[2]) : 300;
    int rounds = argc > 3 ? atoi(argv[3]) : 3;
    if (burst <= 0 || paced <= 0 || rounds <= 0) {
        fprintf(stderr, "usage: RelayProxy_bench.exe [burst count] [paced count] [rounds]\n");
        return 2;
    }
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);

    std::vector<Pooled> relay(RelayBenchKindCount), reference(RelayBenchKindCount);
    CBenchVerdict verdict;
    CRelayPath path;
    bool relayOk = path.Open(burst, paced, rounds);
    if (!relayOk)
        verdict.Wrong("the relay path did not open: no relay figures");
    for (int r = 0; relayOk && r < rounds; ++r) {
        for (int k = 0; k < RelayBenchKindCount; ++k) {
            // Even rounds measure the relay first, odd rounds the reference.
            for (int turn = 0; turn < 2; ++turn) {
                if ((turn == 0) == (r % 2 == 0))
                    relay[k].Add(path.Measure(k, relay[k].latency));
                else
                    reference[k].Add(RunForwarder(k, burst, paced, reference[k].latency));
            }
        }
    }
    path.Close();
    if (int wrongChannel = WrongChannelCount())
        verdict.Wrong("%d packets reached the wrong callback on the relay path", wrongChannel);

    printf("burst of %d packets for packets/s; %d paced packets (%u ms apart) for one-way latency, microseconds;\n"
           "%d rounds, the relay and the reference taking turns kind by kind: best packets/s of the rounds,\n"
           "p50/p99 of the paced packets of all rounds\n",
           burst, paced, RelayBenchPaceMs, rounds);
    printf("%-6s %6s | %-28s | %-28s | %-7s %-15s\n", "packet", "bytes", "relay: proxy, server, proxy",
           "reference: TCP forwarder", "ratio", "added latency");
    printf("%-6s %6s | %10s %8s %8s | %10s %8s %8s | %7s %7s %7s\n", "", "", "packets/s", "p50", "p99", "packets/s",
           "p50", "p99", "", "p50", "p99");
    for (int k = 0; k < RelayBenchKindCount; ++k) {
        const RelayBenchKind& kind = RelayBenchKinds[k];
        Figures r = relay[k].Result();
        Figures f = reference[k].Result();
        double ratio = f.packetsPerSecond > 0 ? r.packetsPerSecond / f.packetsPerSecond : 0;
        printf("%-6s %6d | %10.0f %8.0f %8.0f | %10.0f %8.0f %8.0f | %6.2fx %7.0f %7.0f\n", kind.name, kind.size,
               r.packetsPerSecond, r.p50, r.p99, f.packetsPerSecond, f.p50, f.p99, ratio, r.p50 - f.p50,
               r.p99 - f.p99);
    }
    printf("ratio: relay packets/s / reference packets/s; added latency: relay one-way minus the reference's\n");
    for (int k = 0; relayOk && k < RelayBenchKindCount; ++k) {
        const RelayBenchKind& kind = RelayBenchKinds[k];
        const size_t pacedSent = size_t(paced) * size_t(rounds);
        const Pooled* sides[2] = {&relay[k], &reference[k]};
        for (int side = 0; side < 2; ++side) {
            const char* name = side == 0 ? "relay" : "reference";
            if (sides[side]->best.received < burst)
                verdict.Wrong("%s %s: %d of %d burst packets arrived in a round", name, kind.name,
                              sides[side]->best.received, burst);
            if (sides[side]->latency.size() < pacedSent)
                verdict.Wrong("%s %s: %zu of %zu paced packets arrived", name, kind.name, sides[side]->latency.size(),
                              pacedSent);
            if (sides[side]->wrong > 0)
                verdict.Wrong("%s %s: %d packets not delivered as sent; the first: %s", name, kind.name,
                              sides[side]->wrong, sides[side]->firstWrong.c_str());
        }
    }
    for (int k = 0; relayOk && k < RelayBenchKindCount; ++k) {
        const RelayBenchKind& kind = RelayBenchKinds[k];
        Figures r = relay[k].Result();
        Figures f = reference[k].Result();
        const std::string name = std::string(kind.name) + " ";
        verdict.AtLeast((name + "packets/s, relay / reference").c_str(),
                        f.packetsPerSecond > 0 ? r.packetsPerSecond / f.packetsPerSecond : 0, kRateGoal);
        verdict.AtMost((name + "p50 one-way latency the relay adds").c_str(), r.p50 - f.p50, kAddedGoalUs, " us", 0);
    }
    WSACleanup();
    return verdict.Status();
}
