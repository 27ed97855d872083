/*
 * Connects two pins over a media type both accept, then hands samples from the output to the
 * input. Connect runs CheckConnect and then TryConnect for one type after another; TryConnect
 * calls the peer's ReceiveConnection and ends with CompleteConnect, where an output pin settles
 * the allocator through the peer's NotifyAllocator. BreakConnect takes back what these steps set
 * up. Connections are made and broken under the filter lock while the filter is stopped, so the
 * delivery calls read m_input and m_allocator without a lock. Active must commit the allocator
 * before GetDeliveryBuffer can succeed, and Inactive decommits it.
 */
#include "dshowbase/BasePin.h"

#include "dshowbase/Enumerators.h"

#include <uuids.h>

#include <new>
#include <string.h>

// ---------------------------------------------------------------- CBasePin

CBasePin::CBasePin(CBaseFilter* filter, const wchar_t* name, PIN_DIRECTION direction)
    : m_filter(filter), m_name(name), m_direction(direction)
{
}

CBasePin::~CBasePin() = default;

// IUnknown and IPin give the same pointer, so the pin keeps a COM identity apart from its filter
// although both share one count. Other interfaces are left to QueryPinInterface, with the
// out-parameter already null in case it refuses.
STDMETHODIMP CBasePin::QueryInterface(REFIID iid, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    *object = nullptr;
    if (iid == IID_IUnknown || iid == IID_IPin)
        return GiveInterface(static_cast<IPin*>(this), object);
    return QueryPinInterface(iid, object);
}

HRESULT CBasePin::QueryPinInterface(REFIID, void**)
{
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CBasePin::AddRef()
{
    return m_filter->AddRef();
}

STDMETHODIMP_(ULONG) CBasePin::Release()
{
    return m_filter->Release();
}

// Tries a single type and either completes the connection or leaves m_connected and m_type empty,
// so the caller can go on with the next type.
HRESULT CBasePin::TryConnect(IPin* receivePin, const AM_MEDIA_TYPE& type)
{
    // Compared with S_OK and not with SUCCEEDED, so an S_FALSE from a derived pin counts as a
    // refusal too.
    if (CheckMediaType(type) != S_OK)
        return VFW_E_TYPE_NOT_ACCEPTED;
    CMediaType agreed(type);
    HRESULT hr = SetMediaType(agreed);
    if (FAILED(hr))
        return hr;
    // Peer and type are set before ReceiveConnection, so that a peer calling back and the later
    // CompleteConnect find them in place.
    m_connected = receivePin;
    hr = receivePin->ReceiveConnection(this, &type);
    if (SUCCEEDED(hr)) {
        hr = CompleteConnect(receivePin);
        if (SUCCEEDED(hr))
            return S_OK;
        // The peer has already accepted and holds this pin. Without its Disconnect it would stay
        // connected and refuse the next type with VFW_E_ALREADY_CONNECTED.
        receivePin->Disconnect();
        BreakConnect();
    }
    m_connected.Reset();
    m_type.Clear();
    return hr;
}

// Walks the enumerator until a type connects and frees each fetched type after its try. An empty
// enumerator gives VFW_E_NO_ACCEPTABLE_TYPES, otherwise the result is that of the last type tried.
HRESULT CBasePin::TryTypesOf(IEnumMediaTypes* types, IPin* receivePin, const AM_MEDIA_TYPE* partial)
{
    AM_MEDIA_TYPE* type = nullptr;
    ULONG fetched = 0;
    HRESULT last = VFW_E_NO_ACCEPTABLE_TYPES;
    while (types->Next(1, &type, &fetched) == S_OK && fetched == 1) {
        HRESULT hr = MediaTypeMatchesPartial(*type, partial) ? TryConnect(receivePin, *type) : VFW_E_TYPE_NOT_ACCEPTED;
        DeleteMediaType(type);
        if (SUCCEEDED(hr))
            return S_OK;
        last = hr;
    }
    return last;
}

// The early refusals return before any BreakConnect, so a second Connect does not disturb the
// connection that already exists.
STDMETHODIMP CBasePin::Connect(IPin* receivePin, const AM_MEDIA_TYPE* type)
{
    if (receivePin == nullptr)
        return E_POINTER;
    CCriticalSectionLock hold(m_filter->FilterLock());
    if (IsConnected())
        return VFW_E_ALREADY_CONNECTED;
    if (!m_filter->IsStopped())
        return VFW_E_NOT_STOPPED;
    HRESULT hr = CheckConnect(receivePin);
    if (FAILED(hr)) {
        // A derived CheckConnect may have stored something before it failed, so its work is undone
        // here.
        BreakConnect();
        return hr;
    }
    // A fully given type is the only one tried.
    if (type != nullptr && type->majortype != GUID_NULL && type->subtype != GUID_NULL &&
        type->formattype != GUID_NULL) {
        hr = TryConnect(receivePin, *type);
        return SUCCEEDED(hr) ? S_OK : hr;
    }
    // Own preferred types first, then those of the receiving pin.
    ComPtr<IEnumMediaTypes> types;
    // A partly given type works as a filter on both lists: types that do not match it are skipped
    // without asking the peer.
    if (SUCCEEDED(EnumMediaTypes(&types)) && SUCCEEDED(TryTypesOf(types, receivePin, type)))
        return S_OK;
    types.Reset();
    if (SUCCEEDED(receivePin->EnumMediaTypes(&types)) && SUCCEEDED(TryTypesOf(types, receivePin, type)))
        return S_OK;
    BreakConnect();
    return VFW_E_NO_ACCEPTABLE_TYPES;
}

// The receiving half of TryConnect, called by the peer while its own Connect is under way. A
// failure after the state checks falls through to one common undo, and success is returned as
// plain S_OK.
STDMETHODIMP CBasePin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type)
{
    if (connector == nullptr || type == nullptr)
        return E_POINTER;
    CCriticalSectionLock hold(m_filter->FilterLock());
    if (IsConnected())
        return VFW_E_ALREADY_CONNECTED;
    if (!m_filter->IsStopped())
        return VFW_E_NOT_STOPPED;
    HRESULT hr = CheckConnect(connector);
    if (SUCCEEDED(hr) && CheckMediaType(*type) != S_OK)
        hr = VFW_E_TYPE_NOT_ACCEPTED;
    if (SUCCEEDED(hr))
        hr = SetMediaType(CMediaType(*type));
    if (SUCCEEDED(hr)) {
        // Set before CompleteConnect, so an override can already use ConnectedPin.
        m_connected = connector;
        hr = CompleteConnect(connector);
        if (SUCCEEDED(hr))
            return S_OK;
    }
    BreakConnect();
    m_connected.Reset();
    m_type.Clear();
    return hr;
}

// Ends this side only; the peer is not told and needs a Disconnect of its own. The state is
// checked first, so even an unconnected pin answers VFW_E_NOT_STOPPED while its filter is paused
// or running.
STDMETHODIMP CBasePin::Disconnect()
{
    CCriticalSectionLock hold(m_filter->FilterLock());
    if (!m_filter->IsStopped())
        return VFW_E_NOT_STOPPED;
    if (!IsConnected())
        return S_FALSE;
    // Runs while m_connected and m_type are still set, so an override can still reach the peer it
    // is leaving.
    BreakConnect();
    m_connected.Reset();
    m_type.Clear();
    return S_OK;
}

STDMETHODIMP CBasePin::ConnectedTo(IPin** pin)
{
    if (pin == nullptr)
        return E_POINTER;
    // The temporary ComPtr below adds a reference and Detach passes it to the caller, who must
    // release it. Unconnected, the caller gets null.
    CCriticalSectionLock hold(m_filter->FilterLock());
    *pin = ComPtr<IPin>(m_connected).Detach();
    return *pin != nullptr ? S_OK : VFW_E_NOT_CONNECTED;
}

STDMETHODIMP CBasePin::ConnectionMediaType(AM_MEDIA_TYPE* type)
{
    if (type == nullptr)
        return E_POINTER;
    CCriticalSectionLock hold(m_filter->FilterLock());
    if (!IsConnected()) {
        // Zeroing leaves a null format block, so a caller that frees the type despite the error
        // finds nothing to free.
        memset(type, 0, sizeof(*type));
        return VFW_E_NOT_CONNECTED;
    }
    return CopyMediaTypeContent(*type, m_type);
}

STDMETHODIMP CBasePin::QueryPinInfo(PIN_INFO* info)
{
    if (info == nullptr)
        return E_POINTER;
    info->pFilter = m_filter;
    // The caller owns this reference and has to release pFilter.
    m_filter->AddRef();
    info->dir = m_direction;
    // Cuts a long name to MAX_PIN_NAME - 1 characters and always ends it with a null.
    lstrcpynW(info->achName, m_name.c_str(), MAX_PIN_NAME);
    return S_OK;
}

STDMETHODIMP CBasePin::QueryDirection(PIN_DIRECTION* direction)
{
    if (direction == nullptr)
        return E_POINTER;
    *direction = m_direction;
    return S_OK;
}

STDMETHODIMP CBasePin::QueryId(LPWSTR* id)
{
    if (id == nullptr)
        return E_POINTER;
    // Room for the terminator is included: a name of 5 characters takes (5 + 1) * 2 = 12 bytes.
    // The caller frees the copy with CoTaskMemFree.
    size_t bytes = (m_name.size() + 1) * sizeof(wchar_t);
    *id = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (*id == nullptr)
        return E_OUTOFMEMORY;
    memcpy(*id, m_name.c_str(), bytes);
    return S_OK;
}

STDMETHODIMP CBasePin::QueryAccept(const AM_MEDIA_TYPE* type)
{
    if (type == nullptr)
        return E_POINTER;
    // A refusal is an answer here and not a failure, so error codes of CheckMediaType become
    // S_FALSE.
    return CheckMediaType(*type) == S_OK ? S_OK : S_FALSE;
}

STDMETHODIMP CBasePin::EnumMediaTypes(IEnumMediaTypes** types)
{
    if (types == nullptr)
        return E_POINTER;
    auto* enumerator = new (std::nothrow) CEnumMediaTypes(this);
    if (enumerator == nullptr)
        return E_OUTOFMEMORY;
    return enumerator->RefQuery(IID_IEnumMediaTypes, reinterpret_cast<void**>(types));
}

STDMETHODIMP CBasePin::QueryInternalConnections(IPin**, ULONG*)
{
    // E_NOTIMPL tells the graph to assume that the filter's input pins all feed its output pins.
    return E_NOTIMPL;
}

STDMETHODIMP CBasePin::EndOfStream()
{
    return S_OK;
}

STDMETHODIMP CBasePin::BeginFlush()
{
    return S_OK;
}

STDMETHODIMP CBasePin::EndFlush()
{
    return S_OK;
}

// The segment is only recorded; a filter that passes data on has to forward it with
// DeliverNewSegment.
STDMETHODIMP CBasePin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    m_segmentStart = start;
    m_segmentStop = stop;
    m_segmentRate = rate;
    return S_OK;
}

HRESULT CBasePin::GetMediaType(int, CMediaType&)
{
    // This is a success code, so callers have to compare with S_OK to notice the end of the list.
    // A pin that keeps this default connects only with types offered by its peer or named by the
    // caller.
    return VFW_S_NO_MORE_ITEMS;
}

HRESULT CBasePin::SetMediaType(const CMediaType& type)
{
    m_type = type;
    return S_OK;
}

HRESULT CBasePin::CheckConnect(IPin* peer)
{
    PIN_DIRECTION direction;
    HRESULT hr = peer->QueryDirection(&direction);
    if (FAILED(hr))
        return hr;
    return direction == m_direction ? VFW_E_INVALID_DIRECTION : S_OK;
}

HRESULT CBasePin::CompleteConnect(IPin*)
{
    return S_OK;
}

// Overrides must bear being called with nothing set up, and twice in a row: when CompleteConnect
// fails for the last type, TryConnect calls this and Connect calls it again.
HRESULT CBasePin::BreakConnect()
{
    return S_OK;
}

HRESULT CBasePin::Active()
{
    return S_OK;
}

HRESULT CBasePin::Inactive()
{
    return S_OK;
}

// ---------------------------------------------------------- CBaseOutputPin

CBaseOutputPin::CBaseOutputPin(CBaseFilter* filter, const wchar_t* name) : CBasePin(filter, name, PINDIR_OUTPUT) {}

HRESULT CBaseOutputPin::CheckConnect(IPin* peer)
{
    HRESULT hr = CBasePin::CheckConnect(peer);
    if (FAILED(hr))
        return hr;
    // Samples go through IMemInputPin; a peer without it cannot take them.
    ComPtr<IMemInputPin> input;
    // Only a probe; the pointer is released on return. CompleteConnect queries again and keeps the
    // result, so a refused type leaves no m_input behind.
    hr = peer->QueryInterface(IID_IMemInputPin, input.AsOut());
    return SUCCEEDED(hr) ? S_OK : VFW_E_NO_TRANSPORT;
}

HRESULT CBaseOutputPin::CompleteConnect(IPin* peer)
{
    HRESULT hr = peer->QueryInterface(IID_IMemInputPin, m_input.AsOut());
    if (FAILED(hr))
        return VFW_E_NO_TRANSPORT;
    ComPtr<IMemAllocator> allocator;
    hr = DecideAllocator(m_input, &allocator);
    if (FAILED(hr)) {
        m_input.Reset();
        return hr;
    }
    m_allocator = allocator;
    return S_OK;
}

HRESULT CBaseOutputPin::BreakConnect()
{
    // Decommit comes first because the peer may still hold the allocator after this pin lets go of
    // it.
    if (m_allocator)
        m_allocator->Decommit();
    m_allocator.Reset();
    m_input.Reset();
    return S_OK;
}

HRESULT CBaseOutputPin::TryAllocator(IMemInputPin* input, IMemAllocator* allocator, const ALLOCATOR_PROPERTIES& wanted)
{
    // Works on a copy, so the sizes chosen for a refused allocator do not leak into the request
    // for the next one.
    ALLOCATOR_PROPERTIES props = wanted;
    HRESULT hr = DecideBufferSize(allocator, &props);
    if (FAILED(hr))
        return hr;
    // Read back because an allocator may grant other values than it was asked for.
    hr = allocator->GetProperties(&m_allocatorProps);
    if (FAILED(hr))
        return hr;
    // Comes last, since it makes the peer adopt the allocator. FALSE means the peer may write into
    // the samples.
    return input->NotifyAllocator(allocator, FALSE);
}

HRESULT CBaseOutputPin::DecideAllocator(IMemInputPin* input, IMemAllocator** allocator)
{
    if (input == nullptr || allocator == nullptr)
        return E_POINTER;
    ALLOCATOR_PROPERTIES wanted{};
    // The result is ignored on purpose: an input pin without wishes, such as CBaseInputPin,
    // returns E_NOTIMPL and wanted stays zero. Then only cbAlign is raised to 1, and
    // DecideBufferSize has to supply count and size.
    input->GetAllocatorRequirements(&wanted);
    if (wanted.cbAlign == 0)
        wanted.cbAlign = 1;

    ComPtr<IMemAllocator> candidate;
    if (SUCCEEDED(input->GetAllocator(&candidate)) && candidate &&
        SUCCEEDED(TryAllocator(input, candidate, wanted))) {
        *allocator = candidate.Detach();
        return S_OK;
    }
    candidate.Reset();
    HRESULT hr = CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                                  candidate.AsOut());
    if (FAILED(hr))
        return hr;
    hr = TryAllocator(input, candidate, wanted);
    if (FAILED(hr))
        return hr;
    *allocator = candidate.Detach();
    return S_OK;
}

HRESULT CBaseOutputPin::Active()
{
    // An output pin left unconnected must not keep the filter from pausing; a connected one
    // without an allocator could deliver nothing, so that is an error.
    if (!m_allocator)
        return IsConnected() ? VFW_E_NO_ALLOCATOR : S_OK;
    return m_allocator->Commit();
}

HRESULT CBaseOutputPin::Inactive()
{
    if (!m_allocator)
        return S_OK;
    // Also makes a GetBuffer call that waits for a free buffer return with an error, which
    // releases a blocked streaming thread.
    return m_allocator->Decommit();
}

HRESULT CBaseOutputPin::GetDeliveryBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                                          DWORD flags)
{
    if (!m_allocator)
        return VFW_E_NO_ALLOCATOR;
    return m_allocator->GetBuffer(sample, start, stop, flags);
}

HRESULT CBaseOutputPin::Deliver(IMediaSample* sample)
{
    if (!m_input)
        return VFW_E_NOT_CONNECTED;
    // The peer's answer is passed on as it is. S_FALSE, which CBaseInputPin gives while flushing,
    // means stop sending, so callers should compare with S_OK.
    return m_input->Receive(sample);
}

HRESULT CBaseOutputPin::DeliverEndOfStream()
{
    // End of stream, flushes and segments go through the peer's IPin, while samples go through
    // IMemInputPin.
    IPin* peer = ConnectedPin();
    return peer != nullptr ? peer->EndOfStream() : VFW_E_NOT_CONNECTED;
}

HRESULT CBaseOutputPin::DeliverBeginFlush()
{
    IPin* peer = ConnectedPin();
    return peer != nullptr ? peer->BeginFlush() : VFW_E_NOT_CONNECTED;
}

HRESULT CBaseOutputPin::DeliverEndFlush()
{
    IPin* peer = ConnectedPin();
    return peer != nullptr ? peer->EndFlush() : VFW_E_NOT_CONNECTED;
}

HRESULT CBaseOutputPin::DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    IPin* peer = ConnectedPin();
    return peer != nullptr ? peer->NewSegment(start, stop, rate) : VFW_E_NOT_CONNECTED;
}

// ----------------------------------------------------------- CBaseInputPin

CBaseInputPin::CBaseInputPin(CBaseFilter* filter, const wchar_t* name) : CBasePin(filter, name, PINDIR_INPUT) {}

HRESULT CBaseInputPin::QueryPinInterface(REFIID iid, void** object)
{
    // The cast matters: IMemInputPin is a second base with its own vtable, so its pointer differs
    // from the IPin one.
    if (iid == IID_IMemInputPin)
        return GiveInterface(static_cast<IMemInputPin*>(this), object);
    return CBasePin::QueryPinInterface(iid, object);
}

STDMETHODIMP CBaseInputPin::GetAllocator(IMemAllocator** allocator)
{
    if (allocator == nullptr)
        return E_POINTER;
    CCriticalSectionLock hold(m_filter->FilterLock());
    // Created on first request and then kept, so repeated calls give the same allocator. After
    // NotifyAllocator it is the agreed one that is returned.
    if (!m_allocator) {
        HRESULT hr = CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                                      m_allocator.AsOut());
        if (FAILED(hr))
            return hr;
    }
    *allocator = ComPtr<IMemAllocator>(m_allocator).Detach();
    return S_OK;
}

STDMETHODIMP CBaseInputPin::NotifyAllocator(IMemAllocator* allocator, BOOL readOnly)
{
    if (allocator == nullptr)
        return E_POINTER;
    CCriticalSectionLock hold(m_filter->FilterLock());
    m_allocator = allocator;
    m_readOnly = readOnly != FALSE;
    return S_OK;
}

STDMETHODIMP CBaseInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES*)
{
    return E_NOTIMPL;
}

// Called on the streaming thread and therefore takes no filter lock. Flushing is tested before the
// state, so a flushing pin answers S_FALSE even when its filter is stopped.
STDMETHODIMP CBaseInputPin::Receive(IMediaSample* sample)
{
    if (sample == nullptr)
        return E_POINTER;
    if (m_flushing)
        return S_FALSE;
    if (m_filter->IsStopped())
        return VFW_E_WRONG_STATE;
    AM_MEDIA_TYPE* changed = nullptr;
    if (sample->GetMediaType(&changed) == S_OK && changed != nullptr) {
        // A type change travels with the sample; it must still be one this pin takes.
        HRESULT hr = CheckMediaType(*changed);
        if (hr == S_OK)
            hr = SetMediaType(CMediaType(*changed));
        // Freed before the result is looked at, so a refused type is released as well.
        DeleteMediaType(changed);
        if (hr != S_OK)
            return VFW_E_INVALIDMEDIATYPE;
    }
    return S_OK;
}

STDMETHODIMP CBaseInputPin::ReceiveMultiple(IMediaSample** samples, long count, long* processed)
{
    if (samples == nullptr || processed == nullptr)
        return E_POINTER;
    *processed = 0;
    HRESULT hr = S_OK;
    while (*processed < count) {
        // The virtual call reaches a derived Receive. Only accepted samples are counted: if the
        // second of three returns S_FALSE, processed is 1 and S_FALSE is returned.
        hr = Receive(samples[*processed]);
        if (hr != S_OK)
            break;
        ++*processed;
    }
    return hr;
}

STDMETHODIMP CBaseInputPin::ReceiveCanBlock()
{
    // S_OK means that Receive may block, the cautious answer for derived pins that process or pass
    // on samples there.
    return S_OK;
}

STDMETHODIMP CBaseInputPin::BeginFlush()
{
    // The flag is atomic because the flush arrives on another thread than the samples. Passing the
    // flush downstream is left to the derived pin.
    m_flushing = true;
    return S_OK;
}

STDMETHODIMP CBaseInputPin::EndFlush()
{
    m_flushing = false;
    return S_OK;
}

HRESULT CBaseInputPin::BreakConnect()
{
    // Dropped so that the next connection does not start from an allocator agreed with the former
    // peer.
    m_allocator.Reset();
    m_readOnly = false;
    return S_OK;
}

HRESULT CBaseInputPin::Inactive()
{
    // A filter stopped in the middle of a flush would otherwise refuse samples on its next run.
    m_flushing = false;
    return S_OK;
}
