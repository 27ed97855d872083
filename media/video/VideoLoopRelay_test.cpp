// Camera video between processes: three participants, each RuvoVideo.dll and
// RuvoProxy.dll in a process of its own (VideoPeer.exe), in one conference
// through the relay server on loopback, with the virtual camera. Alice's
// frames arrive decoded at Bob's remote frame callback at Alice's size within
// a bounded delay; Carol attaches no remote user and so sends nothing.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "outside/relayserver/RelayServer.h"
#include "outside/vcam/VcamTestSupport.h"
#include "outside/x264codec/X264TestSupport.h"
#include "testsupport/PeerTestSupport.h"
#include "testsupport/RelayTestSupport.h"
#include "testsupport/TestFolders.h"

namespace {

using peer_test::Lines;
using testsupport::TestFolder;



// One "frame " line of a peer's output file, with the fields in the order the line lists them.
struct Frame
{
    std::string sender;
    int width, height, bits, number;
    // Compared with the ticks of another peer's "cam " line, so the delay has meaning only if both
    // processes read the same machine-wide clock.
    long long ticks;
};

class VideoRelayTest : public ::testing::Test
{
protected:
    // A failed ASSERT here makes gtest skip the test body, while TearDown still runs. The server
    // has to be up before Start, which puts its port on each peer's command line.
    void SetUp() override
    {
        ASSERT_TRUE(InstallX264CodecForTests());
        ASSERT_EQ(0, RegisterTestCameras(L"rgb"));
        m_run.Open(L"videorelay");
        ASSERT_TRUE(relay_test::StartStreamServer(m_server, -1));
    }

    void TearDown() override
    {
        relay_test::StopStreamServer(m_server);
        m_run.Close(30000);
        UnregisterTestCameras();
    }

    // For Alice the command reads "...\VideoPeer.exe" port alice 7 "folder" 320 240 bob carol. The
    // remotes stand last and unquoted, so each name becomes an argument of its own, and an empty
    // string adds none. A failed launch ends only this helper; the test goes on to its wait for
    // "ready".
    void Start(const std::wstring& id, int width, int height, const std::wstring& remotes)
    {
        std::wstring command = L"\"" + TestFolder() + L"\\VideoPeer.exe\" " + std::to_wstring(m_server.GetPort()) +
                               L" " + id + L" 7 \"" + m_run.Folder() + L"\" " + std::to_wstring(width) + L" " +
                               std::to_wstring(height) + L" " + remotes;
        ASSERT_TRUE(m_run.Launch(command));
    }

    std::wstring File(const std::wstring& id, const wchar_t* suffix) { return m_run.File(id, suffix); }
    std::vector<std::string> Output(const std::wstring& id) { return Lines(File(id, L".out")); }
    void Touch(const std::wstring& id, const wchar_t* suffix) { peer_test::Touch(File(id, suffix)); }

    bool WaitFor(const std::wstring& id, const std::string& line)
    {
        return peer_test::WaitForLine(File(id, L".out"), line);
    }

    // Each call reads the whole output file again, so the result is a snapshot that grows while
    // the peer runs.
    std::vector<Frame> Frames(const std::wstring& id)
    {
        std::vector<Frame> frames;
        for (const std::string& line : Output(id)) {
            if (line.compare(0, 6, "frame ") != 0)
                continue;
            std::istringstream in(line.substr(6));
            Frame f;
            in >> f.sender >> f.width >> f.height >> f.bits >> f.number >> f.ticks;
            frames.push_back(f);
        }
        return frames;
    }

    // The tick count at which a peer's camera gave frame number, or -1.
    long long CameraTicks(const std::wstring& id, int number)
    {
        // The trailing space keeps number 1 from matching a line such as "cam 12 ...".
        std::string prefix = "cam " + std::to_string(number) + " ";
        for (const std::string& line : Output(id))
            if (line.compare(0, prefix.size(), prefix) == 0)
                return std::stoll(line.substr(prefix.size()));
        return -1;
    }

    // Ticks per second as the peer reported them, or 0 without such a line; the test checks for 0
    // before it divides.
    long long Frequency(const std::wstring& id)
    {
        for (const std::string& line : Output(id))
            if (line.compare(0, 10, "frequency ") == 0)
                return std::stoll(line.substr(10));
        return 0;
    }

    CRelayServer m_server;
    peer_test::PeerRun m_run;
};

TEST_F(VideoRelayTest, CameraFramesArriveDecodedAtTheRemoteCallback)
{
    Start(L"alice", 320, 240, L"bob carol");
    Start(L"bob", 176, 144, L"alice");
    Start(L"carol", 320, 240, L"");
    // All three must have joined before any is told to go, or early frames could be sent to a peer
    // not yet in the conference.
    for (const wchar_t* id : {L"alice", L"bob", L"carol"}) {
        ASSERT_TRUE(WaitFor(id, "ready")) << "peer did not start";
        ASSERT_TRUE(WaitFor(id, "login 1"));
        ASSERT_TRUE(WaitFor(id, "join 1"));
        ASSERT_TRUE(WaitFor(id, "cameras 1")) << "the virtual camera is listed";
    }
    for (const wchar_t* id : {L"alice", L"bob", L"carol"})
        Touch(id, L".go");
    for (const wchar_t* id : {L"alice", L"bob", L"carol"})
        ASSERT_TRUE(WaitFor(id, "capture 1"));
    // Polls for at most 600 x 50 ms, about 30 seconds, and ends early once both sides have 20
    // frames. Running out fails nothing here; the checks below decide.
    for (int i = 0; i < 600 && (Frames(L"bob").size() < 20 || Frames(L"alice").size() < 20); ++i)
        Sleep(50);
    for (const wchar_t* id : {L"alice", L"bob", L"carol"})
        Touch(id, L".stop");
    // Waiting for "done" lets the peers finish their output before the files are read for the
    // checks.
    for (const wchar_t* id : {L"alice", L"bob", L"carol"})
        EXPECT_TRUE(WaitFor(id, "done")) << "peer did not finish";

    std::vector<Frame> atBob = Frames(L"bob");
    ASSERT_GE(atBob.size(), 20u);
    long long frequency = Frequency(L"alice");
    ASSERT_GT(frequency, 0);
    long long worst = 0;
    for (const Frame& f : atBob) {
        EXPECT_EQ("alice", f.sender);
        EXPECT_EQ(320, f.width);
        EXPECT_EQ(240, f.height);
        // The frame number links the two files: Bob's line gives the arrival, Alice's "cam " line
        // with the same number the capture.
        long long sent = CameraTicks(L"alice", f.number);
        ASSERT_GE(sent, 0) << "frame " << f.number << " was never taken by Alice's camera";
        // Multiplying before the integer division keeps the milliseconds: 500,000 ticks at
        // 10,000,000 a second give 50, while dividing first would give 0.
        worst = std::max(worst, (f.ticks - sent) * 1000 / frequency);
    }
    // A bound on the delay, far above what loopback needs, that a stalled path misses.
    EXPECT_LT(worst, 3000) << "milliseconds from Alice's camera to Bob's callback";

    std::vector<Frame> atAlice = Frames(L"alice");
    ASSERT_FALSE(atAlice.empty());
    for (const Frame& f : atAlice) {
        EXPECT_EQ("bob", f.sender) << "Carol has no remote user and sends nothing";
        // Only Bob's camera is started at 176 wide, so the width also tells his picture from the
        // 320 of the others.
        EXPECT_EQ(176, f.width);
    }
    EXPECT_TRUE(Frames(L"carol").empty()) << "no slot, no video";
}

}  // namespace
