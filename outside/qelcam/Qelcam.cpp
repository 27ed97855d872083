// qelcam.dll stand-in: the camera library of RuvoVideo.
//
// The cameras are the system's video input devices in enumeration order, the
// order the device library numbers them in. A preview or capture runs a
// graph of the selected camera and the library's frame grabber
// (FrameGrabber.h), the camera asked for RGB24 at the size and rate given,
// and hands the camera's own pictures to the callback, when the camera
// listed RGB24 at that size as its resolutions were enumerated. A camera
// listed only by a test (below), or one that did not list that format or
// cannot deliver it, gets synthetic frames (TestPattern.h) at the asked size
// and rate on a thread of the library instead, with a transcript line saying
// why. A test can drive the
// stand-in without any device:
//   OUTSIDE_QELCAM_RES<n>   resolution text of device n, as it is written
//                           out (0x01 and 0x02 included); also makes device
//                           n selectable;
//   OUTSIDE_QELCAM_LOG      transcript, one line per call.
// dshow.h pulls in strsafe.h, which would forbid the CRT formatting functions.
#define STRSAFE_NO_DEPRECATE
#include <windows.h>
#include <dshow.h>

#include <stdio.h>
#include <string.h>

#include <atomic>
#include <map>
#include <string>
#include <vector>

#include "classlib/Sync.h"
#include "classlib/com/ComPtr.h"
#include "dshowbase/DeviceList.h"
#include "dshowbase/MediaType.h"
#include "interfaces/qelcam.h"
#include "outside/include/transcript.h"
#include "outside/qelcam/FrameGrabber.h"
#include "outside/qelcam/TestPattern.h"

namespace {

void Log(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    AppendTranscriptLineToEnvV(L"OUTSIDE_QELCAM_LOG", format, args);
    va_end(args);
}

// The resolution text a test gave for a device, when it gave one.
bool TestResolutionText(int device, std::string& text)
{
    char name[64];
    _snprintf(name, sizeof(name), "OUTSIDE_QELCAM_RES%d", device);
    name[sizeof(name) - 1] = '\0';
    char value[QEL_RESOLUTION_TEXT_BYTES];
    DWORD n = GetEnvironmentVariableA(name, value, sizeof(value));
    if (n == 0 || n >= sizeof(value))
        return false;
    text.assign(value, n);
    return true;
}

// COM for the calling thread, for the duration of one call.
class ComScope
{
public:
    ComScope() : m_ok(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {}
    ~ComScope()
    {
        if (m_ok)
            CoUninitialize();
    }

private:
    bool m_ok;
};

template <class T>
void SafeRelease(T*& p)
{
    if (p != nullptr) {
        p->Release();
        p = nullptr;
    }
}

// The video input device with that enumeration number, bound to its filter.
IBaseFilter* BindVideoInputDevice(int device)
{
    IBaseFilter* filter = nullptr;
    std::vector<DeviceEntry> devices;
    if (ListDevices(CLSID_VideoInputDeviceCategory, devices) == S_OK && device >= 0
        && static_cast<size_t>(device) < devices.size())
        devices[static_cast<size_t>(device)].moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter,
                                                                   reinterpret_cast<void**>(&filter));
    return filter;
}

const char* SubtypeName(const GUID& subtype)
{
    if (subtype == MEDIASUBTYPE_RGB24) return "MEDIASUBTYPE_RGB24";
    if (subtype == MEDIASUBTYPE_RGB32) return "MEDIASUBTYPE_RGB32";
    if (subtype == MEDIASUBTYPE_RGB565) return "MEDIASUBTYPE_RGB565";
    if (subtype == MEDIASUBTYPE_RGB555) return "MEDIASUBTYPE_RGB555";
    if (subtype == MEDIASUBTYPE_YUY2) return "MEDIASUBTYPE_YUY2";
    if (subtype == MEDIASUBTYPE_MJPG) return "MEDIASUBTYPE_MJPG";
    if (subtype == MEDIASUBTYPE_UYVY) return "MEDIASUBTYPE_UYVY";
    return nullptr;
}

// The capture formats of a device's first output pin with stream
// configuration, in the camera's order.
bool DeviceResolutionText(int device, std::string& text)
{
    ComScope com;
    IBaseFilter* filter = BindVideoInputDevice(device);
    if (filter == nullptr)
        return false;
    IEnumPins* pins = nullptr;
    IPin* pin = nullptr;
    bool found = false;
    if (SUCCEEDED(filter->EnumPins(&pins))) {
        while (!found && pins->Next(1, &pin, nullptr) == S_OK) {
            PIN_DIRECTION direction;
            IAMStreamConfig* config = nullptr;
            if (SUCCEEDED(pin->QueryDirection(&direction)) && direction == PINDIR_OUTPUT &&
                SUCCEEDED(pin->QueryInterface(IID_IAMStreamConfig, reinterpret_cast<void**>(&config)))) {
                int count = 0, size = 0;
                if (SUCCEEDED(config->GetNumberOfCapabilities(&count, &size)) && size > 0 && size <= 4096) {
                    found = true;
                    BYTE caps[4096];
                    for (int i = 0; i < count; ++i) {
                        AM_MEDIA_TYPE* type = nullptr;
                        if (FAILED(config->GetStreamCaps(i, &type, caps)) || type == nullptr)
                            continue;
                        const char* name = SubtypeName(type->subtype);
                        if (name != nullptr && type->formattype == FORMAT_VideoInfo && type->pbFormat != nullptr &&
                            type->cbFormat >= sizeof(VIDEOINFOHEADER)) {
                            const VIDEOINFOHEADER* info = reinterpret_cast<const VIDEOINFOHEADER*>(type->pbFormat);
                            char record[128];
                            _snprintf(record, sizeof(record), "%ld\x01%ld\x01%s\x02", info->bmiHeader.biWidth,
                                      labs(info->bmiHeader.biHeight), name);
                            record[sizeof(record) - 1] = '\0';
                            if (text.size() + strlen(record) < QEL_RESOLUTION_TEXT_BYTES)
                                text += record;
                        }
                        DeleteMediaType(type);
                    }
                }
                SafeRelease(config);
            }
            SafeRelease(pin);
        }
        SafeRelease(pins);
    }
    SafeRelease(filter);
    return found;
}

bool DeviceExists(int device)
{
    std::string text;
    if (TestResolutionText(device, text))
        return true;
    ComScope com;
    IBaseFilter* filter = BindVideoInputDevice(device);
    bool exists = filter != nullptr;
    SafeRelease(filter);
    return exists;
}

// One run of the frame thread: what it was started with and its stop event.
// The thread owns it and frees it as it ends, so a stop from inside the
// callback (which cannot wait for its own thread) leaves nothing behind.
struct FrameRun
{
    CManualResetEvent stop;
    QelFrameCallback callback = nullptr;
    int camera = -1;   // the device captured from; -1: synthetic frames
    int width = 320;
    int height = 240;
    double fps = 15;
};

CCriticalSection g_lock;  // guards the values below and starting and stopping the frame thread
CHandle g_thread;
DWORD g_threadId = 0;
HANDLE g_stop = nullptr;  // the running thread's stop event (owned by its FrameRun)
int g_selected = -1;
int g_width = 320;
int g_height = 240;
// The formats each camera listed when its resolutions were last enumerated
// (the library's initialisation does that for every camera).
std::map<int, std::string> g_cameraFormats;
// The camera's streaming thread while it is in the callback (a stop from
// there cannot wait for the graph, which waits for that thread).
std::atomic<DWORD> g_callbackThreadId{0};

// The first output pin of the camera with stream configuration: its capture pin.
ComPtr<IPin> CapturePin(IBaseFilter* camera, ComPtr<IAMStreamConfig>& config)
{
    ComPtr<IEnumPins> pins;
    if (FAILED(camera->EnumPins(&pins)))
        return ComPtr<IPin>();
    ComPtr<IPin> pin;
    while (pins->Next(1, &pin, nullptr) == S_OK) {
        PIN_DIRECTION direction;
        if (SUCCEEDED(pin->QueryDirection(&direction)) && direction == PINDIR_OUTPUT &&
            SUCCEEDED(pin->QueryInterface(IID_IAMStreamConfig, config.AsOut())))
            return pin;
    }
    return ComPtr<IPin>();
}

// Runs the camera into the frame grabber until the run's stop. False, with
// a transcript line, when the graph cannot be built or started.
bool CaptureFromCamera(FrameRun& run)
{
    ComScope com;
    const char* failed = nullptr;
    HRESULT hr = S_OK;
    ComPtr<IGraphBuilder> graph;
    IBaseFilter* bound = BindVideoInputDevice(run.camera);
    ComPtr<IBaseFilter> camera(bound);
    SafeRelease(bound);
    ComPtr<IAMStreamConfig> config;
    ComPtr<IPin> output;
    CMediaType type = MakeRgbVideoType(run.width, run.height, 24,
                                       static_cast<REFERENCE_TIME>(10000000.0 / (run.fps > 0 ? run.fps : 15)));
    ComPtr<CFrameGrabber> grabber(new CFrameGrabber(run.width, run.height, [&run](BITMAPINFOHEADER* header, BYTE* bits) {
        if (run.stop.Wait(0) != WAIT_TIMEOUT)
            return;
        g_callbackThreadId = GetCurrentThreadId();
        run.callback(header, bits);
        g_callbackThreadId = 0;
    }));
    ComPtr<IMediaFilter> clock;
    ComPtr<IMediaControl> control;
    if (camera.Get() == nullptr)
        failed = "camera not bound";
    else if (FAILED(hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                          graph.AsOut())))
        failed = "no filter graph";
    else if (FAILED(hr = graph->AddFilter(camera.Get(), L"Camera")) ||
             FAILED(hr = graph->AddFilter(grabber.Get(), L"Frames")))
        failed = "AddFilter";
    else if ((output = CapturePin(camera.Get(), config)).Get() == nullptr)
        failed = "no capture pin";
    else if (FAILED(hr = config->SetFormat(&type)))
        failed = "SetFormat";
    else if (FAILED(hr = graph->ConnectDirect(output.Get(), &grabber->Input(), &type)))
        failed = "ConnectDirect";
    else if (FAILED(hr = graph->QueryInterface(IID_IMediaFilter, clock.AsOut())) ||
             FAILED(hr = clock->SetSyncSource(nullptr)))
        failed = "SetSyncSource";
    else if (FAILED(hr = graph->QueryInterface(IID_IMediaControl, control.AsOut())) ||
             FAILED(hr = control->Run()))
        failed = "Run";
    if (failed != nullptr) {
        Log("camera %d: %s failed (0x%08lx): synthetic frames of %dx%d", run.camera, failed,
            static_cast<unsigned long>(hr), run.width, run.height);
        if (control.Get() != nullptr)
            control->Stop();
        if (graph.Get() != nullptr) {
            graph->RemoveFilter(grabber.Get());
            graph->RemoveFilter(camera.Get());
        }
        return false;
    }
    run.stop.Wait();
    control->Stop();
    graph->RemoveFilter(grabber.Get());
    graph->RemoveFilter(camera.Get());
    return true;
}

DWORD WINAPI FrameThread(LPVOID argument)
{
    FrameRun* run = static_cast<FrameRun*>(argument);
    if (run->camera >= 0 && CaptureFromCamera(*run)) {
        delete run;
        return 0;
    }
    const int stride = TestPatternStride(run->width, 24);
    BITMAPINFOHEADER header = {};
    header.biSize = sizeof(header);
    header.biWidth = run->width;
    header.biHeight = run->height;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    header.biSizeImage = static_cast<DWORD>(stride) * run->height;
    BYTE* bits = static_cast<BYTE*>(HeapAlloc(GetProcessHeap(), 0, header.biSizeImage));
    if (bits == nullptr)
        run->stop.Wait();  // the stop event stays valid until the stop
    double period = 1000.0 / (run->fps > 0 ? run->fps : 15);
    LARGE_INTEGER frequency, start, now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    for (uint32_t frame = 0; bits != nullptr; ++frame) {
        QueryPerformanceCounter(&now);
        double elapsed = 1000.0 * (now.QuadPart - start.QuadPart) / frequency.QuadPart;
        double due = frame * period;
        DWORD wait = due > elapsed ? static_cast<DWORD>(due - elapsed) : 0;
        if (run->stop.Wait(wait) != WAIT_TIMEOUT)
            break;
        DrawTestPattern(bits, run->width, run->height, frame);
        // A caller may look at or change the header; give it a fresh one each time.
        BITMAPINFOHEADER copy = header;
        run->callback(&copy, bits);
    }
    if (bits != nullptr)
        HeapFree(GetProcessHeap(), 0, bits);
    delete run;
    return 0;
}

// Under g_lock: tells the running thread to stop and hands back its handle,
// to be waited for outside the lock (a callback may call into the library).
CHandle DetachFrames()
{
    CHandle thread(g_thread.Detach());
    if (!thread.IsValid())
        return thread;
    SetEvent(g_stop);
    // A callback that stops the camera from the frame thread cannot wait for
    // itself; its thread ends when the callback returns.
    if (GetCurrentThreadId() == g_threadId || GetCurrentThreadId() == g_callbackThreadId)
        thread.Close();
    g_stop = nullptr;
    g_threadId = 0;
    return thread;
}

void StopFrames()
{
    CHandle thread;
    {
        CCriticalSectionLock hold(g_lock);
        thread = DetachFrames();
    }
    if (thread.IsValid())
        thread.Wait();
}

int StartFrames(double fps, QelFrameCallback callback)
{
    StopFrames();
    CCriticalSectionLock hold(g_lock);
    if (g_thread.IsValid())
        return 0;  // another thread started the camera meanwhile
    if (callback == nullptr || g_selected < 0)
        return 0;
    FrameRun* run = new FrameRun;
    run->callback = callback;
    // Only a camera that listed RGB24 at this size runs; the others (a
    // camera a test only lists, one without that format) get synthetic frames.
    std::string scripted;
    auto listed = g_cameraFormats.find(g_selected);
    std::string wanted = std::to_string(g_width) + "\x01" + std::to_string(g_height) + "\x01MEDIASUBTYPE_RGB24\x02";
    bool real = !TestResolutionText(g_selected, scripted) && listed != g_cameraFormats.end() &&
                ("\x02" + listed->second).find("\x02" + wanted) != std::string::npos;
    run->camera = real ? g_selected : -1;
    if (!real)
        Log("camera %d lists no RGB24 %dx%d: synthetic frames", g_selected, g_width, g_height);
    run->width = g_width;
    run->height = g_height;
    run->fps = fps;
    if (!run->stop.IsValid()) {
        delete run;
        return 0;
    }
    HANDLE stop = run->stop;
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, FrameThread, run, 0, &id);
    if (thread == nullptr) {
        delete run;
        return 0;
    }
    g_thread.Attach(thread);
    g_threadId = id;
    g_stop = stop;
    return 1;
}


}  // namespace

OUTSIDE_API int Qel_FrameGrabMode(int mode)
{
    Log("FrameGrabMode %d", mode);
    return 1;
}

OUTSIDE_API int Qel_Initialize(HWND parent, int value)
{
    Log("Initialize %d", value);
    return 1;
}

OUTSIDE_API int Qel_Finalize(void)
{
    Log("Finalize");
    StopFrames();
    CCriticalSectionLock hold(g_lock);
    g_selected = -1;
    return 1;
}

OUTSIDE_API int Qel_EnumVideoResolution(int device, char* text)
{
    std::string found;
    bool scripted = TestResolutionText(device, found);
    bool ok = scripted || DeviceResolutionText(device, found);
    Log("EnumVideoResolution %d %d", device, ok ? static_cast<int>(found.size()) : 0);
    {
        CCriticalSectionLock hold(g_lock);
        if (ok && !scripted)
            g_cameraFormats[device] = found;
        else
            g_cameraFormats.erase(device);
    }
    if (!ok || text == nullptr || found.empty())
        return 0;
    if (found.size() > QEL_RESOLUTION_TEXT_BYTES - 1)
        found.resize(QEL_RESOLUTION_TEXT_BYTES - 1);
    memcpy(text, found.c_str(), found.size() + 1);
    return static_cast<int>(found.size());
}

OUTSIDE_API int Qel_SelectDevices(int video, int audio, char* names)
{
    int result = video >= 0 && DeviceExists(video) ? 1 : 0;
    Log("SelectDevices %d %d -> %d", video, audio, result);
    CCriticalSectionLock hold(g_lock);
    if (result > 0)
        g_selected = video;
    return result;
}

OUTSIDE_API int Qel_SetPreviewParent(HWND parent)
{
    Log("SetPreviewParent");
    return 1;
}

OUTSIDE_API int Qel_SetVideoFormat(int width, int height, const char* subtypeName)
{
    Log("SetVideoFormat %d %d %s", width, height, subtypeName ? subtypeName : "(null)");
    CCriticalSectionLock hold(g_lock);
    // Odd or absurd sizes would make frames no encoder takes; keep the last good one.
    if (width >= 16 && height >= 16 && width <= 4096 && height <= 4096) {
        g_width = width;
        g_height = height;
    }
    return 1;
}

OUTSIDE_API int Qel_SetPreviewRect(int left, int top, int width, int height)
{
    Log("SetPreviewRect %d %d %d %d", left, top, width, height);
    return 1;
}

OUTSIDE_API int Qel_StartPreview(int zero, double fps, QelFrameCallback callback)
{
    Log("StartPreview %d %.3f", zero, fps);
    return StartFrames(fps, callback);
}

OUTSIDE_API int Qel_SetCapFile(const char* path)
{
    Log("SetCapFile %s", path ? path : "(null)");
    return 1;
}

OUTSIDE_API int Qel_StartCaptureEx(const char* videoCodec, const char* audioCodec, double fps,
                                   QelFrameCallback callback)
{
    Log("StartCaptureEx %s %s %.3f", videoCodec ? videoCodec : "(null)", audioCodec ? audioCodec : "(null)", fps);
    return StartFrames(fps, callback);
}

OUTSIDE_API int Qel_StopPreview(void)
{
    Log("StopPreview");
    StopFrames();
    return 1;
}

OUTSIDE_API int Qel_ReleaseDevices(void)
{
    Log("ReleaseDevices");
    return 1;
}

OUTSIDE_API int Qel_UnselectDevices(void)
{
    Log("UnselectDevices");
    CCriticalSectionLock hold(g_lock);
    g_selected = -1;
    return 1;
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        DisableThreadLibraryCalls(instance);
        break;
    }
    return TRUE;
}
