/*
 * Runs the graph and waits for a sample at most twice, 2,000 ms and then 5,000 ms; each reset
 * precedes its restart, so a sample arriving during the restart is not forgotten.
 */
#include "media/video/H264Start.h"

void RestartH264Graph(H264GraphControl& graph, bool recording)
{
    if (!recording) {
        if (graph.IsRunning())
            graph.Stop();
        graph.Run();
    } else if (!graph.IsRunning()) {
        graph.Run();
    }
}

int StartH264Sending(H264GraphControl& graph, bool recording)
{
    graph.ResetSampleArrived();
    RestartH264Graph(graph, recording);
    if (graph.WaitForSample(H264_SAMPLE_WAIT_MS))
        return 1;
    graph.ResetSampleArrived();
    RestartH264Graph(graph, recording);
    graph.Log(L"StartCaptureH264 : try again");
    return graph.WaitForSample(H264_RETRY_WAIT_MS) ? 1 : 0;
}
