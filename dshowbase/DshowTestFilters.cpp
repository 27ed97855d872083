// Test-only filter DLL built on dshowbase: a push source of numbered samples,
// an in-place transform and a copying transform, each recording what it saw.
#include <windows.h>

#include <evcode.h>
#include <uuids.h>

#include <new>
#include <vector>

#include "classlib/Sync.h"
#include "classlib/com/ClassFactory.h"
#include "dshowbase/Allocator.h"
#include "dshowbase/Register.h"
#include "dshowbase/Source.h"
#include "dshowbase/TestProbe.h"
#include "dshowbase/TransformFilter.h"

namespace {

// The one type the source offers and accepts: a byte stream with no format block, whose samples
// may differ in length.
CMediaType TestStreamType()
{
    CMediaType type;
    type.majortype = MEDIATYPE_Stream;
    type.subtype = MEDIASUBTYPE_DshowTest;
    type.formattype = FORMAT_None;
    type.bFixedSizeSamples = FALSE;
    return type;
}

// The records a filter keeps, behind the probe interface.
class RecordLog
{
public:
    void Add(IMediaSample* sample)
    {
        // Value-initialised, so the checksum stays zero when the buffer pointer can't be had.
        DshowTestRecord record{};
        // The result of GetTime is kept beside the times, so a reader can tell a sample without
        // times from one that starts at zero.
        record.timeResult = sample->GetTime(&record.start, &record.stop);
        record.length = sample->GetActualDataLength();
        BYTE* data = nullptr;
        if (SUCCEEDED(sample->GetPointer(&data)))
            record.checksum = TestChecksum(data, record.length);
        // IsSyncPoint answers S_FALSE for no, which is also a success code, so it is compared with
        // S_OK rather than tested with SUCCEEDED.
        record.syncPoint = sample->IsSyncPoint() == S_OK;
        // Taken only now, so the checksum is computed without holding up a reader.
        CCriticalSectionLock hold(m_lock);
        m_records.push_back(record);
    }
    HRESULT Count(long* count)
    {
        if (count == nullptr)
            return E_POINTER;
        CCriticalSectionLock hold(m_lock);
        *count = static_cast<long>(m_records.size());
        return S_OK;
    }
    HRESULT Get(long index, DshowTestRecord* record)
    {
        if (record == nullptr)
            return E_POINTER;
        CCriticalSectionLock hold(m_lock);
        // Valid indexes run from 0 to the count less one: with three records, 2 is answered and 3
        // gives E_INVALIDARG. Nothing here removes records, so an index once valid stays valid.
        if (index < 0 || index >= static_cast<long>(m_records.size()))
            return E_INVALIDARG;
        *record = m_records[static_cast<size_t>(index)];
        return S_OK;
    }

private:
    CCriticalSection m_lock;   // guards m_records (streaming thread writes, test reads)
    std::vector<DshowTestRecord> m_records;
};

// Reports the properties of the allocator an output pin uses, and whether it is the very object
// the filter's input pin uses. Shared is decided by pointer identity, not by equal properties. A
// filter without an input passes null and gets FALSE.
HRESULT OutputAllocator(CBaseOutputPin& pin, IMemAllocator* input, ALLOCATOR_PROPERTIES* props, BOOL* shared)
{
    if (props == nullptr || shared == nullptr)
        return E_POINTER;
    if (pin.Allocator() == nullptr)
        return VFW_E_NO_ALLOCATOR;
    *shared = input != nullptr && pin.Allocator() == input;
    return pin.Allocator()->GetProperties(props);
}

// Gives a filter the probe interface and one set of IUnknown methods that overrides those of both
// its bases, so a reference taken through either counts on the same object. The class must derive
// from CBaseFilter and IDshowTestProbe, have a RecordLog named m_log, and write GetOutputAllocator
// itself, since that depends on its pins.
#define TEST_PROBE_INTERFACE                                                                          \
    HRESULT QueryOwnInterface(REFIID iid, void** object) override                                     \
    {                                                                                                 \
        if (iid == IID_IDshowTestProbe)                                                               \
            return GiveInterface(static_cast<IDshowTestProbe*>(this), object);                        \
        return CBaseFilter::QueryOwnInterface(iid, object);                                           \
    }                                                                                                 \
    STDMETHODIMP QueryInterface(REFIID iid, void** object) override { return RefQuery(iid, object); } \
    STDMETHODIMP_(ULONG) AddRef() override { return RefAdd(); }                                       \
    STDMETHODIMP_(ULONG) Release() override { return RefRelease(); }                                  \
    HRESULT STDMETHODCALLTYPE GetRecordCount(long* count) override { return m_log.Count(count); }     \
    HRESULT STDMETHODCALLTYPE GetRecord(long index, DshowTestRecord* record) override                 \
    {                                                                                                 \
        return m_log.Get(index, record);                                                              \
    }

// Output pin that makes the numbered samples. Bytes, length and sync flag are all computed from
// the frame number, so a test can work out what to expect. It writes to the log of the filter that
// owns it.
class TestSourceStream : public CSourceStream
{
public:
    TestSourceStream(CSource* filter, RecordLog& log) : CSourceStream(filter, L"Out"), m_log(log) {}

    HRESULT CheckMediaType(const AM_MEDIA_TYPE& type) override
    {
        CMediaType own = TestStreamType();
        return type.majortype == own.majortype && type.subtype == own.subtype ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT GetMediaType(int index, CMediaType& type) override
    {
        if (index != 0)
            return VFW_S_NO_MORE_ITEMS;
        type = TestStreamType();
        return S_OK;
    }
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) override
    {
        // Three buffers at least: a request for 1 becomes 3, a request for 5 stays 5.
        props->cBuffers = props->cBuffers > 3 ? props->cBuffers : 3;
        props->cbBuffer = kTestBufferSize;
        return SetAllocatorProperties(allocator, props, 2, kTestBufferSize);
    }
    HRESULT OnThreadStart() override
    {
        // Each start of the thread replays the sequence from frame 0. The log is not cleared, so
        // records of a second run follow those of the first.
        m_frame = 0;
        return S_OK;
    }
    HRESULT FillBuffer(IMediaSample* sample) override
    {
        // Frames 0 to kTestFrames - 1 are produced; after them S_FALSE, not a failure code, marks
        // the end of the stream.
        if (m_frame >= kTestFrames)
            return S_FALSE;
        BYTE* data = nullptr;
        HRESULT hr = sample->GetPointer(&data);
        if (FAILED(hr))
            return hr;
        long length = TestFrameLength(m_frame);
        // Checked before the first byte is written, so a short buffer is never overrun.
        if (sample->GetSize() < length)
            return E_UNEXPECTED;
        for (long i = 0; i < length; ++i)
            data[i] = TestFrameByte(m_frame, i);
        sample->SetActualDataLength(length);
        // Each sample stops where the next starts: frame 2 runs from 2 to 3 frame times, leaving
        // no gap or overlap.
        REFERENCE_TIME start = m_frame * kTestFrameTime;
        REFERENCE_TIME stop = start + kTestFrameTime;
        sample->SetTime(&start, &stop);
        sample->SetSyncPoint(TestFrameIsSyncPoint(m_frame));
        sample->SetDiscontinuity(m_frame == 0);
        // Must follow the setters above, because the log reads length, times and sync flag back
        // from the sample.
        m_log.Add(sample);
        ++m_frame;
        return S_OK;
    }

private:
    RecordLog& m_log;
    int m_frame = 0;
};

class TestSource : public CSource, public IDshowTestProbe
{
public:
    explicit TestSource(REFCLSID clsid) : CSource(L"Dshowbase Test Source", clsid)
    {
        // The stream receives a reference to m_log, which is already constructed when this body
        // runs.
        m_stream = new TestSourceStream(this, m_log);
        AddStream(m_stream);
    }
    TEST_PROBE_INTERFACE
    HRESULT STDMETHODCALLTYPE GetOutputAllocator(ALLOCATOR_PROPERTIES* props, BOOL* shared) override
    {
        return OutputAllocator(*m_stream, nullptr, props, shared);
    }

private:
    RecordLog m_log;
    // Kept for GetOutputAllocator; this class does not delete it.
    TestSourceStream* m_stream;
};

class TestInPlace : public CTransInPlaceFilter, public IDshowTestProbe
{
public:
    explicit TestInPlace(REFCLSID clsid) : CTransInPlaceFilter(L"Dshowbase Test In-Place", clsid) {}
    TEST_PROBE_INTERFACE
    HRESULT STDMETHODCALLTYPE GetOutputAllocator(ALLOCATOR_PROPERTIES* props, BOOL* shared) override
    {
        return OutputAllocator(m_output, m_input.Allocator(), props, shared);
    }

    HRESULT CheckInputType(const AM_MEDIA_TYPE& type) override
    {
        // Any subtype of the stream major type will do, which is wider than what the source
        // offers.
        return type.majortype == MEDIATYPE_Stream ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT Transform(IMediaSample* sample) override
    {
        // Recorded before the bytes change, so the log shows the data as it arrived, not as it
        // leaves.
        m_log.Add(sample);
        BYTE* data = nullptr;
        HRESULT hr = sample->GetPointer(&data);
        if (FAILED(hr))
            return hr;
        long length = sample->GetActualDataLength();
        // XOR with a fixed mask keeps the length and undoes itself: two of these filters in a row
        // give back the source's bytes.
        for (long i = 0; i < length; ++i)
            data[i] ^= kInPlaceMask;
        return S_OK;
    }

private:
    RecordLog m_log;
};

// Copying transform: reads one sample and writes each byte plus one to another, so a test can tell
// its output from both the input and the in-place result. The output type must equal the input
// type.
class TestCopy : public CTransformFilter, public IDshowTestProbe
{
public:
    explicit TestCopy(REFCLSID clsid) : CTransformFilter(L"Dshowbase Test Copy", clsid) {}
    TEST_PROBE_INTERFACE
    HRESULT STDMETHODCALLTYPE GetOutputAllocator(ALLOCATOR_PROPERTIES* props, BOOL* shared) override
    {
        return OutputAllocator(m_output, m_input.Allocator(), props, shared);
    }

    HRESULT CheckInputType(const AM_MEDIA_TYPE& type) override
    {
        return type.majortype == MEDIATYPE_Stream ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT CheckTransform(const AM_MEDIA_TYPE& input, const AM_MEDIA_TYPE& output) override
    {
        return MediaTypesEqual(input, output) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT GetOutputType(int index, CMediaType& type) override
    {
        if (index != 0)
            return VFW_S_NO_MORE_ITEMS;
        // The input's current type is the sole offer, as CheckTransform refuses any other.
        type = m_input.CurrentMediaType();
        return S_OK;
    }
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) override
    {
        props->cBuffers = 2;
        props->cbBuffer = kTestBufferSize;
        // An alignment of zero or less is no usable request; 1 asks for no particular alignment.
        if (props->cbAlign <= 0)
            props->cbAlign = 1;
        ALLOCATOR_PROPERTIES actual{};
        return allocator->SetProperties(props, &actual);
    }
    HRESULT Transform(IMediaSample* input, IMediaSample* output) override
    {
        m_log.Add(input);
        BYTE* from = nullptr;
        BYTE* to = nullptr;
        long length = input->GetActualDataLength();
        // Both pointers and the output's capacity are settled before copying; the input is logged
        // by then, even if this fails.
        if (FAILED(input->GetPointer(&from)) || FAILED(output->GetPointer(&to)) || output->GetSize() < length)
            return E_UNEXPECTED;
        // The cast wraps the sum to a byte, so 255 becomes 0.
        for (long i = 0; i < length; ++i)
            to[i] = static_cast<BYTE>(from[i] + 1);
        return output->SetActualDataLength(length);
    }

private:
    RecordLog m_log;
};

template <class T>
CUnknown* Create(REFCLSID clsid, HRESULT* result)
{
    auto* object = new (std::nothrow) T(clsid);
    *result = object != nullptr ? S_OK : E_OUTOFMEMORY;
    // Goes through CBaseFilter to reach the CUnknown base; a null object stays null.
    return static_cast<CBaseFilter*>(object);
}

// Drives the class factory, registration and removal alike, so a filter added here is handled by
// all three. DllRegisterServer gives every entry but the source one input and one output pin.
const ComClassEntry g_templates[] = {
    {L"Dshowbase Test Source", &CLSID_DshowTestSource, &Create<TestSource>},
    {L"Dshowbase Test In-Place", &CLSID_DshowTestInPlace, &Create<TestInPlace>},
    {L"Dshowbase Test Copy", &CLSID_DshowTestCopy, &Create<TestCopy>},
};
constexpr int kTemplates = sizeof(g_templates) / sizeof(g_templates[0]);

const REGPINTYPES kStreamType = {&MEDIATYPE_Stream, &MEDIASUBTYPE_DshowTest};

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
    REGFILTERPINS output = {nullptr, FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, &kStreamType};
    // Input first, then output; the third field, bOutput, tells them apart.
    REGFILTERPINS transform[2] = {
        {nullptr, FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, &kStreamType},
        {nullptr, FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, &kStreamType},
    };
    // Stops at the first failure; entries registered before it stay registered.
    for (const ComClassEntry& entry : g_templates) {
        HRESULT hr = RegisterComServer(*entry.clsid, entry.name);
        if (FAILED(hr))
            return hr;
        bool source = *entry.clsid == CLSID_DshowTestSource;
        // MERIT_DO_NOT_USE keeps automatic graph building from picking these filters; a test has
        // to add them itself.
        hr = RegisterFilterInCategory(*entry.clsid, entry.name, CLSID_LegacyAmFilterCategory, MERIT_DO_NOT_USE,
                                      source ? 1 : 2, source ? &output : transform);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

STDAPI DllUnregisterServer()
{
    HRESULT result = S_OK;
    // Unlike registration, this goes on after a failure so that as much as possible is removed,
    // and returns the first failure met.
    for (const ComClassEntry& entry : g_templates) {
        HRESULT hr = UnregisterFilterFromCategory(*entry.clsid, CLSID_LegacyAmFilterCategory);
        if (FAILED(hr) && SUCCEEDED(result))
            result = hr;
        hr = UnregisterComServer(*entry.clsid);
        if (FAILED(hr) && SUCCEEDED(result))
            result = hr;
    }
    return result;
}
