// Starting to send on the camera's H.264 graph: when the graph is restarted
// and when a start counts as successful. The graph is reached through
// H264GraphControl so that the rule can be exercised without a camera.
// Pure core: no Windows header.
#pragma once

enum
{
    H264_SAMPLE_WAIT_MS = 2000,
    // After the restart the camera gets longer: one that needs a little over
    // the first wait after every start still starts on the retry.
    H264_RETRY_WAIT_MS = 5000,
};

class H264GraphControl
{
public:
    virtual ~H264GraphControl() {}
    virtual bool IsRunning() = 0;
    virtual void Run() = 0;
    virtual void Stop() = 0;
    // Forgets earlier samples; WaitForSample then waits for a new one.
    virtual void ResetSampleArrived() = 0;
    virtual bool WaitForSample(unsigned milliseconds) = 0;
    virtual void Log(const wchar_t* line) = 0;
};

// While recording the running graph is kept, since a restart would cut the
// recording; otherwise it is restarted so that the camera starts afresh.
void RestartH264Graph(H264GraphControl& graph, bool recording);

// Starts the graph for sending and waits for a sample; a camera that sends
// nothing gets one more restart. 1 once a sample arrived, 0 when the camera
// stayed silent after the retry too, so that the caller does not report a
// dead camera as sending.
int StartH264Sending(H264GraphControl& graph, bool recording);
