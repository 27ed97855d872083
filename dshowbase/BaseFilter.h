// The filter side of the base classes: IBaseFilter with the state machine
// (stopped, paused, running), the graph and clock it was given, and its pins.
#pragma once

#include <windows.h>
#include <strmif.h>
#include <control.h>
#include <evcode.h>
#include <vfwmsgs.h>

#include <atomic>
#include <string>

#include "classlib/Sync.h"
#include "classlib/com/ComPtr.h"
#include "classlib/com/Unknown.h"

class CBasePin;

class CBaseFilter : public IBaseFilter, public CUnknown
{
public:
    CBaseFilter(const wchar_t* name, REFCLSID clsid);
    ~CBaseFilter() override;

    COM_IUNKNOWN

    // IPersist
    STDMETHODIMP GetClassID(CLSID* clsid) override;
    // IMediaFilter
    STDMETHODIMP Stop() override;
    STDMETHODIMP Pause() override;
    STDMETHODIMP Run(REFERENCE_TIME start) override;
    STDMETHODIMP GetState(DWORD timeout, FILTER_STATE* state) override;
    STDMETHODIMP SetSyncSource(IReferenceClock* clock) override;
    STDMETHODIMP GetSyncSource(IReferenceClock** clock) override;
    // IBaseFilter
    STDMETHODIMP EnumPins(IEnumPins** pins) override;
    STDMETHODIMP FindPin(LPCWSTR id, IPin** pin) override;
    STDMETHODIMP QueryFilterInfo(FILTER_INFO* info) override;
    STDMETHODIMP JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override;
    STDMETHODIMP QueryVendorInfo(LPWSTR* info) override;

    virtual int GetPinCount() = 0;
    virtual CBasePin* GetPin(int index) = 0;

    FILTER_STATE State() const { return m_state.load(); }
    bool IsStopped() const { return State() == State_Stopped; }
    REFERENCE_TIME StartTime() const { return m_start; }
    // The graph's clock, or nullptr when the graph runs without one.
    ComPtr<IReferenceClock> Clock();
    IFilterGraph* Graph() const { return m_graph; }
    // Guards state changes and connections; never taken by streaming threads.
    CCriticalSection& FilterLock() { return m_lock; }
    // Sends an event to the graph's event sink (EC_COMPLETE, EC_ERRORABORT …).
    HRESULT NotifyEvent(long code, LONG_PTR param1, LONG_PTR param2);

protected:
    HRESULT QueryOwnInterface(REFIID iid, void** object) override;
    // A source that produces data only while running (a camera) returns
    // VFW_S_CANT_CUE from GetState when paused.
    virtual bool IsLive() const { return false; }

private:
    CCriticalSection m_lock;
    std::atomic<FILTER_STATE> m_state{State_Stopped};
    REFERENCE_TIME m_start = 0;
    CLSID m_clsid;
    std::wstring m_name;
    // The graph holds the filter, so the filter holds no reference back.
    IFilterGraph* m_graph = nullptr;
    // Guards the event sink and the clock apart from the filter lock, since
    // streaming threads read them while Stop waits for those threads.
    CCriticalSection m_sharedLock;
    IMediaEventSink* m_eventSink = nullptr;
    ComPtr<IReferenceClock> m_clock;
};
