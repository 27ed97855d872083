// Preview through vantcamx to its frame callback, beside a bare graph doing
// the same work (test camera → Sample Grabber → Null Renderer), at 640×480
// and 1280×720, 30 frames/s. For each side: frames delivered per second,
// latency from the frame's due time at the camera to the callback (p50,
// p99), and process CPU time per frame. The camera writes the time frame 0
// is due to its transcript; frame n is due n frame times later, and each
// picture carries its n.
//
// What each side delivered is judged against the camera's own picture of
// that n (RenderTestPattern draws frame n the same every time; neither side
// converts, both ask for the camera's 24-bit RGB): the header's size and
// format, the number readable, the numbers rising one by one, and in every
// row four pixels side by side, their place moving from row to row and frame
// to frame, equal byte for byte. The callback only copies those pixels and
// reads the number, on both sides alike (tens of microseconds a frame, a
// cache line a row; printed), and the comparison runs after the side has
// stopped. A difference is a WRONG: line naming the size, the side, the
// frame and what differs, and the run ends with status 1. Frames the camera
// made that never reached the callback are wrong too, unless the machine
// did not keep up: the other side lost frames at the same size as well, or
// a thread asking to wake every 5 ms once waited a frame time or more while
// the side ran; then they are printed without a judgement.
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
#include "bench/BenchVerdict.h"
#include "bench/KeepUpWatch.h"
#include "capture/vantcamx/VantcamxTestSupport.h"
#include "classlib/Sync.h"
#include "dshowbase/MediaType.h"
#include "dshowbase/PinUtils.h"
#include "testsupport/TestFolders.h"

namespace {

constexpr CLSID kSampleGrabber = {0xc1f400a0, 0x3f08, 0x11d3, {0x9f, 0x0b, 0x00, 0x60, 0x08, 0x03, 0x9e, 0x37}};
constexpr CLSID kNullRenderer = {0xc1f400a4, 0x3f08, 0x11d3, {0x9f, 0x0b, 0x00, 0x60, 0x08, 0x03, 0x9e, 0x37}};
constexpr LONGLONG kFrameTime = 333333;   // 30 frames/s
constexpr int kFrameMs = 33;
constexpr int kSamplesPerRow = 4;          // pixels of each row a frame's check copies, side by side
constexpr int kMaxLinesOfAKind = 5;        // WRONG: lines of one kind a side prints before it sums up the rest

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

// The columns of each row's sampled pixels in the side's index-th frame,
// row by row from the top: side by side (one cache line to read a row, the
// callback's cost), at a place that moves from row to row and frame to
// frame, so that a run's frames together look at every column. Without a
// division, as the callback walks it for every row.
class SampleWalk
{
public:
    SampleWalk(int width, uint32_t index)
        : m_places(width - kSamplesPerRow + 1), m_first(static_cast<int>(index * 101u % static_cast<uint32_t>(m_places)))
    {
    }
    int Column(int j) const { return m_first + j; }
    void NextRow()
    {
        m_first += 37 % m_places;
        if (m_first >= m_places)
            m_first -= m_places;
    }

private:
    int m_places, m_first;
};

// One frame that reached a side's callback while it was measured.
struct Delivery
{
    uint32_t index = 0;       // its place among the side's deliveries
    LONGLONG time = 0;        // arrival
    long width = 0, height = 0;
    int bitCount = 0;
    DWORD compression = 0;
    bool checked = false;     // of the asked size and format: its bits were read
    bool readable = false;    // its number could be read
    uint32_t counter = 0;
    size_t samples = 0;       // where its sampled pixels start in Arrivals::samples
};

// What one side's callback saw.
struct Arrivals
{
    CCriticalSection lock;   // guards everything below (streaming thread against the driver)
    std::vector<Delivery> deliveries;
    std::vector<uint8_t> samples;   // kSamplesPerRow BGR pixels of every row, top row first, per checked delivery
    LONGLONG copyTime = 0;          // 100 ns units spent copying them
    bool measuring = false;
    long askedWidth = 0, askedHeight = 0;
    long width = 0, height = 0;
    uint32_t seen = 0;

    void Record(const BITMAPINFOHEADER& header, const BYTE* bits)
    {
        LONGLONG now = Now100ns();
        CCriticalSectionLock hold(lock);
        width = header.biWidth;
        height = header.biHeight;
        if (!measuring)
            return;
        Delivery delivery;
        delivery.index = seen++;
        delivery.time = now;
        delivery.width = header.biWidth;
        delivery.height = header.biHeight;
        delivery.bitCount = header.biBitCount;
        delivery.compression = header.biCompression;
        // A header of another size says nothing of how long the buffer is: its bits are left alone.
        delivery.checked = bits != nullptr && header.biWidth == askedWidth && header.biHeight == askedHeight &&
                           header.biBitCount == 24 && header.biCompression == BI_RGB;
        if (delivery.checked) {
            LONGLONG copyStart = Now100ns();
            delivery.readable = ReadTestPatternCounter(bits, askedWidth, askedHeight, &delivery.counter);
            delivery.samples = samples.size();
            samples.resize(samples.size() + static_cast<size_t>(askedHeight) * kSamplesPerRow * 3);
            uint8_t* to = samples.data() + delivery.samples;
            const size_t stride = PatternStride(askedWidth);
            SampleWalk walk(askedWidth, delivery.index);
            for (int y = 0; y < askedHeight; ++y, walk.NextRow()) {
                const BYTE* line = bits + static_cast<size_t>(askedHeight - 1 - y) * stride;
                for (int j = 0; j < kSamplesPerRow; ++j, to += 3)
                    memcpy(to, line + static_cast<size_t>(walk.Column(j)) * 3, 3);
            }
            copyTime += Now100ns() - copyStart;
        }
        deliveries.push_back(delivery);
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
    double copyUsPerFrame = 0;   // the check's copy in the callback
    long width = 0, height = 0;
    int longestWaitMs = 0;       // the longest a thread asking to wake every 5 ms waited while the side ran
    int lost = 0;                // numbers passed over between two frames delivered
    uint32_t firstLost = 0;
    std::vector<Delivery> deliveries;
    std::vector<uint8_t> samples;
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

// Measures `seconds` of arrivals of frames of width x height once the first
// frame came; start() starts the side, stop() ends it.
template <class Start, class Stop>
Figures Measure(int seconds, long width, long height, Start start, Stop stop)
{
    DeleteFileW(g_transcript.c_str());
    {
        CCriticalSectionLock hold(g_arrivals.lock);
        g_arrivals.deliveries.clear();
        g_arrivals.deliveries.reserve(static_cast<size_t>(seconds) * 40 + 60);
        g_arrivals.samples.clear();
        g_arrivals.samples.reserve((static_cast<size_t>(seconds) * 40 + 60) * static_cast<size_t>(height) *
                                   kSamplesPerRow * 3);
        g_arrivals.copyTime = 0;
        g_arrivals.measuring = false;
        g_arrivals.askedWidth = width;
        g_arrivals.askedHeight = height;
        g_arrivals.width = 0;
        g_arrivals.seen = 0;
    }
    start();
    // Start-up excluded: the clock starts with the first frame.
    PumpUntil([] {
        CCriticalSectionLock hold(g_arrivals.lock);
        return g_arrivals.width != 0;
    }, 10000);
    // Whether the machine keeps up while the side runs.
    CKeepUpWatch watch;
    double cpuStart = ProcessCpuSeconds();
    LONGLONG wallStart = Now100ns();
    {
        CCriticalSectionLock hold(g_arrivals.lock);
        g_arrivals.measuring = true;
    }
    PumpUntil([] { return false; }, static_cast<DWORD>(seconds) * 1000);
    Figures figures;
    LONGLONG copyTime = 0;
    {
        CCriticalSectionLock hold(g_arrivals.lock);
        g_arrivals.measuring = false;
        figures.deliveries.swap(g_arrivals.deliveries);
        figures.samples.swap(g_arrivals.samples);
        copyTime = g_arrivals.copyTime;
        figures.width = g_arrivals.width;
        figures.height = g_arrivals.height;
    }
    LONGLONG wall = Now100ns() - wallStart;
    double cpu = ProcessCpuSeconds() - cpuStart;
    figures.longestWaitMs = watch.Stop();
    stop();

    std::vector<std::pair<uint32_t, LONGLONG>> bases = FrameBases();
    std::vector<double> latencies;
    for (const Delivery& delivery : figures.deliveries) {
        if (!delivery.readable)
            continue;
        const std::pair<uint32_t, LONGLONG>* base = nullptr;
        for (const auto& each : bases)
            if (each.first <= delivery.counter)
                base = &each;
        if (base != nullptr)
            latencies.push_back(static_cast<double>(delivery.time - base->second -
                                                    static_cast<LONGLONG>(delivery.counter - base->first) * kFrameTime) /
                                10000.0);
    }
    std::sort(latencies.begin(), latencies.end());
    const size_t frames = figures.deliveries.size();
    figures.fps = static_cast<double>(frames) * 10000000.0 / static_cast<double>(wall);
    if (!latencies.empty()) {
        figures.p50Ms = latencies[latencies.size() / 2];
        figures.p99Ms = latencies[std::min(latencies.size() - 1, latencies.size() * 99 / 100)];
    }
    figures.cpuMsPerFrame = frames == 0 ? 0 : cpu * 1000.0 / static_cast<double>(frames);
    figures.copyUsPerFrame = frames == 0 ? 0 : static_cast<double>(copyTime) / 10.0 / static_cast<double>(frames);
    return figures;
}

// The numbers a side passed over between two frames it delivered.
void CountLost(Figures& figures)
{
    bool havePrevious = false;
    uint32_t previous = 0;
    for (const Delivery& delivery : figures.deliveries) {
        if (!delivery.readable)
            continue;
        if (havePrevious && delivery.counter > previous + 1) {
            if (figures.lost == 0)
                figures.firstLost = previous + 1;
            figures.lost += static_cast<int>(delivery.counter - previous - 1);
        }
        if (!havePrevious || delivery.counter > previous)
            previous = delivery.counter;
        havePrevious = true;
    }
}

// Says what a side delivered wrong: each kind of fault a WRONG: line for its
// first few frames, then one line with how many more.
class SideJudge
{
public:
    SideJudge(CBenchVerdict& verdict, const char* side, long width, long height)
        : m_verdict(verdict), m_side(side), m_width(width), m_height(height)
    {
    }

    void Judge(const Figures& figures)
    {
        const std::vector<Delivery>& deliveries = figures.deliveries;
        if (deliveries.empty()) {
            m_verdict.Wrong("%ldx%ld, %s side: no frame reached the callback in the measured time", m_width, m_height,
                            m_side);
            return;
        }
        std::vector<uint8_t> picture(PatternFrameSize(m_width, m_height));
        bool havePrevious = false;
        uint32_t previous = 0;
        for (const Delivery& delivery : deliveries) {
            std::string which = Which(delivery, havePrevious, previous);
            if (!delivery.checked) {
                Report(kSize, "%ldx%ld, %s side, %s: delivered as %ldx%ld, %d bits, compression 0x%lx; asked %ldx%ld, "
                              "24-bit RGB bottom-up",
                       m_width, m_height, m_side, which.c_str(), delivery.width, delivery.height, delivery.bitCount,
                       static_cast<unsigned long>(delivery.compression), m_width, m_height);
                continue;
            }
            if (!delivery.readable) {
                Report(kNumber, "%ldx%ld, %s side, %s: its frame number cannot be read from the picture", m_width,
                       m_height, m_side, which.c_str());
                continue;
            }
            const uint32_t n = delivery.counter;
            if (havePrevious && n == previous)
                Report(kOrder, "%ldx%ld, %s side, frame %u: delivered twice in a row", m_width, m_height, m_side, n);
            else if (havePrevious && n < previous)
                Report(kOrder, "%ldx%ld, %s side, frame %u: delivered after frame %u (out of order, or once more)",
                       m_width, m_height, m_side, n, previous);
            ComparePixels(delivery, figures.samples, picture);
            if (!havePrevious || n > previous)
                previous = n;
            havePrevious = true;
        }
        for (int kind = 0; kind < kKinds; ++kind)
            if (m_count[kind] > kMaxLinesOfAKind)
                m_verdict.Wrong("%ldx%ld, %s side: %d more frames %s", m_width, m_height, m_side,
                                m_count[kind] - kMaxLinesOfAKind, kKindWords[kind]);
    }

private:
    enum Kind { kSize, kNumber, kOrder, kPixels, kKinds };
    static constexpr const char* kKindWords[kKinds] = {
        "of another size or format", "without a readable number", "delivered twice or out of order",
        "unlike the camera's picture"};

    // A frame whose number is not known: named by its place and the last number before it.
    static std::string Which(const Delivery& delivery, bool havePrevious, uint32_t previous)
    {
        char text[80];
        if (havePrevious)
            snprintf(text, sizeof(text), "delivery %u (after frame %u)", delivery.index, previous);
        else
            snprintf(text, sizeof(text), "delivery %u (the first measured)", delivery.index);
        return text;
    }

    void Report(Kind kind, const char* format, ...)
#ifdef __MINGW_PRINTF_FORMAT
        __attribute__((format(__MINGW_PRINTF_FORMAT, 3, 4)))
#endif
    {
        if (m_count[kind]++ >= kMaxLinesOfAKind)
            return;   // counted; summed up at the end
        char text[400];
        va_list arguments;
        va_start(arguments, format);
        vsnprintf(text, sizeof(text), format, arguments);
        va_end(arguments);
        m_verdict.Wrong("%s", text);
    }

    // The sampled pixels against the camera's picture of the frame's number.
    void ComparePixels(const Delivery& delivery, const std::vector<uint8_t>& samples, std::vector<uint8_t>& picture)
    {
        RenderTestPattern(picture.data(), m_width, m_height, delivery.counter);
        const size_t stride = PatternStride(m_width);
        const uint8_t* got = samples.data() + delivery.samples;
        int differing = 0, firstRow = -1, firstColumn = -1, rows = 0, lastRow = -1;
        uint8_t was[3] = {}, drawn[3] = {};
        SampleWalk walk(m_width, delivery.index);
        for (int y = 0; y < m_height; ++y, walk.NextRow()) {
            const uint8_t* line = picture.data() + static_cast<size_t>(m_height - 1 - y) * stride;
            for (int j = 0; j < kSamplesPerRow; ++j, got += 3) {
                const int x = walk.Column(j);
                const uint8_t* expected = line + static_cast<size_t>(x) * 3;
                if (memcmp(got, expected, 3) == 0)
                    continue;
                if (differing++ == 0) {
                    firstRow = y;
                    firstColumn = x;
                    memcpy(was, got, 3);
                    memcpy(drawn, expected, 3);
                }
                if (y != lastRow)
                    ++rows;
                lastRow = y;
            }
        }
        if (differing > 0)
            Report(kPixels,
                   "%ldx%ld, %s side, frame %u: unlike the camera's picture, first at row %d (from the top), column "
                   "%d: BGR %u,%u,%u where the camera drew %u,%u,%u; %d of the %ld sampled pixels differ, in %d rows",
                   m_width, m_height, m_side, delivery.counter, firstRow, firstColumn, was[0], was[1], was[2], drawn[0],
                   drawn[1], drawn[2], differing, m_height * kSamplesPerRow, rows);
    }

    CBenchVerdict& m_verdict;
    const char* m_side;
    long m_width, m_height;
    int m_count[kKinds] = {};
};

// A side's lost frames, judged beside the other side's at the same size.
void JudgeSideLost(const char* side, long width, long height, const Figures& mine, const Figures& other,
                   CBenchVerdict& verdict)
{
    JudgeLost(verdict,
              {std::to_string(width) + "x" + std::to_string(height) + ", " + side + " side", "lost", mine.lost,
               "frame " + std::to_string(mine.firstLost), "the other side", other.lost},
              mine.longestWaitMs, kFrameMs);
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
    printf("  %-9s %4ldx%-4ld %6.2f frames/s  latency p50 %6.2f ms  p99 %6.2f ms  CPU %6.3f ms/frame  lost %d  "
           "check's copy %.1f us/frame\n",
           side, f.width, f.height, f.fps, f.p50Ms, f.p99Ms, f.cpuMsPerFrame, f.lost, f.copyUsPerFrame);
}

}  // namespace

int main(int argc, char** argv)
{
    int seconds = argc > 1 ? atoi(argv[1]) : 5;
    if (seconds < 1)
        seconds = 5;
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
    CBenchVerdict verdict;
    for (const auto& size : sizes) {
        int width = size[0], height = size[1];
        Figures library = Measure(seconds, width, height,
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
        Figures peer = Measure(seconds, width, height, [&] { bare.Start(width, height); }, [&] { bare.Stop(); });
        CountLost(library);
        CountLost(peer);
        printf("%dx%d, 30 frames/s, %d s a side:\n", width, height, seconds);
        Print("vantcamx", library);
        Print("bare", peer);
        printf("  ratio vantcamx/bare: frames/s %.3f  p50 %.3f  p99 %.3f  CPU/frame %.3f\n",
               peer.fps > 0 ? library.fps / peer.fps : 0.0, peer.p50Ms > 0 ? library.p50Ms / peer.p50Ms : 0.0,
               peer.p99Ms > 0 ? library.p99Ms / peer.p99Ms : 0.0,
               peer.cpuMsPerFrame > 0 ? library.cpuMsPerFrame / peer.cpuMsPerFrame : 0.0);
        SideJudge(verdict, "vantcamx", width, height).Judge(library);
        SideJudge(verdict, "bare", width, height).Judge(peer);
        JudgeSideLost("vantcamx", width, height, library, peer, verdict);
        JudgeSideLost("bare", width, height, peer, library, verdict);
    }
    UnregisterTestCameras(vcam);
    DeleteFileW(g_transcript.c_str());
    CoUninitialize();
    return verdict.Status();
}
