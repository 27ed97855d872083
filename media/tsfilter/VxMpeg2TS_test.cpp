/*
 * Drives the VxMpeg2TS filter through real DirectShow graphs and checks what comes out. TsStream
 * wraps invented access units into transport packets, TsSource plays those bytes into the filter
 * in pieces of a chosen size, and the results are copied into g_units by the callback and into
 * g_samples by the sink pin. The copies are made while the graph streams, so g_lock guards both
 * lists. Each graph test empties the lists it reads and sets the callback before Run, waits, then
 * stops the graph and clears the callback before comparing.
 */
#include "classlib/Sync.h"
#include "media/tsfilter/VxMpeg2TS.h"

#include <windows.h>
#include <dshow.h>
#include <dvdmedia.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "classlib/com/ComPtr.h"
#include "dshowbase/Allocator.h"
#include "dshowbase/BaseFilter.h"
#include "dshowbase/BasePin.h"
#include "dshowbase/MediaType.h"
#include "dshowbase/PinUtils.h"
#include "dshowbase/Source.h"
#include "testsupport/Regsvr32.h"
#include "testsupport/TestFolders.h"

namespace {

typedef std::vector<BYTE> Bytes;

const CLSID kNullRenderer = { 0xc1f400a4, 0x3f08, 0x11d3, { 0x9f, 0x0b, 0x00, 0x60, 0x08, 0x03, 0x9e, 0x37 } };
// The system's sample grabber interface, whose identifier IGrabberSample must not answer.
const IID kSampleGrabber = { 0x6B652FFF, 0x11FE, 0x4FCE, { 0x92, 0xAD, 0x02, 0x66, 0xB5, 0xD7, 0xC7, 0x8F } };
const CLSID kTestSource = { 0x1d6c2f0e, 0x7a51, 0x4c0e, { 0x9b, 0x2a, 0x51, 0x3e, 0x60, 0x0d, 0x11, 0x4b } };

std::wstring FilterPath()
{
    return testsupport::ProgramFolder() + L"\\VxMpeg2TS.ax";
}

// An access unit as the camera's encoder makes it: a start code, then a
// parameter set for a key frame or a slice.
Bytes AccessUnit(int index, size_t size)
{
    Bytes au = { 0, 0, 0, 1, static_cast<BYTE>(index % 5 == 0 ? 0x67 : 0x41) };
    // Filler bytes lie between 1 and 250, never 0, so no second start code can appear inside a
    // unit. The pattern shifts with the index: the byte at position 5 is 6 in unit 0 and 37 in
    // unit 1, so mixed-up units compare unequal.
    while (au.size() < size)
        au.push_back(static_cast<BYTE>(1 + (index * 31 + au.size()) % 250));
    return au;
}

// Open-length PES packets of PID 0x401 with a PTS, cut into transport packets.
class TsStream
{
public:
    void Pes(const Bytes& au)
    {
        // Fourteen header bytes. The length field of 0 leaves the packet open, so a reader learns
        // its end only from the start of the next one; the 5 counts the PTS bytes that follow.
        Bytes pes = { 0, 0, 1, 0xE0, 0, 0, 0x80, 0x80, 5, 0x21, 0x00, 0x01, 0x00, 0x01 };
        pes.insert(pes.end(), au.begin(), au.end());
        for (size_t at = 0; at < pes.size();) {
            size_t take = std::min<size_t>(184, pes.size() - at);
            // 0x04 and 0x01 together give PID 0x401, and 0x40 marks the packet where the PES
            // packet starts. The fourth byte says payload only (0x10) or adaptation field and
            // payload (0x30), plus a 4-bit counter that runs on across Pes calls.
            BYTE header[4] = { 0x47, static_cast<BYTE>((at == 0 ? 0x40 : 0) | 0x04), 0x01,
                               static_cast<BYTE>((take < 184 ? 0x30 : 0x10) | (m_cc++ & 0x0F)) };
            bytes.insert(bytes.end(), header, header + 4);
            if (take < 184) {
                // Pads a short payload to 188 bytes. A 10-byte unit makes a 24-byte PES packet, so
                // adaptation is 159: 4 header bytes, 1 length byte, 159 and 24 add up to 188. With
                // 183 payload bytes it is 0 and the length byte alone fills the gap.
                size_t adaptation = 183 - take;
                bytes.push_back(static_cast<BYTE>(adaptation));
                if (adaptation > 0) {
                    bytes.push_back(0);
                    bytes.insert(bytes.end(), adaptation - 1, 0xFF);
                }
            }
            bytes.insert(bytes.end(), pes.begin() + at, pes.begin() + at + take);
            at += take;
        }
    }
    Bytes bytes;

private:
    int m_cc = 0;
};

// The camera's capture pin: the transport stream in samples of a fixed size
// that cuts packets anywhere.
class TsSourceStream : public CSourceStream
{
public:
    // Keeps a reference to the stream, not a copy, so the caller's bytes must outlive the filter.
    TsSourceStream(CSource* filter, const Bytes& stream, long piece)
        : CSourceStream(filter, L"Out"), m_stream(stream), m_piece(piece)
    {
    }

    HRESULT CheckMediaType(const AM_MEDIA_TYPE& type) override
    {
        return type.majortype == MEDIATYPE_Stream && type.subtype == MEDIASUBTYPE_MPEG2_TRANSPORT
                   ? S_OK
                   : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT GetMediaType(int index, CMediaType& type) override
    {
        if (index != 0)
            return VFW_S_NO_MORE_ITEMS;
        type.majortype = MEDIATYPE_Stream;
        type.subtype = MEDIASUBTYPE_MPEG2_TRANSPORT;
        type.bFixedSizeSamples = FALSE;
        type.lSampleSize = 0;
        return S_OK;
    }
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) override
    {
        props->cBuffers = 3;
        // FillBuffer copies up to m_piece bytes without asking for the buffer's size, so each
        // buffer must hold that many.
        props->cbBuffer = m_piece;
        return SetAllocatorProperties(allocator, props, 1, m_piece);
    }
    HRESULT OnThreadStart() override
    {
        m_at = 0;
        return S_OK;
    }
    HRESULT FillBuffer(IMediaSample* sample) override
    {
        if (m_at >= m_stream.size())
            return S_FALSE;
        BYTE* data = nullptr;
        HRESULT hr = sample->GetPointer(&data);
        if (FAILED(hr))
            return hr;
        // The last piece may be shorter than the buffer; without the actual length set below, the
        // receiver would take leftover bytes as stream data.
        long length = static_cast<long>(std::min<size_t>(m_piece, m_stream.size() - m_at));
        memcpy(data, m_stream.data() + m_at, length);
        sample->SetActualDataLength(length);
        m_at += length;
        return S_OK;
    }

private:
    const Bytes& m_stream;
    long m_piece;
    size_t m_at = 0;
};

class TsSource : public CSource
{
public:
    TsSource(const Bytes& stream, long piece) : CSource(L"Transport stream source", kTestSource)
    {
        AddStream(new TsSourceStream(this, stream, piece));
    }
};

CCriticalSection g_lock;
std::vector<Bytes> g_units;
std::vector<Bytes> g_samples;   // what the sink's input pin received
// Atomic because EndOfStream sets it without taking g_lock while the test thread polls it.
std::atomic<bool> g_endOfStream{ false };

// A renderer that keeps each sample's bytes: it shows what the output pin delivers.
class SinkPin : public CBaseInputPin
{
public:
    explicit SinkPin(CBaseFilter* filter) : CBaseInputPin(filter, L"In") {}

    HRESULT CheckMediaType(const AM_MEDIA_TYPE& type) override
    {
        return type.majortype == MEDIATYPE_Video ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    STDMETHODIMP Receive(IMediaSample* sample) override
    {
        // The base class decides first whether the sample may be taken. Any result but S_OK goes
        // back to the sender and nothing is recorded.
        HRESULT hr = CBaseInputPin::Receive(sample);
        if (hr != S_OK)
            return hr;
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        CCriticalSectionLock hold(g_lock);
        g_samples.push_back(Bytes(data, data + sample->GetActualDataLength()));
        return S_OK;
    }
    // The graph counts completion only from renderers it knows; the test waits for this instead.
    STDMETHODIMP EndOfStream() override
    {
        g_endOfStream = true;
        return S_OK;
    }
};

class Sink : public CBaseFilter
{
public:
    Sink() : CBaseFilter(L"Sample sink", kTestSource), m_pin(this) {}
    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int index) override { return index == 0 ? &m_pin : nullptr; }

private:
    SinkPin m_pin;
};

// Only records; the comparison waits until the graph has stopped. Code that holds g_lock while the
// graph runs blocks the filter here.
int __stdcall OnAccessUnit(BYTE* data, int length)
{
    CCriticalSectionLock hold(g_lock);
    g_units.push_back(Bytes(data, data + length));
    return 0;
}


// Registers the filter once for the whole suite and unregisters it afterwards. CreateFilter finds
// the class through COM by its CLSID, so registration has to come first.
class VxMpeg2TS : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        ASSERT_EQ(0, testsupport::RunRegsvr32(FilterPath(), false));
    }
    static void TearDownTestSuite()
    {
        testsupport::RunRegsvr32(FilterPath(), true);
        CoUninitialize();
    }

    ComPtr<IBaseFilter> CreateFilter(REFCLSID clsid)
    {
        ComPtr<IBaseFilter> filter;
        // EXPECT, because ASSERT cannot be used in a function that returns a value. After a
        // failure the caller gets an empty pointer and has to check it.
        EXPECT_EQ(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, filter.AsOut()));
        return filter;
    }
};

TEST_F(VxMpeg2TS, RegisteredFilterAnswersItsOwnInterfacesOnly)
{
    ComPtr<IBaseFilter> filter = CreateFilter(CLSID_VxMpeg2TS);
    ASSERT_TRUE(filter);
    CLSID clsid = {};
    EXPECT_EQ(S_OK, filter->GetClassID(&clsid));
    EXPECT_EQ(clsid, CLSID_VxMpeg2TS);

    ComPtr<IGrabberSample> grabber;
    EXPECT_EQ(S_OK, filter.As(grabber, IID_IGrabberSample));
    // A client of the system's sample grabber must not reach this method table.
    ComPtr<IUnknown> wrong;
    EXPECT_EQ(E_NOINTERFACE, filter->QueryInterface(kSampleGrabber, wrong.AsOut()));

    ComPtr<ISpecifyPropertyPages> pages;
    ASSERT_EQ(S_OK, filter.As(pages, IID_ISpecifyPropertyPages));
    CAUUID list = {};
    ASSERT_EQ(S_OK, pages->GetPages(&list));
    ASSERT_EQ(1u, list.cElems);
    EXPECT_EQ(list.pElems[0], CLSID_VxMpeg2TSProperties);
    CoTaskMemFree(list.pElems);
    EXPECT_EQ(E_POINTER, pages->GetPages(nullptr));

    ComPtr<IUnknown> page;
    EXPECT_EQ(S_OK, CoCreateInstance(CLSID_VxMpeg2TSProperties, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage,
                                     page.AsOut()));
}

// A source → VxMpeg2TS → Null Renderer graph: the callback gets each access
// unit whole and in order, whatever the sample size cuts.
TEST_F(VxMpeg2TS, GraphDeliversEveryAccessUnitToTheCallback)
{
    std::vector<Bytes> expected;
    TsStream ts;
    for (int i = 0; i < 40; ++i) {
        // Sizes vary unevenly (500, 1477, 2454 and so on), so units end at different places in
        // their last transport packet.
        expected.push_back(AccessUnit(i, 500 + (i * 977) % 9000));
        ts.Pes(expected.back());
    }
    // This 41st unit stays out of expected: nothing follows to end it, and the filter must not
    // hand it out at the end of the stream.
    ts.Pes(AccessUnit(99, 10));  // the last unit is complete when the next one starts

    // The null renderer as in the camera graph, then a sink that shows each
    // access unit arrives on the output pin once, and nothing stale besides.
    for (long piece : { 188L * 7, 1000L, -188L * 7 }) {
        // The sign only picks the renderer; the absolute value is the sample size. 1316 bytes are
        // seven whole packets, while 1000 bytes end 60 bytes into the sixth, so the filter has to
        // join a packet across samples.
        bool sink = piece < 0;
        piece = sink ? -piece : piece;
        SCOPED_TRACE("samples of " + std::to_string(piece) + (sink ? " into the sink" : ""));
        ComPtr<IGraphBuilder> graph;
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                         graph.AsOut()));
        ComPtr<IBaseFilter> source(new TsSource(ts.bytes, piece));
        ComPtr<IBaseFilter> demuxer = CreateFilter(CLSID_VxMpeg2TS);
        ComPtr<IBaseFilter> renderer = sink ? ComPtr<IBaseFilter>(new Sink()) : CreateFilter(kNullRenderer);
        ASSERT_TRUE(demuxer && renderer);
        ASSERT_EQ(S_OK, graph->AddFilter(source, L"source"));
        ASSERT_EQ(S_OK, graph->AddFilter(demuxer, L"VX MPEG2TS Decompressor"));
        ASSERT_EQ(S_OK, graph->AddFilter(renderer, L"Null Renderer"));
        ASSERT_EQ(S_OK, graph->ConnectDirect(FirstPin(source, PINDIR_OUTPUT), FirstPin(demuxer, PINDIR_INPUT), nullptr));
        ASSERT_EQ(S_OK, graph->ConnectDirect(FirstPin(demuxer, PINDIR_OUTPUT), FirstPin(renderer, PINDIR_INPUT), nullptr));

        // One output type is offered: position 1 has no more.
        ComPtr<IEnumMediaTypes> types;
        ASSERT_EQ(S_OK, FirstPin(demuxer, PINDIR_OUTPUT)->EnumMediaTypes(&types));
        AM_MEDIA_TYPE* offered[2] = {};
        ULONG count = 0;
        EXPECT_EQ(S_FALSE, types->Next(2, offered, &count));
        EXPECT_EQ(count, 1u);
        for (ULONG i = 0; i < count; ++i)
            DeleteMediaType(offered[i]);

        AM_MEDIA_TYPE type = {};
        ASSERT_EQ(S_OK, FirstPin(demuxer, PINDIR_OUTPUT)->ConnectionMediaType(&type));
        EXPECT_EQ(type.majortype, MEDIATYPE_Video);
        // The characters A, V, C, 1 are 0x41, 0x56, 0x43, 0x31, which read as a little-endian
        // number give 0x31435641.
        EXPECT_EQ(type.subtype.Data1, 0x31435641u);
        EXPECT_EQ(type.formattype, FORMAT_VideoInfo2);
        // 112 is the size of VIDEOINFOHEADER2: 72 bytes, then a 40-byte BITMAPINFOHEADER. A failed
        // check ends the test before the cast below can read a shorter block.
        ASSERT_EQ(type.cbFormat, 112u);
        const VIDEOINFOHEADER2* info = reinterpret_cast<const VIDEOINFOHEADER2*>(type.pbFormat);
        EXPECT_EQ(info->bmiHeader.biWidth, 1280);
        EXPECT_EQ(info->bmiHeader.biHeight, 720);
        FreeMediaTypeContent(type);

        ComPtr<IGrabberSample> grabber;
        ASSERT_EQ(S_OK, demuxer.As(grabber, IID_IGrabberSample));
        {
            // Drops what earlier passes recorded. The block releases the lock before Run, as
            // holding it longer would stall the stream in OnAccessUnit.
            CCriticalSectionLock hold(g_lock);
            g_units.clear();
            g_samples.clear();
        }
        ASSERT_EQ(S_OK, grabber->SetCallback(OnAccessUnit));

        ComPtr<IMediaControl> control;
        ComPtr<IMediaEvent> events;
        ASSERT_EQ(S_OK, graph.As(control, IID_IMediaControl));
        ASSERT_EQ(S_OK, graph.As(events, IID_IMediaEvent));
        g_endOfStream = false;
        ASSERT_TRUE(SUCCEEDED(control->Run()));
        bool complete = false;
        // Waits at most 2000 times 10 ms, about 20 seconds. In the sink pass the flag is read only
        // when no event is queued, so a queued error is seen first.
        for (int waited = 0; !complete && waited < 2000; ++waited) {
            long code = 0;
            LONG_PTR param1 = 0, param2 = 0;
            if (events->GetEvent(&code, &param1, &param2, 10) != S_OK) {
                complete = sink && g_endOfStream;
                continue;
            }
            EXPECT_NE(EC_ERRORABORT, code);
            complete = code == EC_COMPLETE;
            events->FreeEventParams(code, param1, param2);
        }
        EXPECT_TRUE(complete);
        ASSERT_EQ(S_OK, control->Stop());
        // The callback is shared by the whole process, so it would otherwise stay set for filters
        // created later.
        grabber->SetCallback(nullptr);

        CCriticalSectionLock hold(g_lock);
        EXPECT_EQ(g_units, expected);
        if (sink) {
            EXPECT_EQ(g_samples, expected);
        }
    }
}

// Without a downstream filter the callback still gets the access units.
TEST_F(VxMpeg2TS, UnconnectedOutputStillFeedsTheCallback)
{
    TsStream ts;
    Bytes unit = AccessUnit(0, 3000);
    ts.Pes(unit);
    ts.Pes(AccessUnit(1, 10));
    ComPtr<IBaseFilter> demuxer = CreateFilter(CLSID_VxMpeg2TS);
    ComPtr<IGraphBuilder> graph;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                     graph.AsOut()));
    ComPtr<IBaseFilter> source(new TsSource(ts.bytes, 188 * 3));
    ASSERT_EQ(S_OK, graph->AddFilter(source, L"source"));
    ASSERT_EQ(S_OK, graph->AddFilter(demuxer, L"demuxer"));
    ASSERT_EQ(S_OK, graph->ConnectDirect(FirstPin(source, PINDIR_OUTPUT), FirstPin(demuxer, PINDIR_INPUT), nullptr));
    ComPtr<IGrabberSample> grabber;
    ASSERT_EQ(S_OK, demuxer.As(grabber, IID_IGrabberSample));
    {
        CCriticalSectionLock hold(g_lock);
        g_units.clear();
    }
    grabber->SetCallback(OnAccessUnit);
    ComPtr<IMediaControl> control;
    ASSERT_EQ(S_OK, graph.As(control, IID_IMediaControl));
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    // Polls g_units itself, as this graph has no renderer to report completion. It gives up after
    // 500 times 10 ms, about 5 seconds, and sleeps outside the lock so that the callback can add
    // its unit.
    for (int waited = 0; waited < 500; ++waited) {
        {
            CCriticalSectionLock hold(g_lock);
            if (!g_units.empty())
                break;
        }
        Sleep(10);
    }
    control->Stop();
    grabber->SetCallback(nullptr);
    CCriticalSectionLock hold(g_lock);
    // The 10-byte unit only completes the first and is not delivered itself. The assert also keeps
    // the next line from indexing an empty list.
    ASSERT_EQ(g_units.size(), 1u);
    EXPECT_EQ(g_units[0], unit);
}

TEST_F(VxMpeg2TS, InputTakesOnlyTheTransportStream)
{
    ComPtr<IBaseFilter> demuxer = CreateFilter(CLSID_VxMpeg2TS);
    ComPtr<IPin> input = FirstPin(demuxer, PINDIR_INPUT);
    ASSERT_TRUE(input);
    CMediaType type;
    type.majortype = MEDIATYPE_Stream;
    type.subtype = MEDIASUBTYPE_MPEG2_TRANSPORT;
    EXPECT_EQ(S_OK, input->QueryAccept(&type));
    // The major type stays the same, so this shows that the pin checks the subtype too. Any answer
    // but S_OK is a refusal.
    type.subtype = MEDIASUBTYPE_MPEG2_PROGRAM;
    EXPECT_NE(S_OK, input->QueryAccept(&type));
}

} // namespace
