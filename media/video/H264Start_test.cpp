// Starting to send on the H.264 graph with a scripted graph: restart or keep
// by whether recording holds the graph, one retry for a silent camera, and a
// start that fails when the camera stays silent.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "media/video/H264Start.h"

namespace {

class ScriptedGraph : public H264GraphControl
{
public:
    bool running = false;
    std::vector<bool> samples;  // answer of each wait in turn; false once they run out
    std::string calls;          // R run, S stop, W wait, L log
    std::vector<unsigned> waits;

    bool IsRunning() override { return running; }
    void Run() override { running = true; calls += 'R'; }
    void Stop() override { running = false; calls += 'S'; }
    void ResetSampleArrived() override {}
    bool WaitForSample(unsigned milliseconds) override
    {
        calls += 'W';
        waits.push_back(milliseconds);
        size_t index = std::count(calls.begin(), calls.end(), 'W') - 1;
        return index < samples.size() && samples[index];
    }
    void Log(const wchar_t* line) override
    {
        calls += 'L';
        logged = line;
    }
    std::wstring logged;
};

TEST(H264Start, RestartRuleAndRetry)
{
    struct Case {
        const char* what;
        bool recording;
        bool running;
        std::vector<bool> samples;
        int result;
        const char* calls;
    } cases[] = {
        {"idle and stopped: run", false, false, {true}, 1, "RW"},
        {"idle and running: restart", false, true, {true}, 1, "SRW"},
        {"recording and running: the graph is kept", true, true, {true}, 1, "W"},
        {"recording and stopped: run", true, false, {true}, 1, "RW"},
        {"silent camera: one more restart, then a sample", false, true, {false, true}, 1, "SRWSRLW"},
        {"silent while recording: kept running, retried", true, true, {false, true}, 1, "WLW"},
        {"camera stays silent: the start fails", false, false, {false, false}, 0, "RWSRLW"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedGraph graph;
        graph.running = c.running;
        graph.samples = c.samples;
        EXPECT_EQ(c.result, StartH264Sending(graph, c.recording));
        EXPECT_EQ(c.calls, graph.calls);
        // The first wait is 2 s; the retry gives the camera 5 s.
        ASSERT_FALSE(graph.waits.empty());
        EXPECT_EQ(2000u, graph.waits[0]);
        if (graph.waits.size() > 1) {
            EXPECT_EQ(5000u, graph.waits[1]);
        }
        EXPECT_TRUE(graph.running);
        if (graph.calls.find('L') != std::string::npos) {
            EXPECT_EQ(L"StartCaptureH264 : try again", graph.logged);
        }
    }
}

}  // namespace
