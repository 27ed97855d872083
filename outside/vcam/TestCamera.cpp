/*
 * Implements a DirectShow capture source that draws a numbered test picture into RGB24 samples.
 * The filter reads its class values in its constructor and hands the parsed format list to its
 * capture pin. The pin keeps the format to deliver in m_format, which SetFormat and the connection
 * both write under m_formatLock; GetMediaType offers it first, so a reconnect picks up a new
 * choice. FillBuffer copies that format, waits, then draws and stamps the sample. Where both locks
 * are needed, the filter lock is taken before m_formatLock.
 */
#include "outside/vcam/TestCamera.h"

#include <dvdmedia.h>
#include <stdio.h>
#include <string.h>
#include <uuids.h>

#include "classlib/Sync.h"
#include "dshowbase/Allocator.h"
#include "dshowbase/Register.h"
#include "outside/vcam/CameraPage.h"
#include "outside/vcam/TestPattern.h"
#include "outside/vcam/VcamInstances.h"
#include "outside/vcam/VcamLog.h"

namespace {

// A list that does not parse gives way to the default list as a whole, so no partly read list
// reaches the pin.
std::vector<CameraFormat> FormatsOf(REFCLSID clsid)
{
    std::vector<CameraFormat> formats;
    if (!ParseCameraFormats(GetClassValue(clsid, L"Capabilities", kDefaultCameraFormats), formats))
        ParseCameraFormats(kDefaultCameraFormats, formats);
    return formats;
}

} // namespace

// ------------------------------------------------------- CTestCameraStream

CTestCameraStream::CTestCameraStream(CTestCamera* filter, std::vector<CameraFormat> formats, bool hasPage)
    : CCameraStream(filter), m_formats(std::move(formats)), m_hasPage(hasPage)
{
    // 640×480 when listed, as most cameras start; else the first size it delivers.
    const CameraFormat* initial = nullptr;
    // Walks the member, because the parameter was moved from in the initialiser list. With 320×240
    // listed before 640×480, the first becomes initial and the second then replaces it.
    for (const CameraFormat& format : m_formats) {
        if (!format.Deliverable())
            continue;
        if (initial == nullptr || (format.width == 640 && format.height == 480))
            initial = &format;
    }
    // With nothing deliverable listed, m_format stays empty and FillBuffer answers
    // VFW_E_NOT_CONNECTED.
    if (initial != nullptr)
        m_format = TypeOf(*initial, kDefaultFrameTime);
}

HRESULT CTestCameraStream::QueryPinInterface(REFIID iid, void** object)
{
    if (iid == IID_IAMStreamConfig)
        return GiveInterface(static_cast<IAMStreamConfig*>(this), object);
    if (iid == IID_ISpecifyPropertyPages && m_hasPage)
        return GiveInterface(static_cast<ISpecifyPropertyPages*>(this), object);
    return CCameraStream::QueryPinInterface(iid, object);
}

CMediaType CTestCameraStream::TypeOf(const CameraFormat& format, REFERENCE_TIME frameTime) const
{
    LONG w = format.width;
    LONG h = format.height;
    switch (format.kind) {
    case CameraFormatKind::Rgb24:
        return MakeRgbVideoType(w, h, 24, frameTime);
    case CameraFormatKind::Yuy2:
        return MakeVideoType(MEDIASUBTYPE_YUY2, MAKEFOURCC('Y', 'U', 'Y', '2'), 16, w, h,
                             static_cast<DWORD>(w * h * 2), frameTime);
    case CameraFormatKind::Mjpg:
        return MakeVideoType(MEDIASUBTYPE_MJPG, MAKEFOURCC('M', 'J', 'P', 'G'), 24, w, h,
                             static_cast<DWORD>(w * h * 3), frameTime);
    case CameraFormatKind::Rgb24VideoInfo2: {
        CMediaType type = MakeRgbVideoType(w, h, 24, frameTime);
        // info points into the format block of type, so the needed fields are gathered in info2
        // before AllocFormat is called on that same type.
        const VIDEOINFOHEADER* info = type.VideoInfo();
        VIDEOINFOHEADER2 info2{};
        info2.AvgTimePerFrame = info->AvgTimePerFrame;
        info2.dwBitRate = info->dwBitRate;
        info2.dwPictAspectRatioX = static_cast<DWORD>(w);
        info2.dwPictAspectRatioY = static_cast<DWORD>(h);
        info2.bmiHeader = info->bmiHeader;
        type.formattype = FORMAT_VideoInfo2;
        BYTE* block = type.AllocFormat(sizeof(VIDEOINFOHEADER2));
        if (block != nullptr)
            memcpy(block, &info2, sizeof(info2));
        return type;
    }
    }
    return CMediaType();
}

bool CTestCameraStream::IsDeliverableSize(LONG width, LONG height) const
{
    for (const CameraFormat& format : m_formats)
        if (format.Deliverable() && format.width == width && format.height == height)
            return true;
    return false;
}

HRESULT CTestCameraStream::CheckMediaType(const AM_MEDIA_TYPE& type)
{
    CMediaType candidate(type);
    const VIDEOINFOHEADER* info = candidate.VideoInfo();
    if (candidate.majortype != MEDIATYPE_Video || candidate.subtype != MEDIASUBTYPE_RGB24 || info == nullptr)
        return VFW_E_TYPE_NOT_ACCEPTED;
    const BITMAPINFOHEADER& header = info->bmiHeader;
    // Bottom-up only: Wine has no colour converter to turn a picture over.
    if (header.biBitCount != 24 || header.biCompression != BI_RGB || header.biHeight <= 0)
        return VFW_E_TYPE_NOT_ACCEPTED;
    if (!IsDeliverableSize(header.biWidth, header.biHeight))
        return VFW_E_TYPE_NOT_ACCEPTED;
    // Zero passes as an unstated rate, which SetMediaType and ApplyFormat replace with the current
    // one. The limits themselves, 166666 and 10000000, are accepted, while 100000 is refused.
    if (info->AvgTimePerFrame != 0 &&
        (info->AvgTimePerFrame < kMinFrameTime || info->AvgTimePerFrame > kMaxFrameTime))
        return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

HRESULT CTestCameraStream::GetMediaType(int index, CMediaType& type)
{
    if (index < 0)
        return E_INVALIDARG;
    CMediaType current = CurrentFormat();
    if (index == 0) {
        type = current;
        return S_OK;
    }
    // Then every size it delivers, at the current rate.
    REFERENCE_TIME frameTime = current.VideoInfo() != nullptr ? current.VideoInfo()->AvgTimePerFrame : kDefaultFrameTime;
    // Counts deliverable entries from 1, as index 0 is the current format. If entries 1 and 3 of
    // m_formats are the deliverable ones, index 2 returns entry 3.
    int n = 0;
    for (const CameraFormat& format : m_formats) {
        if (!format.Deliverable())
            continue;
        if (++n == index) {
            type = TypeOf(format, frameTime);
            return S_OK;
        }
    }
    return VFW_S_NO_MORE_ITEMS;
}

HRESULT CTestCameraStream::SetMediaType(const CMediaType& type)
{
    CMediaType agreed(type);
    auto* info = reinterpret_cast<VIDEOINFOHEADER*>(agreed.pbFormat);
    if (agreed.VideoInfo() == nullptr)
        return VFW_E_TYPE_NOT_ACCEPTED;
    {
        // The lock covers reading the old rate and storing the new format as one step, and is
        // released before the base class is called.
        CCriticalSectionLock hold(m_formatLock);
        if (info->AvgTimePerFrame == 0) {
            const VIDEOINFOHEADER* current = m_format.VideoInfo();
            info->AvgTimePerFrame = current != nullptr ? current->AvgTimePerFrame : kDefaultFrameTime;
        }
        m_format = agreed;
    }
    return CCameraStream::SetMediaType(agreed);
}

CMediaType CTestCameraStream::CurrentFormat()
{
    CCriticalSectionLock hold(m_formatLock);
    return m_format;
}

HRESULT CTestCameraStream::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props)
{
    // Sizes the buffers from m_type, not from m_format. A request for one buffer becomes three,
    // while a request for five stays five.
    const VIDEOINFOHEADER* info = m_type.VideoInfo();
    if (info == nullptr)
        return VFW_E_NOT_CONNECTED;
    // At least three: Wine's Smart Tee keeps one while it copies into another.
    props->cBuffers = props->cBuffers > 3 ? props->cBuffers : 3;
    props->cbBuffer = static_cast<long>(info->bmiHeader.biSizeImage);
    return SetAllocatorProperties(allocator, props, 2, props->cbBuffer);
}

HRESULT CTestCameraStream::FillBuffer(IMediaSample* sample)
{
    // A local copy keeps size and rate consistent for the whole frame without holding the lock
    // during the wait.
    CMediaType format = CurrentFormat();
    const VIDEOINFOHEADER* info = format.VideoInfo();
    if (info == nullptr)
        return VFW_E_NOT_CONNECTED;
    REFERENCE_TIME frameTime = info->AvgTimePerFrame > 0 ? info->AvgTimePerFrame : kDefaultFrameTime;
    // A true result ends the call before the sample is touched. m_frame is read after the wait,
    // not before it.
    if (WaitForFrame(frameTime))
        return VFW_E_WRONG_STATE;

    BYTE* bits = nullptr;
    HRESULT hr = sample->GetPointer(&bits);
    if (FAILED(hr))
        return hr;
    int width = info->bmiHeader.biWidth;
    int height = info->bmiHeader.biHeight;
    long size = static_cast<long>(PatternFrameSize(width, height));
    // The picture is drawn straight into the sample, so its capacity is checked before the first
    // write.
    if (sample->GetSize() < size)
        return E_UNEXPECTED;
    // The same m_frame picks the picture and the time stamp, so it is incremented after both.
    // Frame 3 at 333333 per frame thus starts at 999999.
    RenderTestPattern(bits, width, height, m_frame);
    sample->SetActualDataLength(size);
    StampSample(sample, m_frame, frameTime, true);
    ++m_frame;
    return S_OK;
}

STDMETHODIMP CTestCameraStream::SetFormat(AM_MEDIA_TYPE* type)
{
    if (type == nullptr)
        return E_POINTER;
    // ApplyFormat changes a copy, so the values logged below are those the caller sent, and
    // refusals are logged as well as successes.
    HRESULT hr = ApplyFormat(type);
    CMediaType asked(*type);
    const VIDEOINFOHEADER* info = asked.VideoInfo();
    if (info != nullptr) {
        // Zero-filled so that a four-byte code copied in below is terminated; "RGB24" needs six of
        // the eight bytes.
        char kind[8] = {};
        DWORD compression = info->bmiHeader.biCompression;
        if (compression == BI_RGB)
            snprintf(kind, sizeof(kind), "RGB%d", info->bmiHeader.biBitCount);
        else
            memcpy(kind, &compression, 4);
        VcamLog("setformat %s %ldx%ld size %lu sample %lu frame %ld: 0x%08lx", kind, info->bmiHeader.biWidth, info->bmiHeader.biHeight,
                static_cast<unsigned long>(info->bmiHeader.biSizeImage), static_cast<unsigned long>(asked.lSampleSize),
                static_cast<long>(info->AvgTimePerFrame), static_cast<unsigned long>(hr));
    }
    return hr;
}

HRESULT CTestCameraStream::ApplyFormat(AM_MEDIA_TYPE* type)
{
    CCriticalSectionLock hold(m_filter->FilterLock());
    if (!m_filter->IsStopped())
        return VFW_E_NOT_STOPPED;
    if (CheckMediaType(*type) != S_OK)
        return VFW_E_INVALIDMEDIATYPE;
    CMediaType wanted(*type);
    auto* info = reinterpret_cast<VIDEOINFOHEADER*>(wanted.pbFormat);
    // A type that passed the check has a deliverable size, so the constructor found one too and
    // previous has a video header to read.
    CMediaType previous = CurrentFormat();
    if (info->AvgTimePerFrame == 0)
        info->AvgTimePerFrame = previous.VideoInfo()->AvgTimePerFrame;
    // The size is computed here whatever the caller wrote: 320×240 gives lines of 960 bytes and
    // 230,400 in all. Doing it before the comparison below keeps a wrong biSizeImage from looking
    // like a change.
    info->bmiHeader.biSizeImage = static_cast<DWORD>(PatternFrameSize(info->bmiHeader.biWidth, info->bmiHeader.biHeight));
    wanted.lSampleSize = info->bmiHeader.biSizeImage;
    {
        // Stored before the peer is asked, because GetMediaType offers m_format first when the
        // graph reconnects.
        CCriticalSectionLock formatHold(m_formatLock);
        m_format = wanted;
    }
    if (!IsConnected())
        return S_OK;
    // Only the rate changed: the buffers stay as they are, and the stream
    // takes the new frame time with its next frame, as a camera does.
    const VIDEOINFOHEADER* was = previous.VideoInfo();
    const VIDEOINFOHEADER* now = wanted.VideoInfo();
    if (was != nullptr && now != nullptr && previous.subtype == wanted.subtype &&
        memcmp(&was->bmiHeader, &now->bmiHeader, sizeof(BITMAPINFOHEADER)) == 0)
        return S_OK;
    // Connected: the peer must take the new format, then the graph reconnects.
    if (ConnectedPin()->QueryAccept(&wanted) != S_OK) {
        // Puts the old format back, so a refused request leaves GetFormat and the stream as they
        // were. S_FALSE from the peer counts as a refusal.
        CCriticalSectionLock formatHold(m_formatLock);
        m_format = previous;
        return VFW_E_INVALIDMEDIATYPE;
    }
    IFilterGraph* graph = m_filter->Graph();
    return graph != nullptr ? graph->Reconnect(this) : S_OK;
}

STDMETHODIMP CTestCameraStream::GetFormat(AM_MEDIA_TYPE** type)
{
    if (type == nullptr)
        return E_POINTER;
    *type = CreateMediaTypeCopy(CurrentFormat());
    return *type != nullptr ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CTestCameraStream::GetPages(CAUUID* pages)
{
    return CameraPageList(pages);
}

STDMETHODIMP CTestCameraStream::GetNumberOfCapabilities(int* count, int* size)
{
    if (count == nullptr || size == nullptr)
        return E_POINTER;
    *count = static_cast<int>(m_formats.size());
    *size = sizeof(VIDEO_STREAM_CONFIG_CAPS);
    return S_OK;
}

// caps must have room for a VIDEO_STREAM_CONFIG_CAPS, the size GetNumberOfCapabilities reports.
// Entries that are listed but not delivered are described here too.
STDMETHODIMP CTestCameraStream::GetStreamCaps(int index, AM_MEDIA_TYPE** type, BYTE* caps)
{
    if (type == nullptr || caps == nullptr)
        return E_POINTER;
    *type = nullptr;
    if (index < 0)
        return E_INVALIDARG;
    if (index >= static_cast<int>(m_formats.size()))
        return S_FALSE;
    const CameraFormat& format = m_formats[static_cast<size_t>(index)];
    CMediaType listed = TypeOf(format, kDefaultFrameTime);
    *type = CreateMediaTypeCopy(listed);
    if (*type == nullptr)
        return E_OUTOFMEMORY;
    auto* config = reinterpret_cast<VIDEO_STREAM_CONFIG_CAPS*>(caps);
    memset(config, 0, sizeof(*config));
    SIZE size = {format.width, format.height};
    config->guid = listed.formattype;
    config->VideoStandard = 0;
    // Input, cropping and output all carry the one size, since an entry can be neither cropped nor
    // scaled.
    config->InputSize = size;
    config->MinCroppingSize = size;
    config->MaxCroppingSize = size;
    config->CropGranularityX = 1;
    config->CropGranularityY = 1;
    config->CropAlignX = 1;
    config->CropAlignY = 1;
    config->MinOutputSize = size;
    config->MaxOutputSize = size;
    config->MinFrameInterval = kMinFrameTime;
    config->MaxFrameInterval = kMaxFrameTime;
    // Bits per second at the slowest and fastest rate, within a LONG.
    LONGLONG frameBits = static_cast<LONGLONG>(listed.lSampleSize) * 8;
    // A picture of 921,600 bytes has 7,372,800 bits, which is also the rate at one frame a second;
    // the fastest rate gives 442,369,769. 1920×1080 in RGB24 would reach about 2,986 million there
    // and is capped at 0x7fffffff.
    LONGLONG slowest = frameBits * 10000000 / kMaxFrameTime;
    LONGLONG fastest = frameBits * 10000000 / kMinFrameTime;
    config->MinBitsPerSecond = static_cast<LONG>(slowest < 0x7fffffff ? slowest : 0x7fffffff);
    config->MaxBitsPerSecond = static_cast<LONG>(fastest < 0x7fffffff ? fastest : 0x7fffffff);
    return S_OK;
}

// -------------------------------------------------------------- CTestCamera

CTestCamera::CTestCamera(REFCLSID clsid) : CCameraSource(clsid, L"Test Camera")
{
    // PinPage and Crossbar must be exactly "1" to take effect, whereas Pages is on for any value
    // but "0".
    AddStream(new CTestCameraStream(this, FormatsOf(clsid), GetClassValue(clsid, L"PinPage", L"0") == L"1"));
    if (GetClassValue(clsid, L"Crossbar", L"0") == L"1")
        m_analogInput = std::make_unique<CAnalogVideoInPin>(this);
    m_hasPages = GetClassValue(clsid, L"Pages", L"1") != L"0";
}

// The analog pin is numbered after the base class's pins; GetPin relies on the same order.
int CTestCamera::GetPinCount()
{
    return CCameraSource::GetPinCount() + (m_analogInput ? 1 : 0);
}

CBasePin* CTestCamera::GetPin(int index)
{
    if (m_analogInput && index == CCameraSource::GetPinCount())
        return m_analogInput.get();
    return CCameraSource::GetPin(index);
}

STDMETHODIMP CTestCamera::JoinFilterGraph(IFilterGraph* graph, LPCWSTR name)
{
    HRESULT hr = CCameraSource::JoinFilterGraph(graph, name);
    // A null graph means the filter is leaving, and an input already connected needs no second
    // crossbar.
    if (FAILED(hr) || graph == nullptr || !m_analogInput || m_analogInput->IsConnected())
        return hr;
    // The graph holds the crossbar; the connection is undone when either filter leaves it.
    ComPtr<IBaseFilter> crossbar(new CCrossbar());
    auto* filter = static_cast<CCrossbar*>(crossbar.Get());
    // A failure from here on is logged but not returned: the result stays that of the base class's
    // join.
    HRESULT added = graph->AddFilter(crossbar, L"Crossbar");
    if (SUCCEEDED(added))
        added = filter->VideoOutput()->Connect(m_analogInput.get(), nullptr);
    VcamLog("crossbar joined: 0x%08lx", static_cast<unsigned long>(added));
    return hr;
}

HRESULT CTestCamera::QueryOwnInterface(REFIID iid, void** object)
{
    if (iid == IID_ISpecifyPropertyPages && m_hasPages)
        return GiveInterface(static_cast<ISpecifyPropertyPages*>(this), object);
    return CCameraSource::QueryOwnInterface(iid, object);
}

STDMETHODIMP CTestCamera::GetPages(CAUUID* pages)
{
    return CameraPageList(pages);
}
