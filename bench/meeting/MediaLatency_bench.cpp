// One-way latency of the meeting media between two participants, each in a
// process of its own on loopback, p50 and p99:
// - video: from the camera's time stamp of a frame at Alice (the moment the
//   test camera made it: its transcript's frame base plus the frame number
//   times the frame time, on the performance counter) to Bob's remote frame
//   callback with that frame decoded (VideoPeer.exe: the test camera through
//   the camera library, the 'X264' codec); the frame number is the counter
//   in the picture;
// - voice: from the moment Alice's voice engine takes a tone's first frame
//   from its source to the moment Bob's engine plays that frame into its sink
//   (VoicePeer.exe: RuvoAudio.dll and the voice engine, whose microphone is a
//   WAV file of tone bursts and whose speaker is a WAV file; the engine
//   writes each frame's time, OUTSIDE_GIPS_TIMES).
// One performance counter serves every process of the machine.
//
// Each medium goes two ways between the same two processes' libraries, the
// same number of runs, taking turns (which one goes first alternates):
// - the relay server stand-in, as in a meeting;
// - the fair reference: a bare forwarder that answers the proxies' NAT
//   request and join and copies every media packet to the other participant
//   as it comes (one thread per connection, no rooms, no queues, no
//   transcript).
// Start-up is left out the same way on both sides: a run measures for its
// seconds from the first arrival at Bob, and only what Alice's side took
// after that moment counts.
//
// Voice varies from run to run by more than either path adds: Bob's engine
// plays on a 20 ms tick of its own, whose phase against Alice's differs in
// each run, and it keeps the playout depth that a late packet early in the
// run gave it. So each path gets six runs by default; the runs' own medians
// are printed as they come. The latency the relay adds to each medium is the
// mean of the differences between the two paths' run medians, round by
// round, with its 95% confidence interval (Student's t); while the voice
// interval holds the goal and is wider than it, further voice rounds follow,
// up to the most asked for (three times the runs by default). The figures
// are printed beside their goal.
//
// A run that does not start, a path with no arrival in a run, and a tone
// burst (or a frame of one), or three camera frames in a row, that Alice
// sent in the measured time and Bob never got end the run with status 1. The peers of each run work in a folder that
// the run made afresh and removes at its end (testsupport::ScratchFolder), so
// that no run reads another's files.
//
//   MediaLatency_bench.exe [seconds per run] [runs per path] [width] [height] [most voice runs per path]
//
// Run in a throwaway prefix (scripts/winenv.sh): it registers the virtual
// camera and installs the codec there.
#include <winsock2.h>
#include <windows.h>

#include <stdio.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchStats.h"
#include "bench/BenchVerdict.h"
#include "classlib/Socket.h"
#include "classlib/Sync.h"
#include "media/proxy/RelayPacket.h"
#include "outside/gipsvoice/ToneAnalysis.h"
#include "outside/relayserver/RelayServer.h"
#include "outside/x264codec/X264TestSupport.h"
#include "testsupport/PeerTestSupport.h"
#include "testsupport/Regsvr32.h"
#include "testsupport/TestFolders.h"

namespace {

using peer_test::Lines;
using peer_test::Touch;

const unsigned kRoom = 9;
const DWORD kFirstArrivalWaitMs = 60000;
// The one-way latency the relay server may add to a medium beside the bare
// forwarder.
const double kAddedGoalMs = 5.0;

long long g_frequency = 1;

double Milliseconds(long long ticks)
{
    return 1000.0 * double(ticks) / double(g_frequency);
}

// The meeting's forwarding reduced to what the proxies need: NAT answer,
// join and exit answers, and every direct media packet copied to the other
// connections that joined, from the reading thread, as it comes.
class CBareForwarder
{
public:
    bool Start()
    {
        m_listener.Attach(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int length = sizeof(address);
        if (m_listener == INVALID_SOCKET ||
            bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            listen(m_listener, 4) != 0 ||
            getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return false;
        m_port = ntohs(address.sin_port);
        m_acceptor = std::thread([this] { Accept(); });
        return true;
    }

    unsigned short GetPort() const { return m_port; }

    void Stop()
    {
        m_listener.Close();
        if (m_acceptor.joinable())
            m_acceptor.join();
        {
            CCriticalSectionLock hold(m_lock);
            for (auto& connection : m_connections)
                shutdown(connection->socket, SD_BOTH);
        }
        for (std::thread& reader : m_readers)
            reader.join();
        m_readers.clear();
        m_connections.clear();
    }

private:
    struct Connection
    {
        CSocket socket;
        sockaddr_in peer = {};
        bool joined = false;   // under m_lock
    };

    void Accept()
    {
        for (;;) {
            auto connection = std::make_unique<Connection>();
            int length = sizeof(connection->peer);
            connection->socket.Attach(accept(m_listener, reinterpret_cast<sockaddr*>(&connection->peer), &length));
            if (connection->socket == INVALID_SOCKET)
                return;
            BOOL on = TRUE;
            setsockopt(connection->socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof(on));
            Connection* served = connection.get();
            CCriticalSectionLock hold(m_lock);
            m_connections.push_back(std::move(connection));
            m_readers.emplace_back([this, served] { Serve(*served); });
        }
    }

    void Serve(Connection& from)
    {
        std::vector<char> block(RUD_MAX_PAYLOAD);
        CPacketVerifier framer;
        for (;;) {
            int got = recv(from.socket, block.data(), int(block.size()), 0);
            if (got <= 0 || !framer.Append(block.data(), size_t(got)))
                return;
            const unsigned char* packet;
            size_t length;
            while (framer.NextPacket(packet, length) == CPacketVerifier::Packet) {
                RelayPacketInfo info;
                if (ReadRelayPacket(packet, length, info))
                    Handle(from, info, packet, length);
            }
        }
    }

    void Handle(Connection& from, const RelayPacketInfo& info, const unsigned char* packet, size_t length)
    {
        std::vector<unsigned char> payload, answer;
        CCriticalSectionLock hold(m_lock);
        if (RudIsDirectMediaType(info.type)) {
            if (!from.joined)
                return;
            for (auto& to : m_connections)
                if (to.get() != &from && to->joined)
                    SendAll(to->socket, packet, length);
            return;
        }
        if (info.direction != RUD_DIRECTION_CLIENT)
            return;
        switch (info.type) {
        case dfUPROXY_CMD_NAT_INFO:
            BuildNatAnswerPayload(FormatDottedIPv4(ntohl(from.peer.sin_addr.s_addr)).c_str(),
                                  ntohs(from.peer.sin_port), payload);
            break;
        case dfUPROXY_CMD_CONF_JOIN:
        case dfUPROXY_CMD_CONF_EXIT:
            from.joined = info.type == dfUPROXY_CMD_CONF_JOIN;
            break;
        default:
            return;
        }
        BuildRelayPacket(info.type, RUD_DIRECTION_ANSWER, info.conferenceId, "", payload.data(), payload.size(),
                         answer);
        SendAll(from.socket, answer.data(), answer.size());
    }

    static void SendAll(SOCKET s, const unsigned char* data, size_t length)
    {
        while (length > 0) {
            int sent = send(s, reinterpret_cast<const char*>(data), int(length), 0);
            if (sent <= 0)
                return;
            data += sent;
            length -= size_t(sent);
        }
    }

    CSocket m_listener;
    unsigned short m_port = 0;
    std::thread m_acceptor;
    CCriticalSection m_lock;   // guards the connections' list, their joined flags and every send
    std::vector<std::unique_ptr<Connection>> m_connections;
    std::vector<std::thread> m_readers;
};

// Where the two participants meet for one run: the relay server stand-in or
// the bare forwarder, started afresh for each run.
class CMeetingPoint
{
public:
    explicit CMeetingPoint(bool relay) : m_relay(relay) {}

    bool Start()
    {
        if (!m_relay)
            return m_forwarder.Start();
        RelayServerSettings settings;
        settings.relayPort = -1;
        settings.udp = false;
        return m_server.Start(settings);
    }
    unsigned short GetPort() const { return m_relay ? m_server.GetPort() : m_forwarder.GetPort(); }
    void Stop()
    {
        if (m_relay)
            m_server.Stop();
        else
            m_forwarder.Stop();
    }

private:
    bool m_relay;
    CRelayServer m_server;
    CBareForwarder m_forwarder;
};

std::wstring TestsFolder()
{
    return testsupport::ProgramFolder() + L"\\tests";
}

// Both peers' "ready", then their ".go"; false when one did not come.
bool StartBoth(peer_test::PeerRun& run, const wchar_t* const ids[2])
{
    bool ready = true;
    for (int i = 0; ready && i < 2; ++i)
        ready = peer_test::WaitForLine(run.File(ids[i], L".out"), "ready", 30000);
    return ready;
}

// What one run of a medium measured: the delays at Bob, in milliseconds, and
// what Alice sent in the measured time that Bob never got.
struct RunFigures
{
    std::vector<double> delays;
    int expected = 0;      // frames or bursts Alice sent that Bob should have had
    int lost = 0;
    long long firstLost = -1;   // its frame number or burst count
};

// What Alice sent from the first one that reached Bob until a second before
// Bob's last arrival (what left after that may still be on its way) counts
// as expected; sent[i] is when item i left Alice, arrived[i] whether it came.
// Items missing in a row of fewer than shortestGap count as skipped, not lost.
void CountLost(const std::vector<long long>& sent, const std::vector<bool>& arrived, const std::vector<long long>& ids,
               long long lastArrival, size_t shortestGap, RunFigures& figures)
{
    size_t first = 0;
    while (first < sent.size() && !arrived[first])
        ++first;
    size_t end = first;
    while (end < sent.size() && sent[end] + g_frequency <= lastArrival)
        ++end;
    figures.expected += int(end - first);
    for (size_t i = first; i < end;) {
        size_t gap = i;
        while (gap < end && !arrived[gap])
            ++gap;
        if (gap - i >= shortestGap) {
            if (figures.lost == 0)
                figures.firstLost = ids[i];
            figures.lost += int(gap - i);
        }
        i = gap == i ? i + 1 : gap;
    }
}

// One video run: the delays of Alice's frames at Bob.
bool RunVideo(unsigned short port, int seconds, int width, int height, RunFigures& figures)
{
    std::vector<double>& delays = figures.delays;
    const wchar_t* ids[2] = {L"alice", L"bob"};
    peer_test::PeerRun run;
    run.Open(L"videobench");
    bool launched = true;
    for (int i = 0; i < 2; ++i) {
        SetEnvironmentVariableW(L"OUTSIDE_VCAM_LOG", run.File(ids[i], L"-camera.log").c_str());
        launched = launched && run.Launch(L"\"" + TestsFolder() + L"\\VideoPeer.exe\" " + std::to_wstring(port) +
                                          L" " + ids[i] + L" " + std::to_wstring(kRoom) + L" \"" + run.Folder() +
                                          L"\" " + std::to_wstring(width) + L" " + std::to_wstring(height) + L" " +
                                          ids[1 - i]);
    }
    SetEnvironmentVariableW(L"OUTSIDE_VCAM_LOG", nullptr);
    bool ready = launched && StartBoth(run, ids);
    for (int i = 0; i < 2; ++i)
        Touch(run.File(ids[i], L".go"));
    std::string firstArrival;
    if (ready)
        firstArrival = peer_test::WaitForLineStarting(run.File(L"bob", L".out"), "frame alice ", kFirstArrivalWaitMs);
    ready = ready && !firstArrival.empty();
    if (ready)
        Sleep(DWORD(seconds) * 1000);
    for (int i = 0; i < 2; ++i)
        Touch(run.File(ids[i], L".stop"));
    run.Close(30000);
    if (!ready)
        return false;

    // The camera's time stamp of each of Alice's frames that reached her
    // library, from the frame bases of its transcript ("frame base <n>
    // <100 ns>": frame n and the frames after it are due one frame time
    // apart from then on).
    std::vector<std::pair<long long, long long>> bases;
    for (const std::string& line : Lines(run.File(L"alice", L"-camera.log"))) {
        long long n, at;
        if (sscanf(line.c_str(), "frame base %lld %lld", &n, &at) == 2)
            bases.emplace_back(n, at);
    }
    const double frameTime = 10000000.0 / 15;   // 100 ns units: the rate VideoPeer asks for
    std::map<int, long long> taken;
    long long startUp = 0;   // the first arrival at Bob
    sscanf(firstArrival.c_str(), "frame alice %*d %*d %*d %*d %lld", &startUp);
    for (const std::string& line : Lines(run.File(L"alice", L".out"))) {
        std::istringstream in(line);
        std::string word;
        int n;
        long long ticks;
        if (!(in >> word) || word != "cam" || !(in >> n >> ticks))
            continue;
        const std::pair<long long, long long>* base = nullptr;
        for (const auto& b : bases)
            if (b.first <= n)
                base = &b;
        if (base == nullptr) {
            fprintf(stderr, "frame %d of Alice's camera has no time stamp in its transcript\n", n);
            return false;
        }
        double stamp100ns = double(base->second) + double(n - base->first) * frameTime;
        taken[n] = static_cast<long long>(stamp100ns * double(g_frequency) / 1e7);
    }
    std::set<int> arrived;
    long long lastArrival = 0;
    int misread = 0;   // arrivals after the first whose number names no frame of Alice's, or one already come
    for (const std::string& line : Lines(run.File(L"bob", L".out"))) {
        std::istringstream in(line);
        std::string word, sender;
        int w, h, bits, n;
        long long ticks;
        if (!(in >> word) || word != "frame" || !(in >> sender >> w >> h >> bits >> n >> ticks) || sender != "alice")
            continue;
        lastArrival = std::max(lastArrival, ticks);
        auto it = taken.find(n);
        // A frame number misread after lossy coding names another frame: no delay of seconds or below zero.
        if (it == taken.end() || it->second <= startUp) {
            if (ticks > startUp)
                ++misread;
            continue;
        }
        double delay = Milliseconds(ticks - it->second);
        if (delay >= 0 && delay < 10000 && arrived.insert(n).second)
            delays.push_back(delay);
        else
            ++misread;
    }
    std::vector<long long> sent, numbers;
    std::vector<bool> came;
    for (const auto& frame : taken) {
        if (frame.second <= startUp)
            continue;
        sent.push_back(frame.second);
        numbers.push_back(frame.first);
        came.push_back(arrived.count(frame.first) != 0);
    }
    // Under load Alice's library may pass over a frame or two, and Bob's
    // drops a frame that comes while he is far behind; a lost packet costs
    // the frames up to the next key frame.
    CountLost(sent, came, numbers, lastArrival, 3, figures);
    // Each misread arrival stands for a frame that came under another number.
    figures.lost = std::max(0, figures.lost - misread);
    return true;
}

// Alice's microphone: bursts of four tones in turn, each 60 ms of tone and
// 140 ms of silence, every burst starting on a 20 ms frame's first sample.
// A burst is matched by its tone, so a delay up to the 800 ms of the four
// is told apart.
const double kTones[] = {500, 900, 1300, 1700};
const int kToneCount = 4;
const size_t kBurstSamples = 1600;
const size_t kToneSamples = 480;
const size_t kFrameSamples = 160;

std::vector<int16_t> Bursts()
{
    std::vector<int16_t> samples(kBurstSamples * kToneCount, 0);
    for (int k = 0; k < kToneCount; ++k) {
        std::vector<int16_t> tone = MakeTone(kTones[k], 8000, kToneSamples);
        std::copy(tone.begin(), tone.end(), samples.begin() + k * kBurstSamples);
    }
    return samples;
}

// One voice run: the delays of Alice's tone onsets at Bob's sink.
bool RunVoice(unsigned short port, int seconds, RunFigures& figures)
{
    std::vector<double>& delays = figures.delays;
    const wchar_t* ids[2] = {L"alice", L"bob"};
    peer_test::PeerRun run;
    run.Open(L"voicebench");
    if (!WriteWavFile(run.File(L"alice", L"-mic.wav").c_str(), Bursts()) ||
        !WriteWavFile(run.File(L"bob", L"-mic.wav").c_str(), std::vector<int16_t>(kBurstSamples, 0))) {
        run.Close(0);
        return false;
    }
    bool launched = true;
    for (int i = 0; i < 2; ++i) {
        SetEnvironmentVariableW(L"OUTSIDE_GIPS_INPUT_WAV", run.File(ids[i], L"-mic.wav").c_str());
        SetEnvironmentVariableW(L"OUTSIDE_GIPS_OUTPUT_WAV", run.File(ids[i], L"-played.wav").c_str());
        SetEnvironmentVariableW(L"OUTSIDE_GIPS_TIMES", run.File(ids[i], L"-times.txt").c_str());
        launched = launched && run.Launch(L"\"" + TestsFolder() + L"\\VoicePeer.exe\" " + std::to_wstring(port) +
                                          L" " + ids[i] + L" " + std::to_wstring(kRoom) + L" \"" + run.Folder() +
                                          L"\"");
    }
    for (const wchar_t* knob : {L"OUTSIDE_GIPS_INPUT_WAV", L"OUTSIDE_GIPS_OUTPUT_WAV", L"OUTSIDE_GIPS_TIMES"})
        SetEnvironmentVariableW(knob, nullptr);
    bool ready = launched && StartBoth(run, ids);
    for (int i = 0; i < 2; ++i) {
        std::ofstream(run.File(ids[i], L".cmd").c_str(), std::ios::app)
            << "add " << (i == 0 ? "bob" : "alice") << "\nstart\n";
    }
    for (int i = 0; ready && i < 2; ++i)
        ready = !peer_test::WaitForLineStarting(run.File(ids[i], L".out"), "start -> ", 30000).empty();
    if (ready)
        ready = !peer_test::WaitForLineStarting(run.File(L"bob", L"-times.txt"), "out ", kFirstArrivalWaitMs).empty();
    if (ready)
        Sleep(DWORD(seconds) * 1000);
    for (int i = 0; i < 2; ++i)
        std::ofstream(run.File(ids[i], L".cmd").c_str(), std::ios::app) << "quit\n";
    run.Close(30000);
    if (!ready)
        return false;

    // When Alice's engine took each burst's first frame, by tone, in order.
    std::vector<std::pair<long long, int>> onsets;
    for (const std::string& line : Lines(run.File(L"alice", L"-times.txt"))) {
        std::istringstream in(line);
        std::string word;
        size_t position;
        long long ticks;
        if (!(in >> word) || word != "in" || !(in >> position >> ticks))
            continue;
        if (position % kBurstSamples == 0)
            onsets.emplace_back(ticks, int(position / kBurstSamples));
    }
    // When Bob's engine played each frame.
    std::vector<long long> played;
    for (const std::string& line : Lines(run.File(L"bob", L"-times.txt"))) {
        std::istringstream in(line);
        std::string word;
        size_t n;
        long long ticks;
        if (in >> word && word == "out" && in >> n >> ticks && n == played.size())
            played.push_back(ticks);
    }
    std::vector<int16_t> samples;
    WavInfo info;
    ReadWavFile(run.File(L"bob", L"-played.wav").c_str(), samples, info);

    // A played frame with a tone after one without is a burst's first frame;
    // its tone names the burst, matched with Alice's latest onset of that tone.
    std::vector<bool> came(onsets.size(), false);
    std::vector<int> loudFrames(onsets.size(), 0);
    ptrdiff_t current = -1;   // the burst playing
    bool loudBefore = false;
    for (size_t n = 0; n < played.size() && (n + 1) * kFrameSamples <= samples.size(); ++n) {
        const int16_t* frame = samples.data() + n * kFrameSamples;
        int tone = 0;
        double loudest = 0;
        for (int k = 0; k < kToneCount; ++k) {
            double amplitude = ToneAmplitude(frame, kFrameSamples, kTones[k], 8000);
            if (amplitude > loudest) {
                loudest = amplitude;
                tone = k;
            }
        }
        bool loud = loudest > 2000;
        if (loud && !loudBefore) {
            const std::pair<long long, int>* match = nullptr;
            for (const auto& onset : onsets)
                if (onset.second == tone && onset.first <= played[n])
                    match = &onset;
            current = -1;
            if (match && match->first > played.front()) {
                delays.push_back(Milliseconds(played[n] - match->first));
                current = match - onsets.data();
                came[size_t(current)] = true;
            }
        }
        if (loud && current >= 0)
            ++loudFrames[size_t(current)];
        loudBefore = loud;
    }
    // A burst that played fewer frames of its tone than it has lost one.
    for (size_t i = 0; i < came.size(); ++i)
        if (came[i] && loudFrames[i] < int(kToneSamples / kFrameSamples))
            came[i] = false;
    const size_t heard = std::min(played.size(), samples.size() / kFrameSamples);
    if (heard > 0) {
        std::vector<long long> sent, bursts;
        for (size_t i = 0; i < onsets.size(); ++i) {
            sent.push_back(onsets[i].first);
            bursts.push_back(static_cast<long long>(i));
        }
        CountLost(sent, came, bursts, played[heard - 1], 1, figures);
    }
    return true;
}

double Percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(fraction * double(values.size())))];
}

struct Side
{
    std::vector<double> video, voice;   // every delay of the side's runs
};

void PrintRow(const char* what, const std::vector<double>& relay, const std::vector<double>& bare)
{
    double relay50 = Percentile(relay, 0.50), relay99 = Percentile(relay, 0.99);
    double bare50 = Percentile(bare, 0.50), bare99 = Percentile(bare, 0.99);
    printf("%-22s | %6d %8.1f %8.1f | %6d %8.1f %8.1f | %6.2fx %6.2fx\n", what, int(relay.size()), relay50, relay99,
           int(bare.size()), bare50, bare99, bare50 > 0 ? relay50 / bare50 : 0, bare99 > 0 ? relay99 / bare99 : 0);
}

const char* const kMedia[2] = {"video", "voice"};
const char* const kPaths[2] = {"relay", "reference"};

// The latency the relay adds to a medium: the rounds' differences of the
// two paths' run medians, their mean and its interval, beside the goal.
MeanInterval ReportAdded(int medium, const std::vector<double>& differences, CBenchVerdict& verdict)
{
    const MeanInterval added = Mean95(differences);
    char what[160];
    if (added.valid)
        snprintf(what, sizeof what, "%s latency the relay adds (mean of %d rounds' median differences; 95%% interval "
                 "%+.1f to %+.1f ms)", kMedia[medium], added.count, added.low, added.high);
    else
        snprintf(what, sizeof what, "%s latency the relay adds (%d round: no interval)", kMedia[medium], added.count);
    verdict.AtMost(what, added.mean, kAddedGoalMs, " ms");
    if (added.valid && added.low <= kAddedGoalMs && added.high > kAddedGoalMs)
        printf("  (the interval holds the goal: these runs cannot tell whether the %s goal is met)\n", kMedia[medium]);
    return added;
}

}  // namespace

int main(int argc, char** argv)
{
    int seconds = argc > 1 ? atoi(argv[1]) : 10;
    int runs = argc > 2 ? atoi(argv[2]) : 6;
    int width = argc > 3 ? atoi(argv[3]) : 640;
    int height = argc > 4 ? atoi(argv[4]) : 480;
    int most = argc > 5 ? atoi(argv[5]) : 3 * runs;
    if (seconds <= 0 || runs <= 0 || width < 32 || height < 32 || most < runs) {
        fprintf(stderr, "usage: MediaLatency_bench.exe [seconds per run] [runs per path] [width] [height] "
                        "[most voice runs per path]\n");
        return 2;
    }
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    g_frequency = frequency.QuadPart;
    std::wstring tests = TestsFolder();
    if (!InstallX264CodecForTests((tests + L"\\X264Codec.dll").c_str()) ||
        testsupport::RunRegsvr32(tests + L"\\vcam.ax", false) != 0) {
        printf("cannot install the codec or the virtual camera (are the tests built?)\n");
        return 1;
    }
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);

    CBenchVerdict verdict;
    Side sides[2];   // 0: relay server, 1: bare forwarder
    // Each round's run median, by medium and path; -1 when the run measured nothing.
    std::vector<double> medians[2][2];
    // One round: each path once (which one first alternates), each medium or voice alone.
    auto round = [&](int r, bool video) {
        for (int turn = 0; turn < 2; ++turn) {
            int s = (turn + r) % 2;
            for (int medium = video ? 0 : 1; medium < 2; ++medium) {
                CMeetingPoint point(s == 0);
                RunFigures figures;
                bool ok = point.Start();
                if (ok && medium == 0)
                    ok = RunVideo(point.GetPort(), seconds, width, height, figures);
                else if (ok)
                    ok = RunVoice(point.GetPort(), seconds, figures);
                point.Stop();
                const std::vector<double>& delays = figures.delays;
                std::vector<double>& pooled = medium == 0 ? sides[s].video : sides[s].voice;
                pooled.insert(pooled.end(), delays.begin(), delays.end());
                medians[medium][s].push_back(delays.empty() ? -1 : Median(delays));
                fprintf(stderr, "run %d %s %s: %d arrivals, p50 %.1f ms, p99 %.1f ms, %d of %d lost\n", r + 1,
                        kPaths[s], kMedia[medium], int(delays.size()), Percentile(delays, 0.50),
                        Percentile(delays, 0.99), figures.lost, figures.expected);
                if (!ok)
                    verdict.Wrong("run %d %s %s: the participants did not start or met no arrival", r + 1, kPaths[s],
                                  kMedia[medium]);
                else if (delays.empty())
                    verdict.Wrong("run %d %s %s: no arrival was measured", r + 1, kPaths[s], kMedia[medium]);
                if (figures.lost > 0)
                    verdict.Wrong("run %d %s %s: %d of the %d %s Alice sent in the measured time never reached Bob "
                                  "(the first: %s %lld)", r + 1, kPaths[s], kMedia[medium], figures.lost,
                                  figures.expected, medium == 0 ? "frames" : "tone bursts",
                                  medium == 0 ? "frame" : "burst", figures.firstLost);
            }
        }
    };
    // The differences of the rounds in which both paths measured the medium.
    auto differences = [&](int medium) {
        std::vector<double> result;
        for (size_t r = 0; r < medians[medium][0].size() && r < medians[medium][1].size(); ++r)
            if (medians[medium][0][r] >= 0 && medians[medium][1][r] >= 0)
                result.push_back(medians[medium][0][r] - medians[medium][1][r]);
        return result;
    };
    int rounds = 0;
    for (; rounds < runs; ++rounds)
        round(rounds, true);
    // Voice rounds until its interval is narrower than the goal or lies on
    // one side of it.
    for (; rounds < most && !verdict.IsWrong(); ++rounds) {
        const MeanInterval voice = Mean95(differences(1));
        if (voice.valid && (voice.high - voice.low < kAddedGoalMs || voice.low > kAddedGoalMs ||
                            voice.high <= kAddedGoalMs))
            break;
        round(rounds, false);
    }
    WSACleanup();
    testsupport::RunRegsvr32(tests + L"\\vcam.ax", true);

    printf("Meeting media one-way latency, two participant processes on loopback, milliseconds;\n"
           "%d runs per path and medium (the paths taking turns), voice %d runs per path, each %d s from the first\n"
           "arrival at Bob on, counting what Alice's side took after that arrival;\n"
           "video %dx%d at 15 fps through the 'X264' codec, voice G.711 in 20 ms frames\n",
           runs, rounds, seconds, width, height);
    printf("%-22s | %-24s | %-24s | %-15s\n", "", "relay server stand-in", "reference: bare forwarder",
           "ratio relay/ref");
    printf("%-22s | %6s %8s %8s | %6s %8s %8s | %7s %7s\n", "", "count", "p50", "p99", "count", "p50", "p99", "p50",
           "p99");
    PrintRow("video camera->callback", sides[0].video, sides[1].video);
    PrintRow("voice source->sink", sides[0].voice, sides[1].voice);
    for (int medium = 0; medium < 2; ++medium)
        ReportAdded(medium, differences(medium), verdict);
    return verdict.Status();
}
