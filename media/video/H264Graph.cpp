/*
 * Runs the H.264 camera in a DirectShow graph and feeds its samples to two consumers, the current
 * recording and the send queue. Samples enter through OnH264Sample and are handled under
 * m_sampleLock; a sender thread turns queued ones into packets, while a record thread cuts the
 * recording into segments and hands them to Reelsmith. Build has to succeed before Run has any
 * effect, and it starts the sender as well. Recording and sending share the one graph, so ending
 * either leaves it running for the other. Each thread holds a share of its context, which
 * therefore outlives a stop that gave up waiting.
 */
#include "media/video/H264Graph.h"

#include <shlobj.h>
#include <wchar.h>

#include <vector>

#include "classlib/window/MessageBox.h"
#include "dshowbase/DeviceList.h"
#include "dshowbase/HResultLog.h"
#include "foundation/AppUtils.h"
#include "foundation/CritSection.h"
#include "foundation/LoggerBinding.h"
#include "foundation/PathUtils.h"
#include "media/proxy/RuvoProxy.h"
#include "media/tsfilter/VxMpeg2TS.h"
#include "media/video/CameraTable.h"
#include "media/video/H264Assemble.h"
#include "media/video/H264RecordSession.h"
#include "media/video/H264Start.h"
#include "media/video/MngrVideo.h"
#include "media/video/RecordPlan.h"
#include "media/video/VideoSettings.h"
#include "media/video/WaveRecorder.h"

namespace {

// The extension unit's property set. {16C27E6E-B3D9-3C4B-809D-5CD036EF405B}
constexpr GUID kExtensionUnitSet = {0x16c27e6e, 0xb3d9, 0x3c4b, {0x80, 0x9d, 0x5c, 0xd0, 0x36, 0xef, 0x40, 0x5b}};

// The system's null renderer, which MinGW's headers leave out.
// {C1F400A4-3F08-11D3-9F0B-006008039E37}
constexpr CLSID kNullRenderer = {0xc1f400a4, 0x3f08, 0x11d3, {0x9f, 0x0b, 0x00, 0x60, 0x08, 0x03, 0x9e, 0x37}};

const wchar_t kCaption[] = L"Qel Vistelle";
const wchar_t kCaptionConnect[] = L"Qel Vistelle.";
const wchar_t kFilterProblemEnglish[] = L"There is a problem with the Mpeg2TS filter.";
const wchar_t kFilterProblem[] =
    L"Mpeg2TS 필터가 설치되어 있지 않은것 같습니다.\n계속해서 이 메시지가 나오면 관리자에게 문의 바랍니다.";
const wchar_t kNoPictureEnglish[] = L"Image data does not com out.Reconnect the vistelle and then try again";
const wchar_t kNoPicture[] = L"영상 데이터가 나오지 않습니다. 비스텔을 재연결후에 다시 시도해 주세요";

// Drive and folder of the main program, with the trailing backslash.
std::wstring MainProgramFolder()
{
    const CStringW folder = GetModuleFolderText();
    return folder.IsEmpty() ? std::wstring() : std::wstring(folder.GetString()) + L"\\";
}

// Leftover empty folders of earlier recordings, whose files Reelsmith has
// joined and removed.
void RemoveEmptyRecordingFolders(const std::wstring& base)
{
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((base + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        // RemoveDirectoryW fails on a folder that still holds files, which is what spares the
        // recordings still waiting to be joined.
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && wcscmp(found.cFileName, L".") != 0
            && wcscmp(found.cFileName, L"..") != 0)
            RemoveDirectoryW((base + L"\\" + found.cFileName).c_str());
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

// The files of one recording: the raw H.264 file and the wave-in recorder.
class RecordFiles : public H264RecordFiles
{
public:
    RecordFiles() {}
    ~RecordFiles() override { CloseVideo(); }

    bool OpenVideo(const std::wstring& path) override
    {
        DWORD start = GetTickCount();
        // Others may read the file while it grows, but not write to it. An earlier file of the
        // same name is emptied.
        m_file.Attach(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
        LogWriteln(0, L"------------  Video Record Start 2 : %d", static_cast<int>(GetTickCount() - start));
        return m_file.IsValid();
    }
    bool WriteVideo(const void* data, size_t length) override
    {
        DWORD written = 0;
        // A write shorter than asked counts as a failure, so a truncated picture is not taken for
        // a stored one.
        return m_file.IsValid() && WriteFile(m_file, data, static_cast<DWORD>(length), &written, nullptr) && written == length;
    }
    // Does nothing without an open file, so the destructor can follow an ordinary close.
    void CloseVideo() override
    {
        if (!m_file.IsValid())
            return;
        DWORD start = GetTickCount();
        LogWriteln(0, L"------------  Video Record Stop 1");
        m_file.Close();
        LogWriteln(0, L"------------  Video Record Stop 2 : %d", static_cast<int>(GetTickCount() - start));
    }
    // The copy flag lets the move cross volumes, where a plain rename would fail.
    bool MoveFile(const std::wstring& from, const std::wstring& to) override
    {
        // Without MOVEFILE_REPLACE_EXISTING: an existing file is never replaced.
        return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_COPY_ALLOWED) != FALSE;
    }
    void StartWave(const std::wstring& path, uint32_t device, uint32_t startMs) override
    {
        DWORD start = GetTickCount();
        LogWriteln(0, L"------------  Audio Record Start 1");
        m_wave.Start(device, path.c_str(), startMs);
        LogWriteln(0, L"------------  Audio Record Start 2 : %d", static_cast<int>(GetTickCount() - start));
    }
    // The result speaks of file writes alone: a microphone that gave no sound is logged, and the
    // recording still counts.
    bool StopWave(uint32_t stopMs) override
    {
        DWORD start = GetTickCount();
        LogWriteln(0, L"------------  Audio Record Stop 1");
        if (!m_wave.Stop(stopMs))
            LogWriteln(0, L"------------  Audio Record : no sound from the microphone");
        LogWriteln(0, L"------------  Audio Record Stop 2 : %d", static_cast<int>(GetTickCount() - start));
        return !m_wave.WriteFailed();
    }
    void Log(const std::wstring& line) override { LogWriteln(0, L"%s", line.c_str()); }

private:
    CHandle m_file;
    WaveFileRecorder m_wave;
};

}  // namespace

// One recording, from its start to its stop. The record thread owns it as
// long as it runs, so a stop that gives up waiting never pulls anything
// from under the thread, and the next recording gets a context of its own.
struct H264RecordContext
{
    H264RecordContext(const std::wstring& folder, uint32_t device)
        : folder(folder), session(files, folder, device), segmentMs(RECORD_SEGMENT_MS)
    {
    }

    const std::wstring folder;
    // Has to stay declared ahead of session, which is constructed with it: members are built in
    // this order and destroyed in reverse.
    RecordFiles files;
    H264RecordSession session;  // under the callback lock
    H264AssembleJob job;
    uint32_t segmentMs;
    CManualResetEvent stop;     // the recording ends
    CManualResetEvent started;  // the first key frame was written
    // What became of the last segment (H264AssembleResult), or -1 while it
    // is being closed.
    volatile LONG finished = -1;
    bool writeFailed = false;  // a segment's files could not be written: the record thread's
    bool noRoom = false;       // a segment was not handed over for want of room at the output: the record thread's
};

// Held apart from the graph so that the thread's own share keeps stop and left valid after
// StopSender has given up waiting and dropped its share.
struct H264SenderContext
{
    H264SenderContext() : left(0) {}
    CManualResetEvent stop;
    volatile LONG left;  // the thread has left its loop
};

namespace {

// What a thread of the graph gets: the context it owns a share of and its loop.
template <class Context>
struct ThreadStart
{
    // A plain pointer, unlike the context: the graph has to outlive the loop that runs on it.
    CH264Graph* graph;
    std::shared_ptr<Context> context;
    void (CH264Graph::*loop)(Context&);
};

// Takes over the ThreadStart that StartThread allocated. The share moves to this stack before the
// carrier is deleted, so the context lives at least until the loop returns.
template <class Context>
DWORD WINAPI ThreadMain(LPVOID argument)
{
    ThreadStart<Context>* start = static_cast<ThreadStart<Context>*>(argument);
    CH264Graph* graph = start->graph;
    std::shared_ptr<Context> context = start->context;
    void (CH264Graph::*loop)(Context&) = start->loop;
    delete start;
    (graph->*loop)(*context);
    return 0;
}

// A segment with nothing to assemble leaves no file behind.
void RemoveSegmentFiles(const H264RecordSegment& segment)
{
    DeleteFileW(segment.h264Path.c_str());
    DeleteFileW(segment.wavPath.c_str());
}

// Ends the last segment of a recording and hands it to Reelsmith.
void FinishRecording(CCritSection& sampleLock, H264RecordContext& context)
{
    // Runs on the record thread, or on the stopping thread when no record thread could be started,
    // so the context's two flags have one writer at a time.
    H264RecordSegment segment;
    bool closed;
    {
        // The lock covers just the closing, which must not meet a sample halfway. The hand-over
        // below can take long and runs without it, so that the camera's callback is not held up.
        CCriticalSectionLock guard(sampleLock);
        closed = context.session.CloseLast(GetTickCount(), segment);
    }
    H264AssembleResult result = H264_ASSEMBLE_NOTHING;
    // The result stays NOTHING for a segment with failed writes, so its files are removed below
    // like those of an empty one.
    if (closed && segment.writeFailed)
        context.writeFailed = true;
    else if (closed)
        result = CallReelsmith(context.job, segment);
    if (closed && result == H264_ASSEMBLE_NOTHING)
        RemoveSegmentFiles(segment);
    // Succeeds only on an empty folder: earlier segments that are still being joined keep it.
    if (result == H264_ASSEMBLE_NOTHING)
        RemoveDirectoryW(context.folder.c_str());
    if (result == H264_ASSEMBLE_NO_ROOM)
        context.noRoom = true;
    // Whatever else was joined, a part of the recording is lost, or is not
    // at the output.
    if (context.writeFailed) {
        LogWriteln(0, L"H264 recording : files of the recording could not be written; they are removed");
        // Replaces even STARTED: when segment 1 could not be written and the last one was handed
        // over, the caller still hears of the loss. Failed writes also outrank missing room, since
        // those pictures are gone while the others remain on disk.
        result = H264_ASSEMBLE_WRITE_FAILED;
    }
    else if (context.noRoom) {
        LogWriteln(0, L"H264 recording : the output's disk had no room; the recording stays in %s",
                   context.folder.c_str());
        result = H264_ASSEMBLE_NO_ROOM;
    }
    else if (result == H264_ASSEMBLE_FAILED)
        LogWriteln(0, L"H264 recording : the last segment stays unassembled in %s", context.folder.c_str());
    // Published as the last step, because StopRecordThread takes a value of -1 to mean that the
    // segment is still being closed.
    InterlockedExchange(&context.finished, result);
}

}  // namespace

// Gives StartH264Sending the few graph operations it works with, so its start procedure does not
// depend on CH264Graph itself.
class CH264Graph::Control : public H264GraphControl
{
public:
    explicit Control(CH264Graph& graph) : m_graph(graph) {}
    bool IsRunning() override { return m_graph.IsRunning(); }
    void Run() override { m_graph.Run(); }
    void Stop() override { m_graph.Stop(); }
    // Without the reset, a sample from before it would satisfy the next WaitForSample at once and
    // say nothing about whether the camera delivers now.
    void ResetSampleArrived() override { m_graph.m_sampleArrived.Reset(); }
    bool WaitForSample(unsigned milliseconds) override
    {
        return m_graph.m_sampleArrived.Wait(milliseconds) == WAIT_OBJECT_0;
    }
    void Log(const wchar_t* line) override { LogWriteln(0, L"%s", line); }

private:
    CH264Graph& m_graph;
};

namespace {

// The category's first device of the H.264 camera's kind that has a friendly
// name. The result is that of the last step taken, as the callers log it.
HRESULT FindQelMoniker(const GUID& category, ComPtr<IMoniker>& found)
{
    found.Reset();
    ComPtr<ICreateDevEnum> enumerator;
    HRESULT hr = CreateSystemDeviceEnumerator(enumerator);
    if (FAILED(hr)) {
        LogWriteln(0, L"1==> GetInputFilter ==========>>>  %d", static_cast<int>(GetLastError()));
        return hr;
    }
    std::vector<DeviceEntry> devices;
    hr = ListDevices(enumerator, category, devices);
    // A success code other than S_OK is turned into E_FAIL, so the caller does not take an
    // unusable list for a good result.
    if (hr != S_OK)
        return FAILED(hr) ? hr : E_FAIL;
    for (const DeviceEntry& device : devices) {
        // A device whose properties could not be read is passed over, not fatal; its error is
        // returned only if no later device replaces it.
        hr = device.bagResult;
        if (FAILED(hr))
            continue;
        if (device.hasName && CamKindFromPath(device.devicePath.c_str()) == CamKindQel) {
            found = device.moniker;
            break;
        }
    }
    // Success does not prove a match. With one readable device of another kind, the result is a
    // success code and found is empty, so the callers test the pointer.
    return hr;
}

}  // namespace

// May return success with *filter null, when devices were read but none matched; Build tests both
// for that reason. A filter that is returned carries a reference the caller must release.
HRESULT GetInputFilter(const GUID& category, IBaseFilter** filter)
{
    *filter = nullptr;
    LogWriteln(0, L"A==> GetInputFilter ==========");
    ComPtr<IMoniker> moniker;
    HRESULT hr = FindQelMoniker(category, moniker);
    if (moniker)
        hr = moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(filter));
    return hr;
}

// Stops at the device's moniker and creates no filter, so asking does not build any part of a
// graph.
bool IsQelCameraPresent()
{
    ComPtr<IMoniker> moniker;
    FindQelMoniker(kKsCategoryCapture, moniker);
    return moniker != nullptr;
}

// The size starts at 1280 by 720 and is what the packets state until ProcessExtensionUnit is given
// another one.
CH264Graph::CH264Graph()
    : m_unitNode(0), m_comInitialised(false), m_running(0), m_sending(0), m_recording(0), m_width(1280),
      m_height(720), m_queue(H264_SEND_QUEUE_CAPACITY, H264_SEND_QUEUE_BYTES), m_segmentMs(RECORD_SEGMENT_MS), m_recordings(0)
{
}

CH264Graph::~CH264Graph()
{
    // The exports end the graph and the threads. Unloaded while the sender
    // still runs, the library asks it to leave its loop before its code goes;
    // under the loader lock the thread cannot end, so only leaving is awaited.
    // At process exit the thread is gone already.
    if (m_senderThread.IsValid() && m_senderThread.Wait(0) == WAIT_TIMEOUT) {
        m_senderContext->stop.Set();
        for (int i = 0; i < THREAD_STOP_WAIT_MS / 10 && !m_senderContext->left; ++i)
            Sleep(10);
    }
}

// Build depends on this after a failure: m_graph has to be null again, or the next Build would
// return 1 for a half-built graph. The extension unit goes too, as it belongs to the camera being
// dropped, and is looked up afresh on the next use.
void CH264Graph::ReleaseGraph()
{
    m_unit.Reset();
    m_camera.Reset();
    m_graph.Reset();
    m_builder.Reset();
    InterlockedExchange(&m_running, 0);
}

// Returns 1 at once when a graph exists. Otherwise it adds the camera, the demultiplexer and a
// null renderer, connects them and starts the sender; the steps that end in 0 undo the graph
// first. The graph is left stopped, and Run starts it.
int CH264Graph::Build()
{
    if (m_graph)
        return 1;
    if (!m_comInitialised)
        m_comInitialised = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    const wchar_t where[] = L"CH264Graph::Build";
    if (FAILED(LogIfFailed(where, L"CoCreateInstance(FilterGraph)",
                           CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                            m_graph.AsOut())))
        || FAILED(LogIfFailed(where, L"CoCreateInstance(CaptureGraphBuilder2)",
                              CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER,
                                               IID_ICaptureGraphBuilder2, m_builder.AsOut())))) {
        ReleaseGraph();
        return 0;
    }
    LogIfFailed(where, L"SetFiltergraph", m_builder->SetFiltergraph(m_graph));

    if (FAILED(GetInputFilter(kKsCategoryCapture, &m_camera)) || !m_camera) {
        ReleaseGraph();
        LogWriteln(0, L"GetInputFilter - 1");
        return 0;
    }
    LogWriteln(0, L"GetInputFilter - 2");
    if (FAILED(m_graph->AddFilter(m_camera, L"Webcam Video Capture"))) {
        LogWriteln(0, L"GetInputFilter - 3");
        ReleaseGraph();
        return 0;
    }
    LogWriteln(0, L"GetInputFilter - 4");
    const wchar_t* problem = g_video.english ? kFilterProblemEnglish : kFilterProblem;
    ComPtr<IBaseFilter> demux;
    if (FAILED(LogIfFailed(where, L"CoCreateInstance(VxMpeg2TS)",
                           CoCreateInstance(CLSID_VxMpeg2TS, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                            demux.AsOut())))) {
        ShowMessageBox(nullptr, problem, kCaption, MB_ICONERROR);
        ReleaseGraph();
        return 0;
    }
    LogIfFailed(where, L"AddFilter(VxMpeg2TS)", m_graph->AddFilter(demux, L"VX MPEG2TS Decompressor"));
    LogWriteln(0, L"GetInputFilter - 5");
    ComPtr<IBaseFilter> renderer;
    // Not fatal: with renderer empty, RenderStream is passed null and the graph builder picks a
    // renderer by itself.
    if (SUCCEEDED(LogIfFailed(where, L"CoCreateInstance(NullRenderer)",
                              CoCreateInstance(kNullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                               renderer.AsOut()))))
        LogIfFailed(where, L"AddFilter(NullRenderer)", m_graph->AddFilter(renderer, L"Null Renderer"));
    LogWriteln(0, L"GetInputFilter - 6");
    // The H.264 data leaves the graph here, at the demultiplexer, and not at the renderer, which
    // merely gives the stream an end. The callback is set before the graph can run, so the first
    // samples are not missed.
    ComPtr<IGrabberSample> grabber;
    if (SUCCEEDED(demux.As(grabber, IID_IGrabberSample)))
        grabber->SetCallback(&CH264Graph::OnH264Sample);
    LogWriteln(0, L"GetInputFilter -7");
    if (FAILED(LogIfFailed(where, L"RenderStream",
                           m_builder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Stream, m_camera, demux,
                                                   renderer)))) {
        ShowMessageBox(nullptr, problem, kCaptionConnect, MB_ICONERROR);
        ReleaseGraph();
        return 0;
    }
    LogWriteln(0, L"GetInputFilter - 8");
    // Comes last, so a build that fails earlier starts no thread. A sender left from an earlier
    // build is kept and used again.
    if (!StartSender()) {
        ReleaseGraph();
        return 0;
    }
    return 1;
}

// The order matters. The recording is first cut off from the samples, so its last segment can be
// closed and handed over while the graph still exists. The graph then stops before the sender
// does, and the queue is emptied at the end, when neither a running graph nor the sender should be
// working on it.
void CH264Graph::Release()
{
    InterlockedExchange(&m_recording, 0);
    {
        CCriticalSectionLock guard(m_sampleLock);
        m_record.reset();
    }
    StopRecordThread();
    if (m_graph)
        Stop();
    ReleaseGraph();
    StopSender();
    ClearSendQueue();
}

int CH264Graph::Run()
{
    if (!m_graph)
        return 0;
    ComPtr<IMediaControl> control;
    if (FAILED(m_graph.As(control, IID_IMediaControl)))
        return 0;
    control->Run();
    // Says that the graph was asked to run, not that pictures arrive: a camera takes time to
    // deliver, so the callers wait for samples separately.
    InterlockedExchange(&m_running, 1);
    return 1;
}

void CH264Graph::Stop()
{
    ComPtr<IMediaControl> control;
    if (m_graph && SUCCEEDED(m_graph.As(control, IID_IMediaControl)))
        control->Stop();
    InterlockedExchange(&m_running, 0);
}

// Gate and queue are cleared together because the gate decides with the queue's length in hand.
// Sample uses the gate under the same lock that is taken here for its reset.
void CH264Graph::ClearSendQueue()
{
    {
        CCriticalSectionLock guard(m_sampleLock);
        m_gate.Reset();
    }
    m_queue.Clear();
}

int CH264Graph::StartSending()
{
    ClearSendQueue();
    // Set before the graph is started, so that a recording which fails meanwhile sees the graph in
    // use and does not stop it.
    SetSending(true);
    Control control(*this);
    return StartH264Sending(control, IsRecording());
}

// The callback carries no context pointer, so samples go to the global g_h264; another instance of
// the class would receive none.
int __stdcall CH264Graph::OnH264Sample(BYTE* data, int length)
{
    return g_h264.Sample(data, length);
}

// Called from the graph for each piece of the stream. The recording is served first and does not
// depend on dataSend, so one can record without sending; the failure code returned with sending
// off does not mean that the recording missed the sample.
int CH264Graph::Sample(const BYTE* data, int length)
{
    // Set even for an empty sample, ahead of the checks, so a waiting start learns that the graph
    // delivers.
    m_sampleArrived.Set();
    if (data == nullptr || length <= 0)
        return E_FAIL;
    // Held until the sample is both recorded and queued. Code elsewhere that keeps this lock for
    // long holds up the camera's stream.
    CCriticalSectionLock guard(m_sampleLock);
    // StopRecording clears m_recording before it asks for the lock, so samples stop reaching the
    // session even before m_record is dropped.
    if (m_recording && m_record) {
        m_record->session.OnSample(data, static_cast<size_t>(length), GetTickCount());
        // Wakes StartRecording. Setting it again with later samples changes nothing, as the event
        // stays set.
        if (m_record->session.Started())
            m_record->started.Set();
    }
    if (!g_video.dataSend)
        return E_FAIL;
    switch (m_gate.Admit(data, static_cast<size_t>(length), m_queue.GetCount())) {
    case H264SendGate::Oversize:
        LogWriteln(0, L"Data Overflow ==> Size : %d,", length);
        return E_FAIL;
    case H264SendGate::Queue:
        m_queue.Push(nullptr, data, static_cast<size_t>(length));
        break;
    // Dropping is an ordinary outcome and returns 0 like a queued sample; only an oversized one is
    // logged and reported as a failure.
    case H264SendGate::Drop:
        break;
    }
    return 0;
}

bool CH264Graph::StartSender()
{
    if (m_senderThread.IsValid())
        return true;
    std::shared_ptr<H264SenderContext> context = std::make_shared<H264SenderContext>();
    // The event could not be created. Without it the loop could not be told to end, so no thread
    // is started.
    if (context->stop == nullptr)
        return false;
    HANDLE thread = StartThread(context, &CH264Graph::SendLoop);
    if (thread == nullptr) {
        LogWriteln(0, L"H264 sender thread : %d", static_cast<int>(GetLastError()));
        return false;
    }
    m_senderThread.Attach(thread);
    m_senderContext = context;
    return true;
}

void CH264Graph::StopSender()
{
    if (!m_senderThread.IsValid())
        return;
    m_senderContext->stop.Set();
    if (m_senderThread.Wait(THREAD_STOP_WAIT_MS) != WAIT_OBJECT_0)
        LogWriteln(0, L"H264 sender thread did not end");
    // After a wait that timed out, closing the handle does not end the thread. It goes on with its
    // own share of the context and leaves when it next looks at stop.
    m_senderThread.Close();
    m_senderContext.reset();
}

// Ownership of start passes to the new thread, which deletes it in ThreadMain; if no thread came
// about, it is deleted here. The caller owns the handle returned, which is null on failure.
template <class Context>
HANDLE CH264Graph::StartThread(const std::shared_ptr<Context>& context, void (CH264Graph::*loop)(Context&))
{
    ThreadStart<Context>* start = new ThreadStart<Context>{this, context, loop};
    HANDLE thread = CreateThread(nullptr, 0, ThreadMain<Context>, start, 0, nullptr);
    if (thread == nullptr)
        delete start;
    return thread;
}

void CH264Graph::SendLoop(H264SenderContext& context)
{
    std::vector<unsigned char> sample;
    std::string sender;
    DWORD wait = 1;
    // The wait is both the pause and the test for stop. With an empty queue it lasts 1 ms; after a
    // sample was sent it is 0, so a backlog goes out without pauses and a stop is still noticed
    // between two samples.
    while (context.stop.Wait(wait) == WAIT_TIMEOUT) {
        wait = 1;
        if (!m_queue.Pop(sample, sender))
            continue;
        // Filled anew for each sample, so a changed size, rotation or camera applies from the next
        // one on.
        H264PacketSettings settings;
        // Packets count cameras from 1: local index 0 goes out as 1.
        settings.camera = static_cast<uint8_t>(g_manager.GetLocal().GetCameraIndex() + 1);
        settings.rotation = static_cast<uint8_t>(g_video.rotation);
        settings.videoDataId = g_video.videoDataId;
        settings.width = m_width;
        settings.height = m_height;
        H264SampleSender::Result result = m_sender.Send(
            sample.data(), sample.size(), settings, g_video.remoteUsers > 0, [](const void* packet, size_t length) {
                return RuvoRUDProxy_SendUDPPacket(dfUPROXY_CH_VIDEO,
                                                  static_cast<char*>(const_cast<void*>(packet)),
                                                  static_cast<int>(length));
            });
        if (result == H264SampleSender::SendFailed)
            LogWriteln(0, L"데이터 전송 오류");
        wait = 0;
    }
    // Comes after the loop's last use of the graph, because the destructor takes it as leave to go
    // on.
    InterlockedExchange(&context.left, 1);
}

// A folder given through SetRecordFolder wins over the system's common application data. An empty
// result means that the system folder could not be found, and StartRecording then gives up.
std::wstring CH264Graph::RecordFolder()
{
    if (!m_recordFolder.empty())
        return m_recordFolder;
    wchar_t common[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, common)))
        return std::wstring();
    return std::wstring(common) + L"\\Tamsell";
}

void CH264Graph::SetRecordFolder(const std::wstring& folder)
{
    m_recordFolder = folder;
}

// Taken up by the next StartRecording, which copies it into the context; a recording under way
// keeps its own length.
void CH264Graph::SetSegmentMs(uint32_t milliseconds)
{
    InterlockedExchange(&m_segmentMs, static_cast<LONG>(milliseconds));
}

// Returns 1 only after the session has started with a key frame, so the caller may be blocked for
// up to RECORD_START_WAIT_MS. The context is completed first, then shown to Sample, and the record
// thread starts once pictures are there.
int CH264Graph::StartRecording(const wchar_t* videoPath, const wchar_t* outputPath, unsigned device)
{
    LogWriteln(0, L"==========>>> 녹화시작 --- 1");
    ClearSendQueue();
    // An earlier recording that was not stopped is ended and handed over before the new one
    // begins.
    StopRecordThread();

    // Each recording keeps its temporary files in a folder of its own, so it
    // never reopens or hands over the files of one Reelsmith still converts.
    std::wstring base = RecordFolder();
    RemoveEmptyRecordingFolders(base);
    LONG number = ++m_recordings;
    // Process 1234 at tick 567890 with its third recording gives 1234-567890-3. The process id
    // separates programs running side by side, the tick a process id used again later, and the
    // number two starts within one tick.
    std::wstring token = std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(GetTickCount()) + L"-"
        + std::to_wstring(number);
    std::wstring folder = RecordingFolder(base, token);
    if (base.empty() || !CreateDirectoryTree(folder.c_str())) {
        LogWriteln(0, L"StartRecordH264 : cannot create %s", folder.c_str());
        return 0;
    }
    std::shared_ptr<H264RecordContext> context = std::make_shared<H264RecordContext>(folder, device);
    if (context->stop == nullptr || context->started == nullptr) {
        RemoveDirectoryW(folder.c_str());
        return 0;
    }
    context->job.programFolder = MainProgramFolder();
    context->job.videoPath = videoPath ? videoPath : L"";
    context->job.outputPath = outputPath ? outputPath : L"";
    context->job.english = g_video.english != 0;
    // The same entry that ApplyExtensionUnit sends with selector 2; the assembling uses it as the
    // most frames a second the camera gives.
    context->job.cameraRate = RecordCameraRate(g_video.extensionUnit[1]);
    context->segmentMs = static_cast<uint32_t>(m_segmentMs);
    {
        // The context is complete before Sample can see it, and m_recording is raised only once
        // m_record is in place.
        CCriticalSectionLock guard(m_sampleLock);
        m_record = context;
    }
    InterlockedExchange(&m_recording, 1);
    if (!IsRunning())
        Run();

    context->started.Wait(RECORD_START_WAIT_MS);
    bool started;
    {
        // The session is asked again, whatever ended the wait, so a key frame that came just after
        // the timeout still counts. Dropping m_record in the same locked step means that a later
        // sample cannot start a recording already given up.
        CCriticalSectionLock guard(m_sampleLock);
        started = context->session.Started();
        if (!started)
            m_record.reset();
    }
    if (!started) {
        // A graph that also sends keeps running for the other participants.
        if (!IsSending())
            Stop();
        InterlockedExchange(&m_recording, 0);
        RemoveDirectoryW(folder.c_str());
        ShowMessageBox(nullptr, g_video.english ? kNoPictureEnglish : kNoPicture, kCaption, MB_ICONERROR);
        return 0;
    }

    // The stopping side's share, beside the one Sample uses through m_record: StopRecording drops
    // that one first and still reaches the session through this.
    m_recordContext = context;
    m_recordThread.Attach(StartThread(context, &CH264Graph::RecordLoop));
    if (!m_recordThread.IsValid()) {
        // Without the thread the recording is not cut; the stop ends it.
        LogWriteln(0, L"H264 record thread : %d", static_cast<int>(GetLastError()));
    }
    LogWriteln(0, L"==========>>> **************녹화시작 ");
    return 1;
}

int CH264Graph::StopRecordThread()
{
    // The member is emptied before anything else, so a second call finds no recording and returns
    // NOTHING instead of closing the segment twice.
    std::shared_ptr<H264RecordContext> context = m_recordContext;
    m_recordContext.reset();
    if (!context)
        return H264_ASSEMBLE_NOTHING;
    if (!m_recordThread.IsValid()) {
        // No record thread exists to close the segment, so the calling thread does it, and
        // finished is set by the time this returns.
        FinishRecording(m_sampleLock, *context);
        return context->finished;
    }
    context->stop.Set();
    if (m_recordThread.Wait(RECORD_FINISH_WAIT_MS) != WAIT_OBJECT_0)
        LogWriteln(0, L"H264 record thread still assembling");
    m_recordThread.Close();
    // A thread still closing the segment goes on to hand it over; its
    // failure is logged.
    LONG finished = context->finished;
    // Still -1 after the wait is reported as STARTED, since the thread carries on; a finished
    // value such as H264_ASSEMBLE_NO_ROOM is passed on as it is.
    return finished < 0 ? int(H264_ASSEMBLE_STARTED) : int(finished);
}

int CH264Graph::StopRecording()
{
    InterlockedExchange(&m_recording, 0);
    {
        CCriticalSectionLock guard(m_sampleLock);
        m_record.reset();
    }
    int result = StopRecordThread();
    // Sending uses the same graph, so it is stopped only when nothing is being sent.
    if (!IsSending() && IsRunning())
        Stop();
    ClearSendQueue();
    return result;
}

// Looks once a second whether the segment has reached its length, so a cut may be asked for up to
// about a second late. A stop noticed in either wait leads to FinishRecording, which closes what
// is left.
void CH264Graph::RecordLoop(H264RecordContext& context)
{
    while (context.stop.Wait(1000) == WAIT_TIMEOUT) {
        bool due;
        {
            CCriticalSectionLock guard(m_sampleLock);
            due = context.session.SegmentDue(GetTickCount(), context.segmentMs);
            // Only a request: the session changes files later, inside the sample callback, since a
            // segment must begin with a key frame to be playable by itself.
            if (due)
                context.session.RequestRotation();
        }
        if (!due)
            continue;
        // The sample callback cuts at the next key frame.
        bool pending = true;
        while (pending && context.stop.Wait(10) == WAIT_TIMEOUT) {
            // The guard ends with each round, so the 10 ms wait happens outside the lock and the
            // callback gets in to make the cut.
            CCriticalSectionLock guard(m_sampleLock);
            pending = context.session.RotationRequested();
        }
        H264RecordSegment segment;
        bool closed;
        {
            CCriticalSectionLock guard(m_sampleLock);
            // False when the stop came before the key frame. The outer loop then ends as well,
            // because stop remains set, and FinishRecording closes the uncut segment.
            closed = context.session.TakeClosedSegment(segment);
        }
        if (closed && segment.writeFailed)
            context.writeFailed = true;
        // A segment with failed writes counts as NOTHING and loses its files below, like an empty
        // one; after FAILED or NO_ROOM the files stay.
        const H264AssembleResult handed =
            closed && !segment.writeFailed ? CallReelsmith(context.job, segment) : H264_ASSEMBLE_NOTHING;
        if (handed == H264_ASSEMBLE_NO_ROOM)
            context.noRoom = true;
        if (closed && handed == H264_ASSEMBLE_NOTHING)
            RemoveSegmentFiles(segment);
    }
    FinishRecording(m_sampleLock, context);
}

bool CH264Graph::FindExtensionUnit()
{
    if (!m_camera)
        return false;
    ComPtr<KsTopologyInfo> topology;
    if (FAILED(m_camera.As(topology, IID_KsTopologyInfo)))
        return false;
    DWORD nodes = 0;
    if (FAILED(topology->get_NumNodes(&nodes)))
        return false;
    for (DWORD node = 0; node < nodes; ++node) {
        GUID type = GUID_NULL;
        if (FAILED(topology->get_NodeType(node, &type)) || type != kNodeTypeDevSpecific)
            continue;
        ComPtr<KsNodeControl> control;
        if (SUCCEEDED(topology->CreateNodeInstance(node, IID_KsNodeControl, control.AsOut())) && control) {
            // The search goes on after a match, so of several device-specific nodes the last
            // usable one is kept. Node and control are set together, as a request needs both.
            m_unit = control;
            m_unitNode = node;
        }
    }
    return m_unit != nullptr;
}

// Returns 0 only when the camera has no extension unit to talk to; a selector outside 1 to 4 sends
// nothing and still gives 1.
int CH264Graph::ProcessExtensionUnit(uint32_t value, uint32_t selector)
{
    LogWriteln(0, L"===============================  ProcessExtensionUnit : %d , %d", static_cast<int>(selector),
               static_cast<int>(value));
    // The unit is looked up on first use and kept until ReleaseGraph.
    if (!m_unit && !FindExtensionUnit())
        return 0;
    // Selector 3 sets the picture size, which is noted here for the packets: value 3 means 640 by
    // 480. A value not in the table, such as 1, leaves the noted size alone but still goes to the
    // camera.
    if (selector == 3) {
        static const struct { uint32_t value; LONG width, height; } sizes[] = {
            {0, 160, 120}, {2, 320, 240}, {3, 640, 480}, {4, 720, 480}, {6, 1280, 720}};
        for (const auto& size : sizes) {
            if (size.value == value) {
                InterlockedExchange(&m_width, size.width);
                InterlockedExchange(&m_height, size.height);
            }
        }
    }
    if (selector >= 1 && selector <= 4) {
        KSP_NODE request = {};
        request.Property.Set = kExtensionUnitSet;
        request.Property.Id = selector;
        // The topology flag tells the driver that a node number follows the property, so the
        // request is a KSP_NODE and is passed with its full size.
        request.Property.Flags = KSPROPERTY_TYPE_SET | KSPROPERTY_TYPE_TOPOLOGY;
        request.NodeId = m_unitNode;
        ULONG data = value;
        ULONG returned = 0;
        m_unit->KsProperty(&request.Property, sizeof(request), &data, sizeof(data), &returned);
    }
    return 1;
}

// Entry n of the settings belongs to selector n + 1, so entry 2, the picture size, goes out with
// selector 3, ahead of the others.
void CH264Graph::ApplyExtensionUnit()
{
    ProcessExtensionUnit(g_video.extensionUnit[2], 3);
    ProcessExtensionUnit(g_video.extensionUnit[1], 2);
    ProcessExtensionUnit(g_video.extensionUnit[0], 1);
    ProcessExtensionUnit(g_video.extensionUnit[3], 4);
}

// The size last requested through ProcessExtensionUnit, or the initial 1280 by 720; it is not read
// from the stream.
void CH264Graph::GetStreamSize(int& width, int& height) const
{
    width = m_width;
    height = m_height;
}
