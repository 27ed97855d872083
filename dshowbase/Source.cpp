/*
 * Runs one streaming thread per connected output pin of a push source. Active starts the thread,
 * which gets a buffer, has FillBuffer fill it and delivers it, until the stream ends, fails or is
 * stopped; Inactive ends and joins it. Two events steer the thread: m_stop ends it, and
 * m_stateChanged makes a waiting live stream look at the filter state again.
 */
#include "dshowbase/Source.h"

#include <control.h>
#include <evcode.h>

// ----------------------------------------------------------------- CSource

CSource::CSource(const wchar_t* name, REFCLSID clsid) : CBaseFilter(name, clsid) {}

CSource::~CSource() = default;

void CSource::AddStream(CSourceStream* stream)
{
    m_streams.emplace_back(stream);
}

CBasePin* CSource::GetPin(int index)
{
    if (index < 0 || index >= GetPinCount())
        return nullptr;
    return m_streams[static_cast<size_t>(index)].get();
}

STDMETHODIMP CSource::Run(REFERENCE_TIME start)
{
    HRESULT hr = CBaseFilter::Run(start);
    // Signalled after the base class has run, so that a woken thread sees the new state.
    for (auto& stream : m_streams)
        stream->StateChanged();
    return hr;
}

STDMETHODIMP CSource::Pause()
{
    HRESULT hr = CBaseFilter::Pause();
    for (auto& stream : m_streams)
        stream->StateChanged();
    return hr;
}

// ----------------------------------------------------------- CSourceStream

CSourceStream::CSourceStream(CSource* filter, const wchar_t* name)
    : CBaseOutputPin(filter, name)
{
}

CSourceStream::~CSourceStream()
{
    // Destroying a joinable std::thread terminates the process, so a thread that is still there is
    // joined first.
    if (m_thread.joinable()) {
        m_stop.Set();
        m_thread.join();
    }
}

HRESULT CSourceStream::Active()
{
    if (!IsConnected())
        return S_OK;
    HRESULT hr = CBaseOutputPin::Active();
    if (FAILED(hr))
        return hr;
    // The event is still set from the last Inactive and would end the new thread at once. That
    // Inactive must also have joined the old thread, since assigning to a joinable std::thread
    // terminates the process.
    m_stop.Reset();
    m_thread = std::thread(&CSourceStream::ThreadMain, this);
    return S_OK;
}

HRESULT CSourceStream::Inactive()
{
    if (!IsConnected())
        return S_OK;
    m_stop.Set();
    // Decommitting makes a GetBuffer that waits for a free buffer fail.
    HRESULT hr = CBaseOutputPin::Inactive();
    // Joined even when the base class failed, and only after the stop event and the decommit,
    // which get the thread out of its waits.
    if (m_thread.joinable())
        m_thread.join();
    return hr;
}

void CSourceStream::StateChanged()
{
    m_stateChanged.Set();
}

bool CSourceStream::StopRequested() const
{
    return m_stop.IsSignalled();
}

bool CSourceStream::WaitOrStop(DWORD milliseconds)
{
    return m_stop.Wait(milliseconds) == WAIT_OBJECT_0;
}

bool CSourceStream::ShouldDeliver() const
{
    FILTER_STATE state = m_filter->State();
    if (state == State_Stopped)
        return false;
    if (state == State_Running)
        return true;
    FILTER_STATE reported;
    // While paused, VFW_S_CANT_CUE marks a live filter, which must wait for Run; other sources
    // deliver now so that renderers can cue. Only the return code matters, not the reported state.
    return m_filter->GetState(0, &reported) != VFW_S_CANT_CUE;
}

void CSourceStream::ThreadMain()
{
    // Downstream filters may create COM objects on this thread.
    HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    HRESULT hr = OnThreadStart();
    if (SUCCEEDED(hr)) {
        hr = DeliverNewSegment(0, MAXLONGLONG, 1.0);
        HANDLE waits[2] = {m_stop, m_stateChanged};
        while (!StopRequested()) {
            if (!ShouldDeliver()) {
                WaitForMultipleObjects(2, waits, FALSE, INFINITE);
                continue;
            }
            ComPtr<IMediaSample> sample;
            hr = GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
            if (FAILED(hr))
                break;   // decommitted: the filter stops
            hr = FillBuffer(sample);
            if (hr == S_FALSE) {
                DeliverEndOfStream();
                break;
            }
            if (FAILED(hr)) {
                // An error during a stop is taken as part of stopping and not reported to the
                // graph.
                if (!StopRequested()) {
                    DeliverEndOfStream();
                    m_filter->NotifyEvent(EC_ERRORABORT, hr, 0);
                }
                break;
            }
            hr = Deliver(sample);
            // S_FALSE: downstream is flushing or stopping and wants no more.
            if (hr != S_OK)
                break;
        }
    }
    // Also runs when OnThreadStart failed, so an override must cope with a partial start; COM is
    // still available to it.
    OnThreadStop();
    if (SUCCEEDED(com))
        CoUninitialize();
}
