// VxMpeg2TS.ax: the transport stream filter on the project's DirectShow base
// classes, with its property page and registration. See VxMpeg2TS.h.
// dshow.h brings strsafe.h, which would rename the CRT formatting functions.
#define STRSAFE_NO_DEPRECATE

#include "media/tsfilter/VxMpeg2TS.h"

#include <windows.h>
#include <dshow.h>
#include <dvdmedia.h>

#include <string.h>

#include <atomic>
#include <new>

#include "classlib/Sync.h"
#include "classlib/com/ClassFactory.h"
#include "classlib/com/PropertyPage.h"
#include "dshowbase/Allocator.h"
#include "dshowbase/MediaType.h"
#include "dshowbase/Register.h"
#include "dshowbase/TransformFilter.h"
#include "media/tsfilter/TsDemux.h"

namespace {

// Demultiplex feeds the whole stream, but only the PES data of this PID comes back through OnPes.
const uint32_t kVideoPid = 0x401;
// 188 bytes is the transport packet size, so this is 962560 bytes or 5120 whole packets. A sample
// that starts on a packet boundary is therefore also cut on packet boundaries.
const int kCopyBufferSize = 5120 * 188;
const long kOutputBuffers = 5;
// 1316000 bytes, the largest access unit that DeliverPes can pass downstream.
const long kOutputBufferSize = 7000 * 188;
// The same value is the first field of kSubtypeAvc1; the two have to change together, because
// GetOutputType puts both into one media type.
const DWORD kFourccAvc1 = 0x31435641;
// {31435641-0000-0010-8000-00AA00389B71}
const GUID kSubtypeAvc1 = { 0x31435641, 0x0000, 0x0010, { 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71 } };

class CVxMpeg2TS;

// One working filter per process: the system builds one graph at a time.
// Touched by the constructor, the destructor and the streaming thread, which
// the graph never runs at the same time.
struct ProcessState
{
    // Null when creation or adding the channel failed; Demultiplex then drops its input.
    TsDemux* demux;
    // The filter that receives what OnPes gets, which is the one constructed last.
    CVxMpeg2TS* target;
    // Allocated on the first sample and reused for later ones.
    BYTE* copyBuffer;
};
ProcessState g_state = { nullptr, nullptr, nullptr };
// Set from any thread; one pointer-sized value.
std::atomic<GrabberSampleCallback> g_callback{nullptr};

// Declared ahead because kChannel needs its address, while its body needs the complete filter
// class.
int OnPes(PesPayload* payload, uint32_t pid, intptr_t user);
// The constructor and the destructor pass this same descriptor, so adding and removing refer to
// one channel.
const TsChannelDesc kChannel = { kVideoPid, TS_CHANNEL_KIND_PES, OnPes, 0 };

// One debugger-output line with up to two numbers.
void DebugLine(const wchar_t* format, int value, int second = 0)
{
    wchar_t line[256];
    _snwprintf(line, 255, format, value, second);
    // _snwprintf writes no terminator when the text fills all 255 characters.
    line[255] = L'\0';
    OutputDebugStringW(line);
}

// Input samples come in through Receive. With the output pin connected, the base class leads them
// to Transform, otherwise they go straight to Demultiplex. Demultiplex feeds the shared
// demultiplexer, which calls OnPes, and that returns to DeliverPes of the filter in
// g_state.target. Transform can only tell whether it has output because those calls happen before
// TsDemuxFeed returns.
class CVxMpeg2TS : public CTransformFilter, public ISpecifyPropertyPages, public IGrabberSample
{
public:
    CVxMpeg2TS() : CTransformFilter(L"MPEG2TS Demuxer (VxMpeg2TS)", CLSID_VxMpeg2TS)
    {
        // Nothing writes to it; an existing folder or a failure is ignored.
        CreateDirectoryW(L"C:\\VX Video files", nullptr);
        // An existing demultiplexer is taken over, so a second filter object creates none and only
        // becomes the new target.
        if (g_state.demux == nullptr) {
            g_state.demux = TsDemuxCreate();
            if (g_state.demux != nullptr && TsDemuxAddChannel(g_state.demux, &kChannel) < 0) {
                TsDemuxDestroy(g_state.demux);
                g_state.demux = nullptr;
            }
        }
        g_state.target = this;
    }

    ~CVxMpeg2TS() override
    {
        // A filter that is no longer the target leaves the shared demultiplexer to the one that
        // replaced it.
        if (g_state.target == this) {
            TsDemuxRemoveChannel(g_state.demux, &kChannel);
            TsDemuxDestroy(g_state.demux);
            g_state.demux = nullptr;
            g_state.target = nullptr;
        }
    }

    // Each interface base brings its own IUnknown methods; these overrides serve them all with one
    // reference count.
    STDMETHODIMP QueryInterface(REFIID iid, void** object) override { return RefQuery(iid, object); }
    STDMETHODIMP_(ULONG) AddRef() override { return RefAdd(); }
    STDMETHODIMP_(ULONG) Release() override { return RefRelease(); }

    // The array comes from CoTaskMemAlloc because the caller releases it with CoTaskMemFree. When
    // the allocation fails the count goes back to 0, so it never describes a missing array.
    STDMETHODIMP GetPages(CAUUID* pages) override
    {
        if (pages == nullptr)
            return E_POINTER;
        pages->cElems = 1;
        pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
        if (pages->pElems == nullptr) {
            pages->cElems = 0;
            return E_OUTOFMEMORY;
        }
        pages->pElems[0] = CLSID_VxMpeg2TSProperties;
        return S_OK;
    }

    STDMETHODIMP SetCallback(GrabberSampleCallback callback) override
    {
        // Applies from the next access unit on; null switches the callback off.
        g_callback = callback;
        return S_OK;
    }

    HRESULT CheckInputType(const AM_MEDIA_TYPE& type) override
    {
        return type.majortype == MEDIATYPE_Stream && type.subtype == MEDIASUBTYPE_MPEG2_TRANSPORT ? S_OK : E_FAIL;
    }

    HRESULT CheckTransform(const AM_MEDIA_TYPE&, const AM_MEDIA_TYPE&) override { return S_OK; }

    // Offers a single type, at position 0. It starts as the input pin's type, so whatever is not
    // set below carries over from there. The picture size is fixed at 1280 by 720 and not read
    // from the stream.
    HRESULT GetOutputType(int position, CMediaType& type) override
    {
        DebugLine(L"[Ts-Demux] GetMediaType++(%d)\r\n", position);
        if (!m_input.IsConnected()) {
            OutputDebugStringW(L"[Ts-Demux] m_pInput->IsConnected() == FALSE\r\n");
            return E_UNEXPECTED;
        }
        if (position < 0)
            return E_INVALIDARG;
        // This is a success code, so a caller that lists types has to compare for it and not just
        // test FAILED.
        if (position > 0)
            return VFW_S_NO_MORE_ITEMS;
        type = m_input.CurrentMediaType();
        type.majortype = MEDIATYPE_Video;
        type.subtype = kSubtypeAvc1;
        type.formattype = FORMAT_VideoInfo2;
        // 72 bytes of its own fields plus the 40 of BITMAPINFOHEADER. The block is read by other
        // filters, so a different packing must stop the build.
        static_assert(sizeof(VIDEOINFOHEADER2) == 112, "the format block is 112 bytes");
        VIDEOINFOHEADER2* info = reinterpret_cast<VIDEOINFOHEADER2*>(type.AllocFormat(sizeof(VIDEOINFOHEADER2)));
        if (info == nullptr)
            return E_OUTOFMEMORY;
        info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info->bmiHeader.biWidth = 1280;
        info->bmiHeader.biHeight = 720;
        info->bmiHeader.biCompression = kFourccAvc1;
        DebugLine(L"[Ts-Demux] Width(%d0xHeight(%d)\r\n", 1280, 720);
        DebugLine(L"[Ts-Demux] GetMediaType--(%d)\r\n", position);
        return S_OK;
    }

    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) override
    {
        if (!m_input.IsConnected())
            return E_UNEXPECTED;
        if (allocator == nullptr || props == nullptr)
            return E_POINTER;
        props->cBuffers = kOutputBuffers;
        props->cbBuffer = kOutputBufferSize;
        return SetAllocatorProperties(allocator, props, kOutputBuffers, kOutputBufferSize);
    }

    // With nothing downstream the user's callback still gets every access unit.
    HRESULT Receive(IMediaSample* sample) override
    {
        if (m_output.IsConnected())
            return CTransformFilter::Receive(sample);
        // This path bypasses the base class's Receive, so it takes the streaming lock itself.
        CCriticalSectionLock stream(m_streamLock);
        Demultiplex(sample);
        return S_OK;
    }

    // One input sample may complete no access unit, one or several. With three, the second
    // DeliverPes call sends the first unit, the third call sends the second, and the third stays
    // in the output sample with m_pending set for the base class.
    HRESULT Transform(IMediaSample* input, IMediaSample* output) override
    {
        m_outputSample = output;
        m_pending = false;
        if (input == nullptr)
            return E_POINTER;
        Demultiplex(input);
        m_outputSample = nullptr;
        // The base class delivers the last access unit; with none it would
        // deliver a stale sample.
        return m_pending ? S_OK : S_FALSE;
    }

    // Every access unit to the callback, and on the output pin one after the
    // other through the same output sample.
    void DeliverPes(BYTE* data, int length)
    {
        // Read once, so that the test and the call use the same pointer even if SetCallback runs
        // in between.
        GrabberSampleCallback callback = g_callback;
        if (callback != nullptr)
            callback(data, length);
        if (m_outputSample == nullptr)
            return;
        // The earlier unit has to go out before memcpy overwrites it. Clearing the flag also
        // matters when the new unit is then rejected for its size: Transform returns S_FALSE and
        // the earlier unit is not sent twice.
        if (m_pending) {
            m_output.Deliver(m_outputSample);
            m_pending = false;
        }
        BYTE* buffer = nullptr;
        // An access unit larger than the buffer is not cut: it would reach the decoder as a whole one.
        if (FAILED(m_outputSample->GetPointer(&buffer)) || m_outputSample->GetSize() < length)
            return;
        memcpy(buffer, data, length);
        m_outputSample->SetActualDataLength(length);
        m_pending = true;
    }

protected:
    HRESULT QueryOwnInterface(REFIID iid, void** object) override
    {
        // The casts choose the base whose method table the caller expects; the plain object
        // address would belong to another interface.
        if (iid == IID_ISpecifyPropertyPages)
            return GiveInterface(static_cast<ISpecifyPropertyPages*>(this), object);
        if (iid == IID_IGrabberSample)
            return GiveInterface(static_cast<IGrabberSample*>(this), object);
        return CTransformFilter::QueryOwnInterface(iid, object);
    }

private:
    void Demultiplex(IMediaSample* input)
    {
        BYTE* data = nullptr;
        long length = input->GetActualDataLength();
        // A filter that is not the target must not feed, because OnPes would hand its access units
        // to the other filter.
        if (length <= 0 || FAILED(input->GetPointer(&data)) || g_state.demux == nullptr || g_state.target != this)
            return;
        if (g_state.copyBuffer == nullptr)
            g_state.copyBuffer = static_cast<BYTE*>(malloc(kCopyBufferSize));
        if (g_state.copyBuffer == nullptr)
            return;
        // A sample longer than the copy buffer goes through it in pieces.
        for (long at = 0; at < length; at += kCopyBufferSize) {
            int piece = int(length - at < kCopyBufferSize ? length - at : kCopyBufferSize);
            memcpy(g_state.copyBuffer, data + at, piece);
            // An exception costs the rest of one piece; the loop goes on, and nothing is thrown
            // through the COM call that brought the sample.
            try {
                TsDemuxFeed(g_state.demux, g_state.copyBuffer, piece);
            } catch (...) {
            }
        }
    }

    IMediaSample* m_outputSample = nullptr;   // of the Transform call in progress
    bool m_pending = false;                   // it holds an access unit not yet delivered
};

// The PID and the user value are ignored, since kChannel is the only channel added.
int OnPes(PesPayload* payload, uint32_t, intptr_t)
{
    if (g_state.target != nullptr)
        g_state.target->DeliverPes(const_cast<BYTE*>(payload->data), payload->length);
    return 0;
}

class CVxMpeg2TSProperties : public CBasePropertyPage
{
public:
    // The module carries no string table, so the title is empty.
    CVxMpeg2TSProperties() : CBasePropertyPage(L"", 101, SIZE{ 215, 120 }) {}

protected:
    HRESULT OnConnect(IUnknown* object) override { return object != nullptr ? S_OK : E_POINTER; }
    void OnActivate() override { m_active = true; }
    void OnDisconnect() override { m_active = false; }
    INT_PTR OnReceiveMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message != WM_COMMAND)
            return FALSE;
        // Controls can send WM_COMMAND while the dialog is still being set up; only commands that
        // arrive between OnActivate and OnDisconnect mark the page as changed.
        if (m_active)
            SetDirty();
        return TRUE;
    }

private:
    bool m_active = false;
};

// The result is written only on failure; the nothrow form turns lack of memory into a null pointer
// instead of an exception.
CUnknown* CreateFilter(REFCLSID, HRESULT* result)
{
    CUnknown* filter = new (std::nothrow) CVxMpeg2TS();
    if (filter == nullptr)
        *result = E_OUTOFMEMORY;
    return filter;
}

CUnknown* CreatePage(REFCLSID, HRESULT* result)
{
    CUnknown* page = new (std::nothrow) CVxMpeg2TSProperties();
    if (page == nullptr)
        *result = E_OUTOFMEMORY;
    return page;
}

// Object creation, registration and unregistration all run from this table, so a new class needs
// only a new entry, unless it is also a filter that belongs in a category.
const ComClassEntry g_templates[] = {
    { L"Mpeg2 Demuxer", &CLSID_VxMpeg2TS, CreateFilter },
    { L"Mpeg2 Demuxer", &CLSID_VxMpeg2TSProperties, CreatePage },
};
const int kTemplates = sizeof(g_templates) / sizeof(g_templates[0]);

} // namespace

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** object)
{
    return ServerGetClassObject({g_templates, kTemplates}, clsid, iid, object);
}

STDAPI DllCanUnloadNow()
{
    return ServerCanUnloadNow();
}

STDAPI DllRegisterServer()
{
    static const REGPINTYPES inputType = { &MEDIATYPE_Stream, &MEDIASUBTYPE_MPEG2_TRANSPORT };
    static const REGPINTYPES outputType = { &MEDIATYPE_Video, &kSubtypeAvc1 };
    // The pins differ in the second flag, which marks the output. The casts are there because the
    // structure declares its names as writable strings.
    REGFILTERPINS pins[2] = {
        { const_cast<LPWSTR>(L"Input"), FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, &inputType },
        { const_cast<LPWSTR>(L"Output"), FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, &outputType },
    };
    for (const ComClassEntry& entry : g_templates) {
        HRESULT hr = RegisterComServer(*entry.clsid, entry.name, L"Both");
        if (FAILED(hr))
            return hr;
    }
    // This merit ranks below normal filters but still lets automatic graph building try the
    // filter.
    return RegisterFilterInCategory(CLSID_VxMpeg2TS, L"MPEG2TS Demuxer (VxMpeg2TS)", CLSID_LegacyAmFilterCategory,
                                    MERIT_UNLIKELY, 2, pins);
}

STDAPI DllUnregisterServer()
{
    UnregisterFilterFromCategory(CLSID_VxMpeg2TS, CLSID_LegacyAmFilterCategory);
    HRESULT hr = S_OK;
    // Goes on after a failure so that the remaining classes are removed too; the last failure is
    // the one returned.
    for (const ComClassEntry& entry : g_templates) {
        HRESULT one = UnregisterComServer(*entry.clsid);
        if (FAILED(one))
            hr = one;
    }
    return hr;
}
