// The base classes under Wine's filter graph: test filters built on them are
// registered with regsvr32, found through their category, connected to
// Wine's Null Renderer and run; the samples each stage saw are checked.
#include <windows.h>

#include <control.h>
#include <evcode.h>
#include <strmif.h>
#include <uuids.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "classlib/com/ComPtr.h"
#include "dshowbase/DeviceList.h"
#include "dshowbase/MediaType.h"
#include "dshowbase/PinUtils.h"
#include "dshowbase/TestProbe.h"
#include "testsupport/Regsvr32.h"
#include "testsupport/TestFolders.h"

namespace {

// qedit.h in MinGW lacks the class identifier.
const CLSID kNullRenderer = {0xc1f400a4, 0x3f08, 0x11d3, {0x9f, 0x0b, 0x00, 0x60, 0x08, 0x03, 0x9e, 0x37}};

std::wstring FiltersPath()
{
    return testsupport::TestFolder() + L"\\DshowTestFilters.ax";
}

// Uses EXPECT because ASSERT needs a function returning void. After a failure the caller gets an
// empty pointer and has to cope with it.
ComPtr<IBaseFilter> CreateFilter(REFCLSID clsid)
{
    ComPtr<IBaseFilter> filter;
    HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, filter.AsOut());
    EXPECT_EQ(S_OK, hr) << "CoCreateInstance";
    return filter;
}


// Empty for a null filter or one that does not offer the probe interface.
ComPtr<IDshowTestProbe> ProbeOf(IBaseFilter* filter)
{
    ComPtr<IDshowTestProbe> probe;
    if (filter != nullptr)
        filter->QueryInterface(IID_IDshowTestProbe, probe.AsOut());
    return probe;
}

// A filter without a probe gives an empty list, which the callers' checks on the number of records
// then report.
std::vector<DshowTestRecord> RecordsOf(IBaseFilter* filter)
{
    std::vector<DshowTestRecord> records;
    ComPtr<IDshowTestProbe> probe = ProbeOf(filter);
    long count = 0;
    if (!probe || FAILED(probe->GetRecordCount(&count)))
        return records;
    for (long i = 0; i < count; ++i) {
        DshowTestRecord record{};
        probe->GetRecord(i, &record);
        records.push_back(record);
    }
    return records;
}

// Checksum of test frame n after a byte transformation.
template <class Change>
DWORD ExpectedChecksum(int n, Change change)
{
    // Rebuilds the frame from the same generator functions as the source, so the expected value
    // follows the frame's own length and content.
    std::vector<BYTE> data(static_cast<size_t>(TestFrameLength(n)));
    for (long i = 0; i < TestFrameLength(n); ++i)
        data[static_cast<size_t>(i)] = change(TestFrameByte(n, i));
    return TestChecksum(data.data(), static_cast<long>(data.size()));
}

// Names listed in a category by the system device enumerator.
std::vector<std::wstring> CategoryNames(REFCLSID category)
{
    std::vector<std::wstring> names;
    std::vector<DeviceEntry> devices;
    // The result is not checked: a failure leaves the list empty, and the name checks fail in its
    // place.
    ListDevices(category, devices);
    for (const DeviceEntry& device : devices)
        if (device.hasName)
            names.push_back(device.friendlyName);
    return names;
}

bool Contains(const std::vector<std::wstring>& names, const wchar_t* name)
{
    for (const std::wstring& each : names)
        if (each == name)
            return true;
    return false;
}

class DshowBase : public testing::Test
{
protected:
    // Registers the filters once for the whole suite, since CoCreateInstance and the category
    // listing depend on the registry entries.
    static void SetUpTestSuite()
    {
        // In the multithreaded apartment the test thread needs no message loop while filters
        // stream on other threads.
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        ASSERT_EQ(0, testsupport::RunRegsvr32(FiltersPath(), false));
    }
    static void TearDownTestSuite()
    {
        testsupport::RunRegsvr32(FiltersPath(), true);
        // COM pointers have to be gone by now; those of the tests are locals or fixture members
        // and end with each test.
        CoUninitialize();
    }
};

TEST_F(DshowBase, RegisteredFiltersAreListedInTheirCategoryAndBind)
{
    std::vector<std::wstring> names = CategoryNames(CLSID_LegacyAmFilterCategory);
    EXPECT_TRUE(Contains(names, L"Dshowbase Test Source"));
    EXPECT_TRUE(Contains(names, L"Dshowbase Test In-Place"));
    EXPECT_TRUE(Contains(names, L"Dshowbase Test Copy"));

    for (const CLSID* clsid : {&CLSID_DshowTestSource, &CLSID_DshowTestInPlace, &CLSID_DshowTestCopy}) {
        ComPtr<IBaseFilter> filter = CreateFilter(*clsid);
        ASSERT_TRUE(filter);
        CLSID reported{};
        EXPECT_EQ(S_OK, filter->GetClassID(&reported));
        EXPECT_EQ(*clsid, reported);
        // An interface the object lacks leaves the out-parameter empty.
        void* none = reinterpret_cast<void*>(1);
        // The pointer starts as 1, so a call that left it untouched would fail the next check.
        EXPECT_EQ(E_NOINTERFACE, filter->QueryInterface(IID_IAMStreamConfig, &none));
        EXPECT_EQ(nullptr, none);
    }
}

TEST_F(DshowBase, AggregationIsRefused)
{
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(S_OK, CoGetClassObject(CLSID_DshowTestSource, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                                     factory.AsOut()));
    // Any living object serves as the outer one, because the factory refuses aggregation before it
    // creates anything.
    ComPtr<IBaseFilter> outer = CreateFilter(CLSID_DshowTestCopy);
    ComPtr<IUnknown> inner;
    EXPECT_EQ(CLASS_E_NOAGGREGATION, factory->CreateInstance(outer, IID_IUnknown, inner.AsOut()));
}

TEST_F(DshowBase, PinsAndMediaTypesEnumerate)
{
    ComPtr<IBaseFilter> copy = CreateFilter(CLSID_DshowTestCopy);
    ComPtr<IEnumPins> pins;
    ASSERT_EQ(S_OK, copy->EnumPins(&pins));
    IPin* both[3] = {};
    ULONG fetched = 0;
    // Asking for three of two pins gives S_FALSE with fetched at 2; both pointers still carry
    // references, which are released by hand below.
    EXPECT_EQ(S_FALSE, pins->Next(3, both, &fetched));
    ASSERT_EQ(2u, fetched);
    PIN_DIRECTION first, second;
    both[0]->QueryDirection(&first);
    both[1]->QueryDirection(&second);
    EXPECT_EQ(PINDIR_INPUT, first);
    EXPECT_EQ(PINDIR_OUTPUT, second);
    LPWSTR id = nullptr;
    ASSERT_EQ(S_OK, both[1]->QueryId(&id));
    ComPtr<IPin> found;
    // The identifier from QueryId is the pin's name, and FindPin must lead back to the very same
    // pin object.
    EXPECT_EQ(S_OK, copy->FindPin(id, &found));
    EXPECT_EQ(both[1], found.Get());
    CoTaskMemFree(id);
    both[0]->Release();
    both[1]->Release();
    EXPECT_EQ(VFW_E_NOT_FOUND, copy->FindPin(L"Nothing", &found));

    // The clone continues from the original's position.
    ASSERT_EQ(S_OK, pins->Reset());
    ASSERT_EQ(S_OK, pins->Skip(1));
    ComPtr<IEnumPins> clone;
    ASSERT_EQ(S_OK, pins->Clone(&clone));
    ComPtr<IPin> next;
    // The original was reset to 0 and skipped one pin, so the clone starts at index 1, the output
    // pin. A null count is allowed when asking for one item.
    ASSERT_EQ(S_OK, clone->Next(1, &next, nullptr));
    PIN_DIRECTION direction;
    next->QueryDirection(&direction);
    EXPECT_EQ(PINDIR_OUTPUT, direction);
    // The clone has already passed the last of the two pins, so there is nothing left to skip.
    EXPECT_EQ(S_FALSE, clone->Skip(1));

    ComPtr<IBaseFilter> source = CreateFilter(CLSID_DshowTestSource);
    ComPtr<IEnumMediaTypes> types;
    ASSERT_EQ(S_OK, FirstPin(source, PINDIR_OUTPUT)->EnumMediaTypes(&types));
    AM_MEDIA_TYPE* type = nullptr;
    ASSERT_EQ(S_OK, types->Next(1, &type, nullptr));
    EXPECT_EQ(MEDIATYPE_Stream, type->majortype);
    EXPECT_EQ(MEDIASUBTYPE_DshowTest, type->subtype);
    DeleteMediaType(type);
    // The source offers exactly one type.
    EXPECT_EQ(S_FALSE, types->Next(1, &type, nullptr));
}

struct ConnectCase
{
    const char* fault;
    HRESULT expected;
};

// The refused attempts come first on purpose: each must leave its pins unconnected, or the regular
// connection after them would fail.
TEST_F(DshowBase, ConnectionRulesAreEnforced)
{
    ComPtr<IBaseFilter> source = CreateFilter(CLSID_DshowTestSource);
    ComPtr<IBaseFilter> other = CreateFilter(CLSID_DshowTestSource);
    ComPtr<IBaseFilter> copy = CreateFilter(CLSID_DshowTestCopy);
    ComPtr<IBaseFilter> renderer = CreateFilter(kNullRenderer);
    ComPtr<IPin> out = FirstPin(source, PINDIR_OUTPUT);
    ComPtr<IPin> copyIn = FirstPin(copy, PINDIR_INPUT);
    ComPtr<IPin> copyOut = FirstPin(copy, PINDIR_OUTPUT);
    ComPtr<IPin> rendererIn = FirstPin(renderer, PINDIR_INPUT);

    // Major type, subtype and format are all set, so Connect tries this type alone and returns its
    // own error instead of VFW_E_NO_ACCEPTABLE_TYPES.
    CMediaType video = MakeRgbVideoType(320, 240, 24, 333333);
    // Output types of a transform follow its input: none before it is connected.
    EXPECT_EQ(VFW_E_NOT_CONNECTED, copyOut->Connect(rendererIn, nullptr)) << "output before input";
    EXPECT_EQ(VFW_E_INVALID_DIRECTION, out->Connect(FirstPin(other, PINDIR_OUTPUT), nullptr)) << "output to output";
    EXPECT_EQ(VFW_E_TYPE_NOT_ACCEPTED, out->Connect(copyIn, &video)) << "a full type the source cannot give";
    // Calling ReceiveConnection directly passes by the source's own check and so tests the
    // transform's refusal.
    EXPECT_EQ(VFW_E_TYPE_NOT_ACCEPTED, copyIn->ReceiveConnection(out, &video)) << "a type the transform refuses";

    ASSERT_EQ(S_OK, out->Connect(copyIn, nullptr));
    EXPECT_EQ(VFW_E_ALREADY_CONNECTED, out->Connect(copyIn, nullptr)) << "second connect";
    ComPtr<IPin> peer;
    EXPECT_EQ(S_OK, copyIn->ConnectedTo(&peer));
    EXPECT_EQ(out.Get(), peer.Get());
    CMediaType agreed;
    EXPECT_EQ(S_OK, out->ConnectionMediaType(&agreed));
    EXPECT_EQ(MEDIASUBTYPE_DshowTest, agreed.subtype);

    // The same connection that failed above works now that the transform's input has a type.
    ASSERT_EQ(S_OK, copyOut->Connect(rendererIn, nullptr));
    // The filter is paused on its own without a graph; that is enough to lock its connections.
    ASSERT_EQ(S_OK, copy->Pause());
    EXPECT_EQ(VFW_E_NOT_STOPPED, copyIn->Disconnect()) << "disconnect while paused";
    ASSERT_EQ(S_OK, copy->Stop());
    EXPECT_EQ(S_OK, copyIn->Disconnect());
    EXPECT_EQ(S_FALSE, copyIn->Disconnect()) << "second disconnect";
    // Disconnect acts on one side only, so the other pins are released one by one. A connected pin
    // holds a reference on its peer and thereby on the peer's filter; the copy and the renderer
    // would keep each other alive without this.
    out->Disconnect();
    copyOut->Disconnect();
    rendererIn->Disconnect();
    EXPECT_EQ(VFW_E_NOT_CONNECTED, copyIn->ConnectedTo(&peer));
}

// source → in-place → copy → in-place → Null Renderer, in Wine's filter graph.
class DshowBaseGraph : public DshowBase
{
protected:
    // When an ASSERT fails here the test body is skipped, but TearDown still runs, with some
    // members possibly empty.
    void SetUp() override
    {
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                         m_graph.AsOut()));
        m_source = CreateFilter(CLSID_DshowTestSource);
        m_inPlace = CreateFilter(CLSID_DshowTestInPlace);
        m_copy = CreateFilter(CLSID_DshowTestCopy);
        m_last = CreateFilter(CLSID_DshowTestInPlace);
        m_renderer = CreateFilter(kNullRenderer);
        // Plain pointers for the loops only; the members keep the references.
        IBaseFilter* chain[] = {m_source, m_inPlace, m_copy, m_last, m_renderer};
        const wchar_t* names[] = {L"source", L"in-place", L"copy", L"last", L"renderer"};
        for (int i = 0; i < 5; ++i)
            ASSERT_EQ(S_OK, m_graph->AddFilter(chain[i], names[i]));
        // Four connections, from the source downwards: i = 0 joins source and in-place, i = 3
        // joins last and renderer. The order matters, as a transform has no output type before its
        // input is connected. ConnectDirect keeps the graph from inserting filters of its own.
        for (int i = 0; i + 1 < 5; ++i)
            ASSERT_EQ(S_OK, m_graph->ConnectDirect(FirstPin(chain[i], PINDIR_OUTPUT), FirstPin(chain[i + 1], PINDIR_INPUT),
                                                   nullptr))
                << "connecting " << i;
    }
    // Stops a graph that a failed check left running, so that streaming has ended before the
    // members release the filters.
    void TearDown() override
    {
        if (m_graph) {
            ComPtr<IMediaControl> control;
            if (SUCCEEDED(m_graph.As(control, IID_IMediaControl)))
                control->Stop();
        }
    }

    // Runs the graph until the renderer reports completion. The events are
    // read off the queue: WaitForCompletion leaves EC_COMPLETE there, and a
    // second run would see the first run's. Wine's GetEvent may also answer
    // E_ABORT at once while its event is signalled with an empty queue.
    void RunToCompletion()
    {
        ComPtr<IMediaControl> control;
        ComPtr<IMediaEvent> events;
        ASSERT_EQ(S_OK, m_graph.As(control, IID_IMediaControl));
        ASSERT_EQ(S_OK, m_graph.As(events, IID_IMediaEvent));
        long code = 0;
        LONG_PTR param1 = 0, param2 = 0;
        // Empties the queue first, so an EC_COMPLETE of an earlier run cannot end this one too
        // soon.
        while (events->GetEvent(&code, &param1, &param2, 0) == S_OK)
            events->FreeEventParams(code, param1, param2);
        // Run may return S_FALSE while filters are still changing state, so any success code is
        // accepted.
        ASSERT_TRUE(SUCCEEDED(control->Run()));
        bool complete = false;
        // At most 2000 waits of 10 ms, about 20 seconds, before the run counts as hung.
        for (int waited = 0; !complete && waited < 2000; ++waited) {
            if (events->GetEvent(&code, &param1, &param2, 10) != S_OK)
                continue;
            EXPECT_NE(EC_ERRORABORT, code);
            complete = code == EC_COMPLETE;
            // Events can carry strings or references in their parameters, so each one fetched is
            // freed, also those that are not looked at.
            events->FreeEventParams(code, param1, param2);
        }
        EXPECT_TRUE(complete);
        // Completion does not stop the graph; the stop is what lets the next run begin from the
        // first frame.
        ASSERT_EQ(S_OK, control->Stop());
    }

    ComPtr<IGraphBuilder> m_graph;
    ComPtr<IBaseFilter> m_source, m_inPlace, m_copy, m_last, m_renderer;
};

// The source records what it sends and the other filters what arrives, before their own change.
// The in-place filter's mask is therefore first seen at the copy, and the copy's addition at the
// last filter.
TEST_F(DshowBaseGraph, EveryStageSeesEverySampleWithItsTimesAndContent)
{
    RunToCompletion();
    struct Stage
    {
        const char* name;
        IBaseFilter* filter;
        BYTE (*change)(BYTE);
    };
    // The changes build up along the chain. The arithmetic is done in int, so the cast is needed
    // to wrap: a masked byte of 255 plus one is 256 and becomes 0.
    const Stage stages[] = {
        {"source output", m_source, [](BYTE b) { return b; }},
        {"in-place input", m_inPlace, [](BYTE b) { return b; }},
        {"copy input (masked in place)", m_copy, [](BYTE b) { return static_cast<BYTE>(b ^ kInPlaceMask); }},
        {"last input (copied plus one)", m_last, [](BYTE b) { return static_cast<BYTE>((b ^ kInPlaceMask) + 1); }},
    };
    for (const Stage& stage : stages) {
        SCOPED_TRACE(stage.name);
        std::vector<DshowTestRecord> records = RecordsOf(stage.filter);
        // Has to be an ASSERT, because the loop below indexes up to kTestFrames - 1.
        ASSERT_EQ(static_cast<size_t>(kTestFrames), records.size());
        for (int n = 0; n < kTestFrames; ++n) {
            const DshowTestRecord& record = records[static_cast<size_t>(n)];
            EXPECT_EQ(S_OK, record.timeResult) << n;
            // Frame n covers n to n + 1 frame times, so one frame's stop is the next one's start,
            // with no gap.
            EXPECT_EQ(n * kTestFrameTime, record.start) << n;
            EXPECT_EQ((n + 1) * kTestFrameTime, record.stop) << n;
            EXPECT_EQ(TestFrameLength(n), record.length) << n;
            EXPECT_EQ(ExpectedChecksum(n, stage.change), record.checksum) << n;
            EXPECT_EQ(TestFrameIsSyncPoint(n), record.syncPoint != FALSE) << n;
        }
    }
}

// The graph is never run here: allocators are settled while SetUp connects the pins.
TEST_F(DshowBaseGraph, AllocatorsAreAgreedPerConnection)
{
    ALLOCATOR_PROPERTIES props{};
    BOOL shared = TRUE;
    ASSERT_EQ(S_OK, ProbeOf(m_source)->GetOutputAllocator(&props, &shared));
    EXPECT_GE(props.cBuffers, 2) << "a source keeps at least two buffers";
    // At least and not exactly, since an allocator may grant larger buffers than requested.
    EXPECT_GE(props.cbBuffer, kTestBufferSize);
    // The in-place filter passes the source's buffers on; the copy has its own.
    ASSERT_EQ(S_OK, ProbeOf(m_inPlace)->GetOutputAllocator(&props, &shared));
    EXPECT_TRUE(shared);
    ASSERT_EQ(S_OK, ProbeOf(m_copy)->GetOutputAllocator(&props, &shared));
    EXPECT_FALSE(shared);
    EXPECT_GE(props.cbBuffer, kTestBufferSize);
}

TEST_F(DshowBaseGraph, StopAndRunAgainRestartsTheStream)
{
    RunToCompletion();
    RunToCompletion();
    std::vector<DshowTestRecord> records = RecordsOf(m_last);
    // The probe keeps its records across runs, so two runs give twice the frames.
    ASSERT_EQ(static_cast<size_t>(2 * kTestFrames), records.size());
    // Index kTestFrames is the first record of the second run, whose times must begin at 0 again.
    EXPECT_EQ(0, records[kTestFrames].start);
    EXPECT_EQ(TestFrameLength(kTestFrames - 1), records.back().length);
}

// Stops right after Run, so the streaming thread may be caught before, during or after its frames.
// No fixed number of records is expected, only that the number no longer changes.
TEST_F(DshowBaseGraph, StopWhileStreamingEndsTheThread)
{
    ComPtr<IMediaControl> control;
    ASSERT_EQ(S_OK, m_graph.As(control, IID_IMediaControl));
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    // Stop returns only after the streaming thread has ended, wherever it was.
    ASSERT_EQ(S_OK, control->Stop());
    long before = static_cast<long>(RecordsOf(m_source).size());
    // Gives a thread that had wrongly survived the time to add further records.
    Sleep(50);
    EXPECT_EQ(before, static_cast<long>(RecordsOf(m_source).size()));
    OAFilterState state = State_Running;
    // The variable starts as State_Running, so an answer that is never written would be noticed.
    EXPECT_EQ(S_OK, control->GetState(0, &state));
    EXPECT_EQ(State_Stopped, state);
}

// Needs neither filters nor a graph, hence no fixture.
TEST(DshowMediaType, CopiesAreDeepAndComparisonsExact)
{
    CMediaType a = MakeRgbVideoType(161, 120, 24, 400000);
    ASSERT_TRUE(a.IsVideoInfo());
    // 161 pixels of 24 bits are 483 bytes, padded to 484; 120 lines then make 58080 bytes, the
    // size both fields below must show.
    EXPECT_EQ(484, DibStride(161, 24)) << "lines pad to four bytes";
    EXPECT_EQ(static_cast<ULONG>(484 * 120), a.lSampleSize);
    EXPECT_EQ(484u * 120u, a.VideoInfo()->bmiHeader.biSizeImage);
    CMediaType b = a;
    EXPECT_NE(a.pbFormat, b.pbFormat) << "the format block is copied, not shared";
    EXPECT_TRUE(a == b);
    // Changes one field inside b's block and leaves all sizes equal, so only a comparison of the
    // block's bytes can tell the two apart.
    reinterpret_cast<VIDEOINFOHEADER*>(b.pbFormat)->AvgTimePerFrame = 333333;
    EXPECT_FALSE(a == b) << "the format block takes part in equality";

    struct PartialCase
    {
        const char* name;
        GUID major, sub, format;
        bool matches;
    };
    // GUID_NULL stands for any value. In the last case all three identifiers agree, but a given
    // format also brings the block into the comparison, and the partial type has none.
    const PartialCase cases[] = {
        {"all wildcards", GUID_NULL, GUID_NULL, GUID_NULL, true},
        {"same major", MEDIATYPE_Video, GUID_NULL, GUID_NULL, true},
        {"other major", MEDIATYPE_Audio, GUID_NULL, GUID_NULL, false},
        {"same subtype", MEDIATYPE_Video, MEDIASUBTYPE_RGB24, GUID_NULL, true},
        {"other subtype", MEDIATYPE_Video, MEDIASUBTYPE_RGB32, GUID_NULL, false},
        {"format without block", MEDIATYPE_Video, MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, false},
    };
    for (const PartialCase& c : cases) {
        CMediaType partial;
        partial.majortype = c.major;
        partial.subtype = c.sub;
        partial.formattype = c.format;
        EXPECT_EQ(c.matches, MediaTypeMatchesPartial(a, &partial)) << c.name;
    }
    EXPECT_TRUE(MediaTypeMatchesPartial(a, nullptr)) << "no partial type matches all";
}

} // namespace
