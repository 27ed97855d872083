// The capture kit over DirectShow's system device enumerator and a filter graph.
#include <windows.h>
#include <dshow.h>

#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include "classlib/com/ComPtr.h"
#include "dshowbase/DeviceList.h"
#include "dshowbase/MediaType.h"
#include "interfaces/vidcapture.h"

namespace {

std::string ToAnsi(const std::wstring& text)
{
    if (text.empty())
        return std::string();
    // The explicit length leaves the terminating null out of the count, so the result has no stray
    // null at its end. This first call only measures; the second converts.
    int length = WideCharToMultiByte(CP_ACP, 0, text.c_str(), int(text.size()), nullptr, 0, nullptr, nullptr);
    if (length <= 0)
        return std::string();
    std::string ansi(size_t(length), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.c_str(), int(text.size()), &ansi[0], length, nullptr, nullptr);
    return ansi;
}

// A camera of the kit's list: its name in the ANSI code page and its moniker.
struct KitDevice
{
    std::string name;
    ComPtr<IMoniker> moniker;
};

}  // namespace

class CVidCaptureImpl
{
public:
    // True only while a successful CoInitializeEx of this object still awaits its CoUninitialize.
    bool comStarted = false;
    ComPtr<IGraphBuilder> graph;
    std::vector<KitDevice> devices;  // entry 0 is the device enumerated last
    // Set only once the filter is in the graph and its formats are read; the other methods take a
    // non-null value to mean that a device is open.
    ComPtr<IBaseFilter> openFilter;
    std::vector<std::pair<int, int>> formats;  // entry 0 is the last capability

    int ListDevices();
    int ReadFormats(IBaseFilter* filter);
};

int CVidCaptureImpl::ListDevices()
{
    ComPtr<ICreateDevEnum> systemEnum;
    if (FAILED(CreateSystemDeviceEnumerator(systemEnum)))
        return CVidCapture::ErrorFailed;
    std::vector<DeviceEntry> category;
    if (::ListDevices(systemEnum, CLSID_VideoInputDeviceCategory, category) != S_OK)
        return CVidCapture::ErrorNoDevice;
    std::vector<KitDevice> listed;
    for (const DeviceEntry& device : category) {
        // Skipped entries take no index, so a device number here need not match the position in
        // the system's enumeration.
        if (FAILED(device.bagResult))
            continue;
        const std::wstring& name = !device.description.empty() ? device.description : device.friendlyName;
        if (name.empty())
            continue;
        listed.push_back(KitDevice{ToAnsi(name), device.moniker});
    }
    // Cameras enumerated as A, B, C are stored as C, B, A. The early returns above leave the
    // previous list as it was.
    devices.assign(listed.rbegin(), listed.rend());
    return devices.empty() ? CVidCapture::ErrorNoDevice : 0;
}

// Reads the sizes offered by the first unconnected output pin. An empty list still counts as
// success; OpenDevice takes only a negative result as failure.
int CVidCaptureImpl::ReadFormats(IBaseFilter* filter)
{
    ComPtr<IEnumPins> pins;
    if (FAILED(filter->EnumPins(&pins)) || !pins.Get())
        return CVidCapture::ErrorFailed;
    ComPtr<IPin> outputPin;
    for (;;) {
        ComPtr<IPin> pin;
        if (pins->Next(1, &pin, nullptr) != S_OK)
            break;
        PIN_DIRECTION direction;
        if (FAILED(pin->QueryDirection(&direction)) || direction != PINDIR_OUTPUT)
            continue;
        ComPtr<IPin> peer;
        if (pin->ConnectedTo(&peer) == S_OK && peer.Get())
            continue;
        outputPin = pin;
        break;
    }
    if (!outputPin.Get())
        return CVidCapture::ErrorFailed;

    // Cleared before the returns of 0 below, so that sizes from an earlier device cannot remain.
    formats.clear();
    ComPtr<IAMStreamConfig> config;
    if (FAILED(outputPin->QueryInterface(IID_IAMStreamConfig, config.AsOut())))
        return 0;  // a pin without the interface offers no formats
    int count = 0, capsSize = 0;
    if (FAILED(config->GetNumberOfCapabilities(&count, &capsSize)))
        return CVidCapture::ErrorFailed;
    if (count <= 0)
        return 0;
    // The capability block is as large as the pin says, never smaller than a video one.
    std::vector<BYTE> caps(size_t(capsSize) > sizeof(VIDEO_STREAM_CONFIG_CAPS) ? size_t(capsSize)
                                                                             : sizeof(VIDEO_STREAM_CONFIG_CAPS));
    std::vector<std::pair<int, int>> found;
    for (int i = 0; i < count; ++i) {
        AM_MEDIA_TYPE* type = nullptr;
        // The buffer is reused, so zeroing it keeps one capability's values from showing up in the
        // next.
        memset(caps.data(), 0, caps.size());
        if (FAILED(config->GetStreamCaps(i, &type, caps.data())) || !type)
            continue;
        // Other format types are passed over, so there may be fewer formats than capabilities and
        // the two indexes can differ. The size comes from the capability block, not from the media
        // type.
        if (IsEqualGUID(type->formattype, FORMAT_VideoInfo)) {
            const VIDEO_STREAM_CONFIG_CAPS* video = reinterpret_cast<const VIDEO_STREAM_CONFIG_CAPS*>(caps.data());
            found.emplace_back(int(video->InputSize.cx), int(video->InputSize.cy));
        }
        // GetStreamCaps allocates the media type for the caller, so it is freed for skipped format
        // types too.
        DeleteMediaType(type);
    }
    // Capabilities of 640x480 then 320x240 make 320x240 format 0.
    formats.assign(found.rbegin(), found.rend());
    return 0;
}

CVidCapture::CVidCapture() : m_impl(new CVidCaptureImpl)
{
}

CVidCapture::~CVidCapture()
{
    Release();
    delete m_impl;
}

int CVidCapture::Initialize()
{
    // Makes a repeated call start afresh and balances the COM start of the previous one.
    Release();
    HRESULT started = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    // A thread in another apartment already has COM; it is used as it is.
    if (FAILED(started) && started != RPC_E_CHANGED_MODE)
        return ErrorFailed;
    // RPC_E_CHANGED_MODE is a failure code, so this stays false and Release leaves the thread's
    // existing COM alone.
    m_impl->comStarted = SUCCEEDED(started);
    if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                m_impl->graph.AsOut())))
        return ErrorFailed;
    // When no camera is found the graph is kept, so GetDeviceCount then gives 0 rather than
    // ErrorNotOpen.
    return m_impl->ListDevices();
}

int CVidCapture::GetDeviceCount() const
{
    return m_impl->graph.Get() ? int(m_impl->devices.size()) : ErrorNotOpen;
}

int CVidCapture::GetDeviceEntry(int device, char* name, int nameSize, IMoniker** moniker) const
{
    if (device < 0 || size_t(device) >= m_impl->devices.size())
        return ErrorRange;
    const KitDevice& entry = m_impl->devices[size_t(device)];
    if (name && nameSize > 0) {
        // One byte is kept for the null: with nameSize 8, "Test Camera" becomes "Test Ca".
        size_t length = entry.name.size() < size_t(nameSize - 1) ? entry.name.size() : size_t(nameSize - 1);
        memcpy(name, entry.name.data(), length);
        name[length] = '\0';
    }
    // The caller receives its own reference and must release it.
    if (moniker) {
        *moniker = entry.moniker.Get();
        (*moniker)->AddRef();
    }
    return 0;
}

int CVidCapture::OpenDevice(int device)
{
    // The current device is closed before any check, so a failed call leaves none open.
    CloseDevice();
    if (!m_impl->graph.Get())
        return ErrorNotOpen;
    if (device < 0 || size_t(device) >= m_impl->devices.size())
        return ErrorRange;
    ComPtr<IBaseFilter> filter;
    if (FAILED(m_impl->devices[size_t(device)].moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter,
                                                                      filter.AsOut())))
        return ErrorFailed;
    if (FAILED(m_impl->graph->AddFilter(filter.Get(), L"Video Capture")))
        return ErrorFailed;
    // The filter is already in the graph here, so a failure has to take it out again.
    if (m_impl->ReadFormats(filter.Get()) < 0) {
        m_impl->graph->RemoveFilter(filter.Get());
        m_impl->formats.clear();
        return ErrorFailed;
    }
    m_impl->openFilter = filter;
    return 0;
}

int CVidCapture::GetFormatCount() const
{
    return m_impl->openFilter.Get() ? int(m_impl->formats.size()) : ErrorNotOpen;
}

int CVidCapture::GetFormat(int format, int* width, int* height) const
{
    if (!m_impl->openFilter.Get())
        return ErrorNotOpen;
    if (format < 0 || size_t(format) >= m_impl->formats.size())
        return ErrorRange;
    if (width)
        *width = m_impl->formats[size_t(format)].first;
    if (height)
        *height = m_impl->formats[size_t(format)].second;
    return 0;
}

int CVidCapture::CloseDevice()
{
    if (!m_impl->openFilter.Get())
        return 0;
    // The graph is stopped before the filter is removed from it.
    Stop();
    if (m_impl->graph.Get())
        m_impl->graph->RemoveFilter(m_impl->openFilter.Get());
    m_impl->openFilter.Reset();
    m_impl->formats.clear();
    return 0;
}

bool CVidCapture::IsRunning() const
{
    if (!m_impl->graph.Get())
        return false;
    ComPtr<IMediaControl> control;
    if (FAILED(m_impl->graph->QueryInterface(IID_IMediaControl, control.AsOut())))
        return false;
    // A timeout of 0 asks without waiting. Paused counts as running, since only State_Stopped is
    // excluded.
    OAFilterState state = State_Stopped;
    return SUCCEEDED(control->GetState(0, &state)) && state != State_Stopped;
}

bool CVidCapture::HasDevice() const
{
    return m_impl->openFilter.Get() != nullptr;
}

int CVidCapture::Stop()
{
    if (!m_impl->graph.Get())
        return 0;
    ComPtr<IMediaControl> control;
    if (FAILED(m_impl->graph->QueryInterface(IID_IMediaControl, control.AsOut())))
        return ErrorFailed;
    return SUCCEEDED(control->Stop()) ? 0 : ErrorFailed;
}

// Can be called repeatedly, also before Initialize. The filter, monikers and graph are let go
// before CoUninitialize, because COM pointers must not be released after it. COM is counted per
// thread, so this belongs on the thread that called Initialize.
void CVidCapture::Release()
{
    if (IsRunning())
        Stop();
    CloseDevice();
    m_impl->devices.clear();
    m_impl->graph.Reset();
    if (m_impl->comStarted) {
        m_impl->comStarted = false;
        CoUninitialize();
    }
}
