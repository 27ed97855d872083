/*
 * Carries the state machine, pin lookup, graph membership and clock of a DirectShow filter, while
 * the derived class supplies the pins through GetPin and GetPinCount. Leaving the stopped state
 * activates the pins, and Stop deactivates them again. Two locks split the data: m_lock covers
 * state changes and the graph pointer, and m_sharedLock covers the clock and event sink, so Clock
 * and NotifyEvent don't wait for a state change in progress.
 */
#include "dshowbase/BaseFilter.h"

#include "classlib/Sync.h"
#include "dshowbase/BasePin.h"
#include "dshowbase/Enumerators.h"

#include <new>
#include <string.h>

CBaseFilter::CBaseFilter(const wchar_t* name, REFCLSID clsid) : m_clsid(clsid), m_name(name != nullptr ? name : L"") {}

CBaseFilter::~CBaseFilter() = default;

HRESULT CBaseFilter::QueryOwnInterface(REFIID iid, void** object)
{
    if (iid == IID_IUnknown || iid == IID_IBaseFilter || iid == IID_IMediaFilter || iid == IID_IPersist)
        return GiveInterface(static_cast<IBaseFilter*>(this), object);
    return E_NOINTERFACE;
}

STDMETHODIMP CBaseFilter::GetClassID(CLSID* clsid)
{
    if (clsid == nullptr)
        return E_POINTER;
    *clsid = m_clsid;
    return S_OK;
}

STDMETHODIMP CBaseFilter::Stop()
{
    CCriticalSectionLock hold(m_lock);
    HRESULT result = S_OK;
    // One pin's failure doesn't end the loop: the other pins are still deactivated, the first
    // error is returned, and the state becomes stopped regardless.
    if (m_state != State_Stopped) {
        for (int i = 0; i < GetPinCount(); ++i) {
            HRESULT hr = GetPin(i)->Inactive();
            if (FAILED(hr) && SUCCEEDED(result))
                result = hr;
        }
    }
    m_state = State_Stopped;
    return result;
}

STDMETHODIMP CBaseFilter::Pause()
{
    CCriticalSectionLock hold(m_lock);
    // Pins are activated only when coming from stopped; going from running to paused changes just
    // the state.
    if (m_state == State_Stopped) {
        for (int i = 0; i < GetPinCount(); ++i) {
            HRESULT hr = GetPin(i)->Active();
            if (FAILED(hr)) {
                // Leave nothing half started.
                for (int j = 0; j < i; ++j)
                    GetPin(j)->Inactive();
                // The state is still stopped here. The failing pin itself gets no Inactive call,
                // so its Active must undo its own partial work.
                return hr;
            }
        }
    }
    m_state = State_Paused;
    // VFW_S_CANT_CUE is a success code telling the graph not to wait for data from a live source
    // while paused.
    return IsLive() ? VFW_S_CANT_CUE : S_OK;
}

STDMETHODIMP CBaseFilter::Run(REFERENCE_TIME start)
{
    CCriticalSectionLock hold(m_lock);
    m_start = start;
    if (m_state == State_Stopped) {
        // Pause takes m_lock again on this thread, so the lock must be recursive.
        HRESULT hr = Pause();
        if (FAILED(hr))
            return hr;
    }
    m_state = State_Running;
    return S_OK;
}

STDMETHODIMP CBaseFilter::GetState(DWORD, FILTER_STATE* state)
{
    if (state == nullptr)
        return E_POINTER;
    *state = m_state;
    return *state == State_Paused && IsLive() ? VFW_S_CANT_CUE : S_OK;
}

STDMETHODIMP CBaseFilter::SetSyncSource(IReferenceClock* clock)
{
    CCriticalSectionLock hold(m_sharedLock);
    m_clock = clock;
    return S_OK;
}

STDMETHODIMP CBaseFilter::GetSyncSource(IReferenceClock** clock)
{
    if (clock == nullptr)
        return E_POINTER;
    CCriticalSectionLock hold(m_sharedLock);
    *clock = ComPtr<IReferenceClock>(m_clock).Detach();
    return S_OK;
}

ComPtr<IReferenceClock> CBaseFilter::Clock()
{
    CCriticalSectionLock hold(m_sharedLock);
    return m_clock;
}

STDMETHODIMP CBaseFilter::EnumPins(IEnumPins** pins)
{
    if (pins == nullptr)
        return E_POINTER;
    auto* enumerator = new (std::nothrow) CEnumPins(this);
    if (enumerator == nullptr)
        return E_OUTOFMEMORY;
    return enumerator->RefQuery(IID_IEnumPins, reinterpret_cast<void**>(pins));
}

STDMETHODIMP CBaseFilter::FindPin(LPCWSTR id, IPin** pin)
{
    if (id == nullptr || pin == nullptr)
        return E_POINTER;
    *pin = nullptr;
    for (int i = 0; i < GetPinCount(); ++i) {
        CBasePin* candidate = GetPin(i);
        // The pin's name doubles as its id; among duplicates the lowest index wins.
        if (candidate->Name() == id) {
            candidate->AddRef();
            *pin = candidate;
            return S_OK;
        }
    }
    return VFW_E_NOT_FOUND;
}

STDMETHODIMP CBaseFilter::QueryFilterInfo(FILTER_INFO* info)
{
    if (info == nullptr)
        return E_POINTER;
    CCriticalSectionLock hold(m_lock);
    // Longer names are cut to fit the fixed array, terminator included.
    lstrcpynW(info->achName, m_name.c_str(), MAX_FILTER_NAME);
    // The caller receives its own reference to the graph and must release it.
    info->pGraph = m_graph;
    if (m_graph != nullptr)
        m_graph->AddRef();
    return S_OK;
}

STDMETHODIMP CBaseFilter::JoinFilterGraph(IFilterGraph* graph, LPCWSTR name)
{
    CCriticalSectionLock hold(m_lock);
    // Held without a reference, since the graph owns its filters and a counted pointer back would
    // form a cycle. A null graph means leaving, which clears the sink too.
    m_graph = graph;
    IMediaEventSink* sink = nullptr;
    if (graph != nullptr &&
        SUCCEEDED(graph->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void**>(&sink)))) {
        // The sink is the graph itself: keep it unreferenced like the graph.
        sink->Release();
    }
    {
        CCriticalSectionLock shared(m_sharedLock);
        m_eventSink = sink;
    }
    if (name != nullptr)
        m_name = name;
    return S_OK;
}

STDMETHODIMP CBaseFilter::QueryVendorInfo(LPWSTR*)
{
    return E_NOTIMPL;
}

HRESULT CBaseFilter::NotifyEvent(long code, LONG_PTR param1, LONG_PTR param2)
{
    IMediaEventSink* sink;
    {
        CCriticalSectionLock hold(m_sharedLock);
        // Copied out so that Notify runs without the lock held.
        sink = m_eventSink;
    }
    if (sink == nullptr)
        return E_NOTIMPL;
    if (code == EC_COMPLETE) {
        // The graph counts completions per renderer; a source reports itself.
        param2 = reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this));
    }
    return sink->Notify(code, param1, param2);
}
