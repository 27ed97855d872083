// Transform filters: one input and one output pin. CTransformFilter copies
// each input sample into an output buffer through Transform;
// CTransInPlaceFilter changes the sample itself and passes it on, sharing
// the upstream allocator with downstream when downstream takes it.
#pragma once

#include <windows.h>

#include "classlib/Sync.h"
#include "dshowbase/BaseFilter.h"
#include "dshowbase/BasePin.h"

class CTransformFilter;

class CTransformInputPin : public CBaseInputPin
{
public:
    CTransformInputPin(CTransformFilter* filter);

    STDMETHODIMP Receive(IMediaSample* sample) override;
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;
    STDMETHODIMP NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

    HRESULT CheckMediaType(const AM_MEDIA_TYPE& type) override;

private:
    CTransformFilter* m_transform;
};

class CTransformOutputPin : public CBaseOutputPin
{
public:
    CTransformOutputPin(CTransformFilter* filter);

    HRESULT CheckMediaType(const AM_MEDIA_TYPE& type) override;
    HRESULT GetMediaType(int index, CMediaType& type) override;
    HRESULT CheckConnect(IPin* peer) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) override;
    HRESULT DecideAllocator(IMemInputPin* input, IMemAllocator** allocator) override;

private:
    CTransformFilter* m_transform;
};

class CTransformFilter : public CBaseFilter
{
public:
    CTransformFilter(const wchar_t* name, REFCLSID clsid);
    ~CTransformFilter() override;

    STDMETHODIMP Stop() override;

    int GetPinCount() override { return 2; }
    CBasePin* GetPin(int index) override;

    // Whether the input type can be taken at all.
    virtual HRESULT CheckInputType(const AM_MEDIA_TYPE& input) = 0;
    // Whether input can be turned into output.
    virtual HRESULT CheckTransform(const AM_MEDIA_TYPE& input, const AM_MEDIA_TYPE& output) = 0;
    // The output types offered for the connected input type, in order.
    virtual HRESULT GetOutputType(int index, CMediaType& type) = 0;
    // Output buffers: count (>= 1) and size for the agreed output type.
    virtual HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) = 0;
    // Fills output from input; S_FALSE drops the sample.
    virtual HRESULT Transform(IMediaSample* input, IMediaSample* output);

    // Called with each input sample on the streaming thread.
    virtual HRESULT Receive(IMediaSample* sample);

    CTransformInputPin* Input() { return &m_input; }
    CTransformOutputPin* Output() { return &m_output; }

protected:
    // Copies times and flags of input onto output (Transform sets the length).
    static HRESULT CopySampleProperties(IMediaSample* input, IMediaSample* output);

    // Serialises sample delivery against Stop: held by Receive.
    CCriticalSection m_streamLock;
    CTransformInputPin m_input;
    CTransformOutputPin m_output;
};

class CTransInPlaceFilter : public CTransformFilter
{
public:
    CTransInPlaceFilter(const wchar_t* name, REFCLSID clsid);

    // Changes the sample in place; S_FALSE drops it.
    virtual HRESULT Transform(IMediaSample* sample) = 0;

    HRESULT CheckTransform(const AM_MEDIA_TYPE& input, const AM_MEDIA_TYPE& output) override;
    HRESULT GetOutputType(int index, CMediaType& type) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) override;
    HRESULT Receive(IMediaSample* sample) override;

    // Whether the output pin passes the upstream buffers on unchanged (true)
    // or copies each into a buffer of its own allocator (downstream refused).
    bool SharesAllocator();

    using CTransformFilter::Transform;
};
