/*
 * Passes samples from one input pin to one output pin through a transform, either into a new
 * buffer or in place. The input must be connected first, because the output's types are derived
 * from the input's. Samples arrive at the input pin's Receive, go to the filter's Receive under
 * m_streamLock, and leave through the output pin on the same thread. End of stream, flushes and
 * segments are forwarded by the input pin. CTransInPlaceFilter works directly in the upstream
 * buffer when both pins share an allocator, and copies otherwise.
 */
#include "dshowbase/TransformFilter.h"

#include "classlib/Sync.h"
#include "dshowbase/Allocator.h"

#include <evcode.h>

#include <string.h>

// ------------------------------------------------------ CTransformInputPin

CTransformInputPin::CTransformInputPin(CTransformFilter* filter) : CBaseInputPin(filter, L"In"), m_transform(filter) {}

HRESULT CTransformInputPin::CheckMediaType(const AM_MEDIA_TYPE& type)
{
    HRESULT hr = m_transform->CheckInputType(type);
    // S_FALSE is a refusal too, but as a success code it would read as acceptance, so it is turned
    // into an error.
    if (hr != S_OK)
        return FAILED(hr) ? hr : VFW_E_TYPE_NOT_ACCEPTED;
    // A new input type must still suit a connected output.
    if (m_transform->Output()->IsConnected())
        return m_transform->CheckTransform(type, m_transform->Output()->CurrentMediaType());
    return S_OK;
}

STDMETHODIMP CTransformInputPin::Receive(IMediaSample* sample)
{
    HRESULT hr = CBaseInputPin::Receive(sample);
    // Anything but S_OK, S_FALSE included, goes back upstream and the sample is not processed.
    if (hr != S_OK)
        return hr;
    return m_transform->Receive(sample);
}

STDMETHODIMP CTransformInputPin::EndOfStream()
{
    if (IsFlushing())
        return S_OK;
    if (!m_transform->Output()->IsConnected()) {
        // Nothing downstream to report to: the graph hears it from here.
        return m_filter->NotifyEvent(EC_COMPLETE, S_OK, 0);
    }
    return m_transform->Output()->DeliverEndOfStream();
}

STDMETHODIMP CTransformInputPin::BeginFlush()
{
    // This pin enters the flush before downstream is told. CTransformFilter keeps no sample
    // between Receive calls, so it has nothing of its own to discard.
    CBaseInputPin::BeginFlush();
    return m_transform->Output()->IsConnected() ? m_transform->Output()->DeliverBeginFlush() : S_OK;
}

STDMETHODIMP CTransformInputPin::EndFlush()
{
    CBaseInputPin::EndFlush();
    return m_transform->Output()->IsConnected() ? m_transform->Output()->DeliverEndFlush() : S_OK;
}

STDMETHODIMP CTransformInputPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    CBasePin::NewSegment(start, stop, rate);
    return m_transform->Output()->IsConnected() ? m_transform->Output()->DeliverNewSegment(start, stop, rate) : S_OK;
}

// ----------------------------------------------------- CTransformOutputPin

CTransformOutputPin::CTransformOutputPin(CTransformFilter* filter) : CBaseOutputPin(filter, L"Out"), m_transform(filter)
{
}

HRESULT CTransformOutputPin::CheckConnect(IPin* peer)
{
    // The output types depend on the input type.
    if (!m_transform->Input()->IsConnected())
        return VFW_E_NOT_CONNECTED;
    return CBaseOutputPin::CheckConnect(peer);
}

HRESULT CTransformOutputPin::CheckMediaType(const AM_MEDIA_TYPE& type)
{
    if (!m_transform->Input()->IsConnected())
        return VFW_E_NOT_CONNECTED;
    return m_transform->CheckTransform(m_transform->Input()->CurrentMediaType(), type);
}

HRESULT CTransformOutputPin::GetMediaType(int index, CMediaType& type)
{
    // A success code: whoever lists the types sees an empty list, not a failure.
    if (!m_transform->Input()->IsConnected())
        return VFW_S_NO_MORE_ITEMS;
    return m_transform->GetOutputType(index, type);
}

HRESULT CTransformOutputPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props)
{
    return m_transform->DecideBufferSize(allocator, props);
}

HRESULT CTransformOutputPin::DecideAllocator(IMemInputPin* input, IMemAllocator** allocator)
{
    auto* inPlace = dynamic_cast<CTransInPlaceFilter*>(m_transform);
    IMemAllocator* upstream = m_transform->Input()->Allocator();
    // A read-only input rules sharing out, because the in-place Transform writes into the buffer
    // it is given.
    if (inPlace != nullptr && upstream != nullptr && !m_transform->Input()->ReadOnly()) {
        // Offer the upstream buffers themselves, so samples pass without a copy.
        if (SUCCEEDED(input->NotifyAllocator(upstream, FALSE))) {
            // DecideBufferSize is not called on this path, so the properties are read from the
            // upstream allocator. The caller receives its own reference.
            upstream->GetProperties(&m_allocatorProps);
            upstream->AddRef();
            *allocator = upstream;
            return S_OK;
        }
    }
    return CBaseOutputPin::DecideAllocator(input, allocator);
}

// -------------------------------------------------------- CTransformFilter

CTransformFilter::CTransformFilter(const wchar_t* name, REFCLSID clsid)
    : CBaseFilter(name, clsid), m_input(this), m_output(this)
{
}

CTransformFilter::~CTransformFilter() = default;

CBasePin* CTransformFilter::GetPin(int index)
{
    if (index == 0)
        return &m_input;
    if (index == 1)
        return &m_output;
    return nullptr;
}

STDMETHODIMP CTransformFilter::Stop()
{
    CCriticalSectionLock hold(FilterLock());
    // Decommitting first releases a Receive that waits for an output buffer.
    HRESULT hr = CBaseFilter::Stop();
    // Waits until a Receive in progress has left. Taken before the base class's Stop, this could
    // block forever, since Receive holds the lock while it waits for a buffer. The order is filter
    // lock, then stream lock; code holding the stream lock must not wait for the filter lock.
    CCriticalSectionLock stream(m_streamLock);
    return hr;
}

// A copying filter overrides this. CTransInPlaceFilter has its own Receive, which calls the
// one-argument Transform instead.
HRESULT CTransformFilter::Transform(IMediaSample*, IMediaSample*)
{
    return E_UNEXPECTED;
}

HRESULT CTransformFilter::CopySampleProperties(IMediaSample* input, IMediaSample* output)
{
    REFERENCE_TIME start = 0, stop = 0;
    // There are three outcomes: both times, a start only, or none. The last is written explicitly
    // because a reused buffer may still carry the times of an earlier sample.
    HRESULT hr = input->GetTime(&start, &stop);
    if (hr == S_OK)
        output->SetTime(&start, &stop);
    else if (hr == VFW_S_NO_STOP_TIME)
        output->SetTime(&start, nullptr);
    else
        output->SetTime(nullptr, nullptr);
    LONGLONG mediaStart = 0, mediaStop = 0;
    if (input->GetMediaTime(&mediaStart, &mediaStop) == S_OK)
        output->SetMediaTime(&mediaStart, &mediaStop);
    // These queries answer no with S_FALSE, which is a success code, so they are compared with
    // S_OK.
    output->SetSyncPoint(input->IsSyncPoint() == S_OK);
    output->SetPreroll(input->IsPreroll() == S_OK);
    output->SetDiscontinuity(input->IsDiscontinuity() == S_OK);
    return S_OK;
}

HRESULT CTransformFilter::Receive(IMediaSample* sample)
{
    CCriticalSectionLock stream(m_streamLock);
    if (!m_output.IsConnected())
        return S_OK;
    ComPtr<IMediaSample> output;
    HRESULT hr = m_output.GetDeliveryBuffer(&output, nullptr, nullptr, 0);
    if (FAILED(hr))
        return hr;
    // Copied before Transform, which may therefore replace the times and flags.
    CopySampleProperties(sample, output);
    hr = Transform(sample, output);
    // S_FALSE from Transform drops this one sample. Upstream gets S_OK, because S_FALSE from
    // Receive would tell it to stop sending.
    if (hr == S_FALSE)
        return S_OK;
    if (FAILED(hr)) {
        NotifyEvent(EC_ERRORABORT, hr, 0);
        return hr;
    }
    return m_output.Deliver(output);
}

// ----------------------------------------------------- CTransInPlaceFilter

CTransInPlaceFilter::CTransInPlaceFilter(const wchar_t* name, REFCLSID clsid) : CTransformFilter(name, clsid) {}

HRESULT CTransInPlaceFilter::CheckTransform(const AM_MEDIA_TYPE& input, const AM_MEDIA_TYPE& output)
{
    // The same buffer may serve both sides, so the output type cannot differ from the input type.
    return MediaTypesEqual(input, output) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CTransInPlaceFilter::GetOutputType(int index, CMediaType& type)
{
    if (index != 0)
        return VFW_S_NO_MORE_ITEMS;
    type = m_input.CurrentMediaType();
    return S_OK;
}

HRESULT CTransInPlaceFilter::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props)
{
    // Copies only happen when downstream refused the upstream buffers: take
    // their layout.
    ALLOCATOR_PROPERTIES upstream{};
    if (m_input.Allocator() != nullptr)
        m_input.Allocator()->GetProperties(&upstream);
    // At least two buffers and the larger of the two sizes: upstream's 1 x 4096 against a
    // requested 2048 gives 2 x 4096. If neither side names a size, the input type's lSampleSize
    // decides, and without that the connection fails.
    props->cBuffers = upstream.cBuffers > 2 ? upstream.cBuffers : 2;
    props->cbBuffer = upstream.cbBuffer > props->cbBuffer ? upstream.cbBuffer : props->cbBuffer;
    if (props->cbBuffer <= 0)
        props->cbBuffer = static_cast<long>(m_input.CurrentMediaType().lSampleSize);
    if (props->cbBuffer <= 0)
        return VFW_E_SIZENOTSET;
    return SetAllocatorProperties(allocator, props, 1, props->cbBuffer);
}

bool CTransInPlaceFilter::SharesAllocator()
{
    // The null test keeps two pins without an allocator from counting as sharing one.
    return m_output.Allocator() != nullptr && m_output.Allocator() == m_input.Allocator();
}

HRESULT CTransInPlaceFilter::Receive(IMediaSample* sample)
{
    CCriticalSectionLock stream(m_streamLock);
    if (!m_output.IsConnected())
        return S_OK;
    // With a shared allocator the incoming sample itself is transformed and delivered, with its
    // times and flags already in place. Only a copy into a buffer of the output's allocator needs
    // them transferred.
    ComPtr<IMediaSample> target = sample;
    if (!SharesAllocator()) {
        HRESULT hr = m_output.GetDeliveryBuffer(&target, nullptr, nullptr, 0);
        if (FAILED(hr))
            return hr;
        BYTE* from = nullptr;
        BYTE* to = nullptr;
        long length = sample->GetActualDataLength();
        // The size check keeps the copy within the target buffer; a sample that does not fit is
        // refused, not cut short.
        if (FAILED(sample->GetPointer(&from)) || FAILED(target->GetPointer(&to)) || target->GetSize() < length)
            return E_UNEXPECTED;
        memcpy(to, from, static_cast<size_t>(length));
        target->SetActualDataLength(length);
        CopySampleProperties(sample, target);
    }
    HRESULT hr = Transform(target);
    // As in CTransformFilter::Receive, S_FALSE skips the sample without stopping upstream.
    if (hr == S_FALSE)
        return S_OK;
    if (FAILED(hr)) {
        NotifyEvent(EC_ERRORABORT, hr, 0);
        return hr;
    }
    return m_output.Deliver(target);
}
