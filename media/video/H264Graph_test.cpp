// The H.264 camera's own stream between processes: a sender (VideoPeer.exe
// in H.264 mode) chooses the H.264 test camera, sets its picture size through
// the extension unit and starts the H.264 path, whose graph takes the
// camera's transport stream through the registered VxMpeg2TS filter; its
// access units travel through the relay server on loopback to a receiver
// (VideoPeer.exe in its ordinary mode), which decodes them with the 'X264'
// codec and shows them at its remote frame callback at the chosen size.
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
#include "testsupport/Regsvr32.h"
#include "testsupport/RelayTestSupport.h"
#include "testsupport/TestFolders.h"

namespace {

using peer_test::Lines;
using testsupport::TestFolder;

// The transport stream filter lies in the program folder, above the tests.
std::wstring FilterPath()
{
    return testsupport::ProgramFolder() + L"\\VxMpeg2TS.ax";
}

struct Frame
{
    std::string sender;
    int width, height, bits;
};

class H264GraphTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ASSERT_EQ(0, testsupport::RunRegsvr32(FilterPath(), false)); }
    static void TearDownTestSuite() { testsupport::RunRegsvr32(FilterPath(), true); }

    void SetUp() override
    {
        ASSERT_TRUE(InstallX264CodecForTests());
        // A folder per case: a peer must never find the files of an earlier one.
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        m_run.Open((L"h264graph-" + std::wstring(name.begin(), name.end()) + L"-").c_str());
        m_transcript = m_run.Folder() + L"\\camera.log";
        ASSERT_TRUE(relay_test::StartStreamServer(m_server, -1));
    }

    void TearDown() override
    {
        relay_test::StopStreamServer(m_server);
        m_run.Close(30000);
        UnregisterTestCameras();
        DeleteFileW(m_transcript.c_str());
    }

    // width 0: H.264 mode, height being extension unit setting 3.
    void Start(const std::wstring& id, int width, int height, const std::wstring& remotes, bool transcript)
    {
        std::wstring command = L"\"" + TestFolder() + L"\\VideoPeer.exe\" " + std::to_wstring(m_server.GetPort()) +
                               L" " + id + L" 9 \"" + m_run.Folder() + L"\" " + std::to_wstring(width) + L" " +
                               std::to_wstring(height) + L" " + remotes;
        // The peer's cameras inherit where their transcript goes.
        SetEnvironmentVariableW(L"OUTSIDE_VCAM_LOG", transcript ? m_transcript.c_str() : nullptr);
        bool launched = m_run.Launch(command);
        SetEnvironmentVariableW(L"OUTSIDE_VCAM_LOG", nullptr);
        ASSERT_TRUE(launched);
    }

    std::wstring File(const std::wstring& id, const wchar_t* suffix) { return m_run.File(id, suffix); }
    std::vector<std::string> Output(const std::wstring& id) { return Lines(File(id, L".out")); }
    void Touch(const std::wstring& id, const wchar_t* suffix) { peer_test::Touch(File(id, suffix)); }

    bool WaitFor(const std::wstring& id, const std::string& line)
    {
        return peer_test::WaitForLine(File(id, L".out"), line);
    }

    // The line that starts with prefix, or empty when none came.
    std::string WaitForPrefix(const std::wstring& id, const std::string& prefix)
    {
        return peer_test::WaitForLineStarting(File(id, L".out"), prefix);
    }

    void Join(const std::vector<std::wstring>& ids)
    {
        for (const std::wstring& id : ids) {
            ASSERT_TRUE(WaitFor(id, "ready")) << "peer did not start";
            ASSERT_TRUE(WaitFor(id, "login 1"));
            ASSERT_TRUE(WaitFor(id, "join 1"));
            ASSERT_TRUE(WaitFor(id, "cameras 1"));
        }
        for (const std::wstring& id : ids)
            Touch(id, L".go");
    }

    void Finish(const std::vector<std::wstring>& ids)
    {
        for (const std::wstring& id : ids)
            Touch(id, L".stop");
        for (const std::wstring& id : ids)
            EXPECT_TRUE(WaitFor(id, "done")) << "peer did not finish";
    }

    std::vector<Frame> Frames(const std::wstring& id)
    {
        std::vector<Frame> frames;
        for (const std::string& line : Output(id)) {
            if (line.compare(0, 6, "frame ") != 0)
                continue;
            std::istringstream in(line.substr(6));
            Frame f;
            in >> f.sender >> f.width >> f.height >> f.bits;
            frames.push_back(f);
        }
        return frames;
    }

    // The camera's extension unit requests, in the order they came.
    std::vector<std::string> ExtensionUnitRequests()
    {
        std::vector<std::string> requests;
        for (const std::string& line : Lines(m_transcript))
            if (line.compare(0, 15, "extension unit:") == 0)
                requests.push_back(line);
        return requests;
    }

    CRelayServer m_server;
    peer_test::PeerRun m_run;
    std::wstring m_transcript;
};

TEST_F(H264GraphTest, CameraStreamArrivesDecodedAtTheChosenSize)
{
    ASSERT_EQ(0, RegisterTestCameras(L"qel"));
    // Setting 3 = 2 asks the camera for 320x240.
    Start(L"sender", 0, 2, L"receiver", true);
    // The receiver chooses the same camera, whose pictures are never encoded
    // by the library, so it sends nothing back.
    Start(L"receiver", 320, 240, L"sender", false);
    Join({L"sender", L"receiver"});
    ASSERT_TRUE(WaitFor(L"receiver", "capture 1"));
    ASSERT_TRUE(WaitFor(L"sender", "capture 1"));
    EXPECT_EQ("h264 1", WaitForPrefix(L"sender", "h264 "));
    // The first decodable picture follows the camera's next IDR frame.
    for (int i = 0; i < 1200 && Frames(L"receiver").size() < 10; ++i)
        Sleep(50);
    Finish({L"sender", L"receiver"});

    std::vector<Frame> atReceiver = Frames(L"receiver");
    ASSERT_GE(atReceiver.size(), 10u) << "the access units were not decoded at the receiver";
    for (const Frame& f : atReceiver) {
        EXPECT_EQ("sender", f.sender);
        EXPECT_EQ(320, f.width);
        EXPECT_EQ(240, f.height);
    }
    EXPECT_TRUE(Frames(L"sender").empty()) << "the receiver's camera is not encoded";

    std::vector<std::string> requests = ExtensionUnitRequests();
    ASSERT_EQ(4u, requests.size());
    EXPECT_EQ("extension unit: id 3 node 0 value 2", requests[0]);
    EXPECT_EQ(0u, requests[1].find("extension unit: id 2 "));
    EXPECT_EQ(0u, requests[2].find("extension unit: id 1 "));
    EXPECT_EQ(0u, requests[3].find("extension unit: id 4 "));
}

TEST_F(H264GraphTest, AnotherCameraHasNoH264Stream)
{
    ASSERT_EQ(0, RegisterTestCameras(L"rgb"));
    Start(L"sender", 0, 2, L"", true);
    Join({L"sender"});
    ASSERT_TRUE(WaitFor(L"sender", "capture 1"));
    EXPECT_EQ("h264 0", WaitForPrefix(L"sender", "h264 "));
    Finish({L"sender"});
    EXPECT_TRUE(ExtensionUnitRequests().empty()) << "no graph was built for that camera";
}

}  // namespace
