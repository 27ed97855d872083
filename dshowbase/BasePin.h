// Pins: connection (media type agreement), the allocator agreement of an
// output pin and the sample intake of an input pin (IMemInputPin).
//
// Pins live inside their filter and share its reference count: a reference
// on a pin keeps the whole filter alive.
#pragma once

#include <windows.h>
#include <strmif.h>

#include <atomic>
#include <mutex>
#include <string>

#include "classlib/com/ComPtr.h"
#include "dshowbase/BaseFilter.h"
#include "dshowbase/MediaType.h"

class CBasePin : public IPin
{
public:
    CBasePin(CBaseFilter* filter, const wchar_t* name, PIN_DIRECTION direction);
    virtual ~CBasePin();
    CBasePin(const CBasePin&) = delete;
    CBasePin& operator=(const CBasePin&) = delete;

    STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    // IPin
    STDMETHODIMP Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) override;
    STDMETHODIMP ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) override;
    STDMETHODIMP Disconnect() override;
    STDMETHODIMP ConnectedTo(IPin** pin) override;
    STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE* type) override;
    STDMETHODIMP QueryPinInfo(PIN_INFO* info) override;
    STDMETHODIMP QueryDirection(PIN_DIRECTION* direction) override;
    STDMETHODIMP QueryId(LPWSTR* id) override;
    STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE* type) override;
    STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** types) override;
    STDMETHODIMP QueryInternalConnections(IPin** pins, ULONG* count) override;
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;
    STDMETHODIMP NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

    // Whether this pin can work with the type (S_OK) or not (an error).
    virtual HRESULT CheckMediaType(const AM_MEDIA_TYPE& type) = 0;
    // The pin's preferred types in order; VFW_S_NO_MORE_ITEMS past the last.
    virtual HRESULT GetMediaType(int index, CMediaType& type);
    // Stores the agreed type; a pin may take its settings from it.
    virtual HRESULT SetMediaType(const CMediaType& type);
    // Checks the peer before any type is tried (direction, own preconditions).
    virtual HRESULT CheckConnect(IPin* peer);
    // Last step of a connection, after the type is agreed (e.g. the allocator).
    virtual HRESULT CompleteConnect(IPin* peer);
    // Undoes what CheckConnect and CompleteConnect set up.
    virtual HRESULT BreakConnect();
    // Stopped → paused (commit allocators, start threads) and back.
    virtual HRESULT Active();
    virtual HRESULT Inactive();

    bool IsConnected() const { return m_connected.Get() != nullptr; }
    IPin* ConnectedPin() const { return m_connected.Get(); }
    const CMediaType& CurrentMediaType() const { return m_type; }
    CBaseFilter* Filter() const { return m_filter; }
    const std::wstring& Name() const { return m_name; }

protected:
    // Extra interfaces of a derived pin (IMemInputPin, IKsPropertySet …).
    virtual HRESULT QueryPinInterface(REFIID iid, void** object);

    CBaseFilter* m_filter;
    std::wstring m_name;
    PIN_DIRECTION m_direction;
    ComPtr<IPin> m_connected;
    CMediaType m_type;
    REFERENCE_TIME m_segmentStart = 0;
    REFERENCE_TIME m_segmentStop = 0;
    double m_segmentRate = 1.0;

private:
    HRESULT TryConnect(IPin* receivePin, const AM_MEDIA_TYPE& type);
    HRESULT TryTypesOf(IEnumMediaTypes* types, IPin* receivePin, const AM_MEDIA_TYPE* partial);
};

class CBaseOutputPin : public CBasePin
{
public:
    CBaseOutputPin(CBaseFilter* filter, const wchar_t* name);

    STDMETHODIMP EndOfStream() override { return E_UNEXPECTED; }
    STDMETHODIMP BeginFlush() override { return E_UNEXPECTED; }
    STDMETHODIMP EndFlush() override { return E_UNEXPECTED; }

    HRESULT CheckConnect(IPin* peer) override;
    HRESULT CompleteConnect(IPin* peer) override;
    HRESULT BreakConnect() override;
    HRESULT Active() override;
    HRESULT Inactive() override;

    // Sets the buffer count and size on props and applies them with
    // SetProperties. A source must ask for at least two buffers: Wine's Smart
    // Tee copies each sample into another buffer of the source's allocator.
    virtual HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) = 0;
    // Agrees an allocator with the input pin: its own first, else a new
    // system memory allocator; then NotifyAllocator.
    virtual HRESULT DecideAllocator(IMemInputPin* input, IMemAllocator** allocator);

    // A free buffer of the agreed allocator; fails once it is decommitted,
    // which is how a streaming thread learns that the filter stops.
    HRESULT GetDeliveryBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop, DWORD flags);
    HRESULT Deliver(IMediaSample* sample);
    HRESULT DeliverEndOfStream();
    HRESULT DeliverBeginFlush();
    HRESULT DeliverEndFlush();
    HRESULT DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);

    IMemAllocator* Allocator() const { return m_allocator.Get(); }
    // The allocator's actual properties after the agreement.
    const ALLOCATOR_PROPERTIES& AllocatorProperties() const { return m_allocatorProps; }

protected:
    // Tries one allocator: DecideBufferSize, then NotifyAllocator.
    HRESULT TryAllocator(IMemInputPin* input, IMemAllocator* allocator, const ALLOCATOR_PROPERTIES& wanted);

    ComPtr<IMemAllocator> m_allocator;
    ComPtr<IMemInputPin> m_input;
    ALLOCATOR_PROPERTIES m_allocatorProps{};
};

class CBaseInputPin : public CBasePin, public IMemInputPin
{
public:
    CBaseInputPin(CBaseFilter* filter, const wchar_t* name);

    STDMETHODIMP QueryInterface(REFIID iid, void** object) override { return CBasePin::QueryInterface(iid, object); }
    STDMETHODIMP_(ULONG) AddRef() override { return CBasePin::AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return CBasePin::Release(); }

    // IMemInputPin
    STDMETHODIMP GetAllocator(IMemAllocator** allocator) override;
    STDMETHODIMP NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) override;
    STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES* props) override;
    // The base checks state and flushing and takes a changed media type;
    // a derived pin calls it first and processes the sample on S_OK.
    STDMETHODIMP Receive(IMediaSample* sample) override;
    STDMETHODIMP ReceiveMultiple(IMediaSample** samples, long count, long* processed) override;
    STDMETHODIMP ReceiveCanBlock() override;

    // IPin: flushing and end of stream are tracked here.
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;

    HRESULT BreakConnect() override;
    HRESULT Inactive() override;

    bool IsFlushing() const { return m_flushing.load(); }
    IMemAllocator* Allocator() const { return m_allocator.Get(); }
    bool ReadOnly() const { return m_readOnly; }

protected:
    HRESULT QueryPinInterface(REFIID iid, void** object) override;

    ComPtr<IMemAllocator> m_allocator;
    bool m_readOnly = false;
    std::atomic<bool> m_flushing{false};
};
