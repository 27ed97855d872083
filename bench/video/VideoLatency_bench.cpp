// Camera-to-remote-callback latency of RuvoVideo between two processes on
// loopback: two participants (VideoPeer.exe, the test host of the video
// library) in one conference through the relay server in this process, each
// with the virtual camera and the 'X264' codec. For every frame of Alice's
// camera that reaches Bob's remote frame callback decoded, the time between
// the two callbacks (one performance counter for the machine).
//
//   VideoLatency_bench.exe [seconds] [width] [height]
//
// Run in a throwaway prefix (scripts/winenv.sh): it registers the virtual
// camera and installs the codec there.
#include <winsock2.h>
#include <windows.h>

#include <stdio.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "outside/relayserver/RelayServer.h"
#include "outside/x264codec/X264TestSupport.h"
#include "testsupport/PeerTestSupport.h"
#include "testsupport/Regsvr32.h"
#include "testsupport/TestFolders.h"

namespace {

using peer_test::Lines;
using peer_test::Touch;

bool WaitForLine(const std::wstring& path, const std::string& wanted)
{
    return peer_test::WaitForLine(path, wanted, 30000);
}

std::wstring PeerCommand(const std::wstring& tests, unsigned port, const std::wstring& folder, const wchar_t* id,
                         int width, int height, const wchar_t* remote)
{
    return L"\"" + tests + L"\\VideoPeer.exe\" " + std::to_wstring(port) + L" " + id + L" 9 \"" + folder + L"\" " +
           std::to_wstring(width) + L" " + std::to_wstring(height) + L" " + remote;
}

}  // namespace

int main(int argc, char** argv)
{
    int seconds = argc > 1 ? atoi(argv[1]) : 10;
    int width = argc > 2 ? atoi(argv[2]) : 640;
    int height = argc > 3 ? atoi(argv[3]) : 480;
    std::wstring tests = testsupport::ProgramFolder() + L"\\tests";
    if (!InstallX264CodecForTests((tests + L"\\X264Codec.dll").c_str()) ||
        testsupport::RunRegsvr32(tests + L"\\vcam.ax", false) != 0) {
        printf("cannot install the codec or the virtual camera (are the tests built?)\n");
        return 1;
    }
    peer_test::PeerRun run;
    run.Open(L"videobench");
    CRelayServer server;
    RelayServerSettings settings;
    settings.relayPort = -1;
    settings.udp = false;
    if (!server.Start(settings)) {
        printf("relay server did not start\n");
        run.Close(0);
        return 1;
    }
    const std::wstring& folder = run.Folder();
    const wchar_t* ids[2] = {L"alice", L"bob"};
    bool ready = run.Launch(PeerCommand(tests, server.GetPort(), folder, ids[0], width, height, ids[1])) &&
                 run.Launch(PeerCommand(tests, server.GetPort(), folder, ids[1], width, height, ids[0]));
    for (int i = 0; ready && i < 2; ++i)
        ready = WaitForLine(run.File(ids[i], L".out"), "ready");
    for (int i = 0; i < 2; ++i)
        Touch(run.File(ids[i], L".go"));
    if (ready)
        Sleep(seconds * 1000);
    for (int i = 0; i < 2; ++i)
        Touch(run.File(ids[i], L".stop"));
    run.Close(30000);
    server.Stop();
    testsupport::RunRegsvr32(tests + L"\\vcam.ax", true);
    if (!ready) {
        printf("peers did not start\n");
        return 1;
    }

    // Alice's camera times by frame number, then Bob's arrivals.
    long long frequency = 0;
    std::map<int, long long> taken;
    int cameraFrames = 0;
    for (const std::string& line : Lines(run.File(L"alice", L".out"))) {
        std::istringstream in(line);
        std::string word;
        in >> word;
        if (word == "frequency") {
            in >> frequency;
        } else if (word == "cam") {
            int n;
            long long ticks;
            in >> n >> ticks;
            taken.emplace(n, ticks);
            ++cameraFrames;
        }
    }
    std::vector<double> delays;
    for (const std::string& line : Lines(run.File(L"bob", L".out"))) {
        std::istringstream in(line);
        std::string word, sender;
        int w, h, bits, n;
        long long ticks;
        in >> word;
        if (word != "frame")
            continue;
        in >> sender >> w >> h >> bits >> n >> ticks;
        auto it = taken.find(n);
        if (sender == "alice" && it != taken.end() && frequency > 0)
            delays.push_back(1000.0 * (ticks - it->second) / frequency);
    }
    if (delays.empty()) {
        printf("no frame of Alice's arrived at Bob\n");
        return 1;
    }
    std::sort(delays.begin(), delays.end());
    printf("RuvoVideo camera to remote callback, %dx%d at 15 fps, %d s, two processes through the relay server\n",
           width, height, seconds);
    printf("  frames taken by Alice's camera  %d\n", cameraFrames);
    printf("  frames decoded at Bob           %d (%.1f per second)\n", static_cast<int>(delays.size()),
           delays.size() / double(seconds));
    printf("  latency ms: min %.1f  median %.1f  p95 %.1f  max %.1f\n", delays.front(), delays[delays.size() / 2],
           delays[delays.size() * 95 / 100], delays.back());
    return 0;
}
