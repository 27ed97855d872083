// Three participants, each RuvoProxy.dll in a process of its own
// (RelayPeer.exe), through the relay server on loopback: two in one room
// exchange all four channels, the third, in another room, receives nothing.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "outside/relayserver/RelayServer.h"
#include "testsupport/PeerTestSupport.h"
#include "testsupport/RelayTestSupport.h"
#include "testsupport/TestFolders.h"

namespace {

using peer_test::Lines;
using testsupport::TestFolder;
using peer_test::Touch;

// Compares whole lines, so "login 1" is not found in a line such as "login 10".
bool Has(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Keeps the "recv" lines in the order the peer wrote them, which the exact comparisons at the end
// of the test rely on.
std::vector<std::string> Received(const std::vector<std::string>& lines)
{
    std::vector<std::string> received;
    for (const std::string& line : lines)
        if (line.compare(0, 5, "recv ") == 0)
            received.push_back(line);
    return received;
}

// Runs the relay server inside the test process and the participants as child processes. They talk
// to the test only through files in the run's folder.
class RelayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_run.Open(L"relay");
        ASSERT_TRUE(relay_test::StartStreamServer(m_server, -1));
    }

    void TearDown() override
    {
        relay_test::StopStreamServer(m_server);
        m_run.Close(20000);
    }

    void Start(const std::wstring& id, int room)
    {
        // Builds the four arguments RelayPeer.exe insists on: port, id, room and folder. Both
        // paths are quoted because they may contain spaces. The server must be running already,
        // since its port goes into the command.
        std::wstring command = L"\"" + TestFolder() + L"\\RelayPeer.exe\" " + std::to_wstring(m_server.GetPort()) +
                               L" " + id + L" " + std::to_wstring(room) + L" \"" + m_run.Folder() + L"\"";
        ASSERT_TRUE(m_run.Launch(command));
    }

    std::wstring File(const std::wstring& id, const wchar_t* suffix) { return m_run.File(id, suffix); }
    std::vector<std::string> Output(const std::wstring& id) { return Lines(File(id, L".out")); }

    // Waits until the peer's output holds line; false after 30 s.
    bool WaitFor(const std::wstring& id, const std::string& line)
    {
        return peer_test::WaitForLine(File(id, L".out"), line, 30000);
    }

    bool WaitForReceived(const std::wstring& id, size_t count)
    {
        // Reads the output file anew up to 600 times, 50 ms apart, which makes about 30 s before
        // it gives up.
        for (int i = 0; i < 600; ++i) {
            if (Received(Output(id)).size() >= count)
                return true;
            Sleep(50);
        }
        return false;
    }

    CRelayServer m_server;
    peer_test::PeerRun m_run;
};

TEST_F(RelayTest, TwoProcessesExchangeAllChannelsAndAnotherRoomHearsNothing)
{
    const std::wstring ids[] = {L"alice", L"bob", L"carol"};
    Start(L"alice", 5);
    Start(L"bob", 5);
    Start(L"carol", 6);
    for (const std::wstring& id : ids) {
        // A peer writes "ready" after its login and join, so both results can be checked at once.
        // No peer gets its go before all three are ready; otherwise one could send before the
        // other had joined and the packets would be missed.
        ASSERT_TRUE(WaitFor(id, "ready"));
        std::vector<std::string> lines = Output(id);
        EXPECT_TRUE(Has(lines, "login 1"));
        EXPECT_TRUE(Has(lines, "join 1"));
    }
    for (const std::wstring& id : ids)
        Touch(File(id, L".go"));
    // Four packets each, one for every channel the other peer in the room sends on.
    ASSERT_TRUE(WaitForReceived(L"alice", 4));
    ASSERT_TRUE(WaitForReceived(L"bob", 4));
    // Carol's exit is answered after anything the server had passed on to her.
    for (const std::wstring& id : ids)
        Touch(File(id, L".stop"));
    for (const std::wstring& id : ids) {
        ASSERT_TRUE(WaitFor(id, "done")) << "peer did not finish";
        std::vector<std::string> lines = Output(id);
        // Each of the four sends must have returned 1; a refused one would show up as a different
        // line.
        EXPECT_EQ(4, std::count(lines.begin(), lines.end(), "send 1"));
        EXPECT_TRUE(Has(lines, "exit 1"));
    }
    // In "recv 1 bob bob 1" the first 1 is the callback slot, then comes the sender, and "bob 1"
    // is the payload. Comparing the whole list also proves the order and that nobody hears their
    // own packets.
    std::vector<std::string> expectedAtAlice = {"recv 1 bob bob 1", "recv 2 bob bob 2", "recv 3 bob bob 3",
                                                "recv 4 bob bob 4"};
    std::vector<std::string> expectedAtBob = {"recv 1 alice alice 1", "recv 2 alice alice 2",
                                              "recv 3 alice alice 3", "recv 4 alice alice 4"};
    EXPECT_EQ(expectedAtAlice, Received(Output(L"alice")));
    EXPECT_EQ(expectedAtBob, Received(Output(L"bob")));
    EXPECT_TRUE(Received(Output(L"carol")).empty());
}

}  // namespace
