// Preview through vantcamx to its frame callback, beside a bare graph doing
// the same work (test camera → Sample Grabber → Null Renderer), at 640×480
// and 1280×720, 30 frames/s. For each side: frames delivered per second,
// latency from the frame's due time at the camera to the callback (p50,
// p99), and process CPU time per frame. The camera writes the time frame 0
// is due to its transcript; frame n is due n frame times later, and each
// picture carries its n.
//
//   VantcamxPreview_bench.exe [seconds per run]
//
// Run in a throwaway prefix (scripts/winenv.sh) under a display: it
// registers the test cameras there.
#include <windows.h>

#include <control.h>
#include <qedit.h>
#include <uuids.h>

#include <stdio.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/BenchClock.h"
#include "capture/vantcamx/VantcamxTestSupport.h"
#include "classlib/Sync.h"
#include "dshowbase/MediaType.h"
#include "dshowbase/PinUtils.h"
#include "testsupport/TestFolders.h"

namespace {

constexpr CLSID kSampleGrabber = {0xc1f400a0, 0x3f08, 0x11d3, {0x9f, 0x0b, 0x00, 0x60, 0x08, 0x03, 0x9e, 0x37}};
constexpr CLSID kNullRenderer = {0xc1f400a4, 0x3f08, 0x11d3, {0x9f, 0x0b, 0x00, 0x60, 0x08, 0x03, 0x9e, 0x37}};
constexpr LONGLONG kFrameTime = 333333;   // 30 frames/s

std::wstring g_transcript;

// The performance counter in 100 ns units, as the camera reads it.
LONGLONG Now100ns()
{
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return static_cast<LONGLONG>(static_cast<double>(counter.QuadPart) * 10000000.0 /
                                 static_cast<double>(frequency.QuadPart));
}

// What one side's callback saw: each frame's counter and arrival time.
struct Arrivals
{
    CCriticalSection lock;   // guards the vectors (streaming thread against the driver)
    std::vector<uint32_t> counters;
    std::vector<LONGLONG> times;
    bool measuring = false;
    long width = 0, height = 0;

    void Record(const BITMAPINFOHEADER& header, const BYTE* bits)
    {
        LONGLONG now = Now100ns();
        uint32_t counter = 0;
        if (!ReadTestPatternCounter(bits, header.biWidth, header.biHeight, &counter))
            return;
        CCriticalSectionLock hold(lock);
        width = header.biWidth;
        height = header.biHeight;
        if (!measuring)
            return;
        counters.push_back(counter);
        times.push_back(now);
    }
};

Arrivals g_arrivals;

void __stdcall VantcamxFrame(const BITMAPINFOHEADER* header, const BYTE* bits)
{
    g_arrivals.Record(*header, bits);
}

class BareCallback : public ISampleGrabberCB
{
public:
    STDMETHODIMP QueryInterface(REFIID iid, void** object) override
    {
        if (iid == IID_IUnknown || iid == IID_ISampleGrabberCB) {
            *object = static_cast<ISampleGrabberCB*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP SampleCB(double, IMediaSample*) override { return E_NOTIMPL; }
    STDMETHODIMP BufferCB(double, BYTE* buffer, long) override
    {
        g_arrivals.Record(m_header, buffer);
        return S_OK;
    }
    BITMAPINFOHEADER m_header{};
};

struct Figures
{
    double fps = 0;
    double p50Ms = 0, p99Ms = 0;
    double cpuMsPerFrame = 0;
    long width = 0, height = 0;
};

// The frame-due bases the camera wrote: (frame, time) in order.
std::vector<std::pair<uint32_t, LONGLONG>> FrameBases()
{
    std::vector<std::pair<uint32_t, LONGLONG>> bases;
    std::ifstream in(std::string(g_transcript.begin(), g_transcript.end()));
    std::string line;
    while (std::getline(in, line)) {
        unsigned frame = 0;
        long long time = 0;
        if (sscanf(line.c_str(), "frame base %u %lld", &frame, &time) == 2) {
            if (frame == 0)
                bases.clear();   // a new run of the camera
            bases.emplace_back(frame, time);
        }
    }
    return bases;
}

// Measures `seconds` of arrivals once the first frame came; run() starts
// the side, stop() ends it.
template <class Start, class Stop>
Figures Measure(int seconds, Start start, Stop stop)
{
    DeleteFileW(g_transcript.c_str());
    {
        CCriticalSectionLock hold(g_arrivals.lock);
        g_arrivals.counters.clear();
        g_arrivals.times.clear();
        g_arrivals.measuring = false;
        g_arrivals.width = 0;
    }
    start();
    // Start-up excluded: the clock starts with the first frame.
    PumpUntil([] {
        CCriticalSectionLock hold(g_arrivals.lock);
        return g_arrivals.width != 0;
    }, 10000);
    double cpuStart = ProcessCpuSeconds();
    LONGLONG wallStart = Now100ns();
    {
        CCriticalSectionLock hold(g_arrivals.lock);
        g_arrivals.measuring = true;
    }
    PumpUntil([] { return false; }, static_cast<DWORD>(seconds) * 1000);
    Figures figures;
    std::vector<uint32_t> counters;
    std::vector<LONGLONG> times;
    {
        CCriticalSectionLock hold(g_arrivals.lock);
        g_arrivals.measuring = false;
        counters = g_arrivals.counters;
        times = g_arrivals.times;
        figures.width = g_arrivals.width;
        figures.height = g_arrivals.height;
    }
    LONGLONG wall = Now100ns() - wallStart;
    double cpu = ProcessCpuSeconds() - cpuStart;
    stop();

    std::vector<std::pair<uint32_t, LONGLONG>> bases = FrameBases();
    std::vector<double> latencies;
    for (size_t i = 0; i < counters.size(); ++i) {
        const std::pair<uint32_t, LONGLONG>* base = nullptr;
        for (const auto& each : bases)
            if (each.first <= counters[i])
                base = &each;
        if (base != nullptr)
            latencies.push_back(static_cast<double>(times[i] - base->second -
                                                    static_cast<LONGLONG>(counters[i] - base->first) * kFrameTime) /
                                10000.0);
    }
    std::sort(latencies.begin(), latencies.end());
    figures.fps = static_cast<double>(counters.size()) * 10000000.0 / static_cast<double>(wall);
    if (!latencies.empty()) {
        figures.p50Ms = latencies[latencies.size() / 2];
        figures.p99Ms = latencies[std::min(latencies.size() - 1, latencies.size() * 99 / 100)];
    }
    figures.cpuMsPerFrame = counters.empty() ? 0 : cpu * 1000.0 / static_cast<double>(counters.size());
    return figures;
}

// The bare graph: the same camera, format and rate, straight into the grabber.
class BareGraph
{
public:
    bool Start(int width, int height)
    {
        std::vector<DeviceEntry> devices;
        ListDevices(CLSID_VideoInputDeviceCategory, devices);
        ComPtr<IBaseFilter> camera;
        for (const DeviceEntry& device : devices)
            if (device.friendlyName == L"Test Camera")
                device.moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, camera.AsOut());
        ComPtr<IBaseFilter> grabberFilter, renderer;
        if (!camera || FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                               m_graph.AsOut())) ||
            FAILED(CoCreateInstance(kSampleGrabber, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                    grabberFilter.AsOut())) ||
            FAILED(CoCreateInstance(kNullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, renderer.AsOut())) ||
            FAILED(grabberFilter.As(m_grabber, IID_ISampleGrabber)))
            return false;
        ComPtr<IPin> output = FirstPin(camera, PINDIR_OUTPUT);
        ComPtr<IAMStreamConfig> config;
        CMediaType format = MakeRgbVideoType(width, height, 24, kFrameTime);
        if (FAILED(output.As(config, IID_IAMStreamConfig)) || FAILED(config->SetFormat(&format)))
            return false;
        m_callback.m_header = format.VideoInfo()->bmiHeader;
        CMediaType taken;
        taken.majortype = MEDIATYPE_Video;
        taken.subtype = MEDIASUBTYPE_RGB24;
        m_grabber->SetMediaType(&taken);
        m_grabber->SetCallback(&m_callback, 1);
        m_graph->AddFilter(camera, L"camera");
        m_graph->AddFilter(grabberFilter, L"grabber");
        m_graph->AddFilter(renderer, L"renderer");
        if (FAILED(m_graph->ConnectDirect(output, FirstPin(grabberFilter, PINDIR_INPUT), nullptr)) ||
            FAILED(m_graph->ConnectDirect(FirstPin(grabberFilter, PINDIR_OUTPUT), FirstPin(renderer, PINDIR_INPUT),
                                          nullptr)))
            return false;
        ComPtr<IMediaControl> control;
        return SUCCEEDED(m_graph.As(control, IID_IMediaControl)) && SUCCEEDED(control->Run());
    }

    void Stop()
    {
        ComPtr<IMediaControl> control;
        if (m_graph && SUCCEEDED(m_graph.As(control, IID_IMediaControl)))
            control->Stop();
        if (m_grabber)
            m_grabber->SetCallback(nullptr, 1);
        m_grabber.Reset();
        m_graph.Reset();
    }

private:
    BareCallback m_callback;
    ComPtr<IGraphBuilder> m_graph;
    ComPtr<ISampleGrabber> m_grabber;
};

void Print(const char* side, const Figures& f)
{
    printf("  %-9s %4ldx%-4ld %6.2f frames/s  latency p50 %6.2f ms  p99 %6.2f ms  CPU %6.3f ms/frame\n", side, f.width,
           f.height, f.fps, f.p50Ms, f.p99Ms, f.cpuMsPerFrame);
}

}  // namespace

int main(int argc, char** argv)
{
    int seconds = argc > 1 ? atoi(argv[1]) : 5;
    CoInitialize(nullptr);
    // The camera's transcript, in a folder of this run's own.
    testsupport::ScratchFolder scratch(L"vantcamx_bench");
    g_transcript = scratch.File(L"vcam.log");
    SetEnvironmentVariableW(L"OUTSIDE_VCAM_LOG", g_transcript.c_str());
    std::wstring vcam = testsupport::ProgramFolder() + L"\\tests\\vcam.ax";
    if (RegisterTestCameras(L"rgb,colour", std::wstring(), vcam) != 0) {
        printf("cannot register the test cameras (are the tests built?)\n");
        return 1;
    }
    ParentWindow parent;
    const int sizes[][2] = {{640, 480}, {1280, 720}};
    bool same = true;
    for (const auto& size : sizes) {
        int width = size[0], height = size[1];
        Figures library = Measure(seconds,
                                  [&] {
                                      TVR_Initialize(parent.Get(), 1);
                                      char names[200];
                                      TVR_SelectDevices(0, -1, names);
                                      TVR_SetPreviewParent(parent.Get());
                                      TVR_SetVideoFormat(width, height);
                                      TVR_SetPreviewRect(0, 0, 0, 0);
                                      TVR_StartPreview(0, 30.0, VantcamxFrame);
                                  },
                                  [] {
                                      TVR_StopPreview();
                                      TVR_UnselectDevices();
                                      TVR_Finalize();
                                  });
        BareGraph bare;
        Figures peer = Measure(seconds, [&] { bare.Start(width, height); }, [&] { bare.Stop(); });
        // Output compared once: both sides saw frames of the asked size.
        same = same && library.width == width && library.height == height && peer.width == width &&
               peer.height == height;
        printf("%dx%d, 30 frames/s, %d s a side:\n", width, height, seconds);
        Print("vantcamx", library);
        Print("bare", peer);
        printf("  ratio vantcamx/bare: frames/s %.3f  p50 %.3f  p99 %.3f  CPU/frame %.3f\n",
               peer.fps > 0 ? library.fps / peer.fps : 0.0, peer.p50Ms > 0 ? library.p50Ms / peer.p50Ms : 0.0,
               peer.p99Ms > 0 ? library.p99Ms / peer.p99Ms : 0.0,
               peer.cpuMsPerFrame > 0 ? library.cpuMsPerFrame / peer.cpuMsPerFrame : 0.0);
    }
    UnregisterTestCameras(vcam);
    DeleteFileW(g_transcript.c_str());
    CoUninitialize();
    if (!same) {
        printf("the two sides did not deliver frames of the asked size\n");
        return 1;
    }
    return 0;
}
