// The crossbar stand-in (test prefix only): an analog video crossbar with a
// tuner, composite and S-Video input and two audio inputs, a video decoder
// output and an audio decoder output. A test camera whose settings ask for
// one puts it into the graph it joins and connects the video output to the
// camera's analog video input, as the system does for an analog capture
// card. Routes are written to the camera transcript ("crossbar route 0 <- 1").
#pragma once

#include <windows.h>
#include <strmif.h>

#include <memory>
#include <vector>

#include "classlib/Sync.h"
#include "dshowbase/BaseFilter.h"
#include "dshowbase/BasePin.h"
#include "dshowbase/PinCategory.h"

// An analog pin: it connects, but carries no samples.
class CAnalogPin : public CBasePin
{
public:
    CAnalogPin(CBaseFilter* filter, const wchar_t* name, PIN_DIRECTION direction, long physicalType);

    HRESULT CheckMediaType(const AM_MEDIA_TYPE& type) override;
    HRESULT GetMediaType(int index, CMediaType& type) override;

    long PhysicalType() const { return m_physicalType; }

private:
    long m_physicalType;
};

// The camera's analog video input, which tells its category (as a capture
// card's does) so that callers can find the crossbar behind it.
class CAnalogVideoInPin : public CAnalogPin, public IKsPropertySet
{
public:
    explicit CAnalogVideoInPin(CBaseFilter* filter);

    STDMETHODIMP QueryInterface(REFIID iid, void** object) override { return CBasePin::QueryInterface(iid, object); }
    STDMETHODIMP_(ULONG) AddRef() override { return CBasePin::AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return CBasePin::Release(); }

    STDMETHODIMP Set(REFGUID, DWORD, void*, DWORD, void*, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP Get(REFGUID set, DWORD id, void*, DWORD, void* data, DWORD dataSize, DWORD* returned) override
    {
        return GetPinCategoryProperty(set, id, data, dataSize, returned, PIN_CATEGORY_ANALOGVIDEOIN);
    }
    STDMETHODIMP QuerySupported(REFGUID set, DWORD id, DWORD* support) override
    {
        return QueryPinCategorySupport(set, id, support);
    }

protected:
    HRESULT QueryPinInterface(REFIID iid, void** object) override;
};

class CCrossbar : public CBaseFilter, public IAMCrossbar, public ISpecifyPropertyPages
{
public:
    CCrossbar();

    COM_IUNKNOWN

    int GetPinCount() override;
    CBasePin* GetPin(int index) override;
    // The output the camera's analog video input connects to.
    IPin* VideoOutput();

    // IAMCrossbar
    STDMETHODIMP get_PinCounts(long* outputs, long* inputs) override;
    STDMETHODIMP CanRoute(long output, long input) override;
    STDMETHODIMP Route(long output, long input) override;
    STDMETHODIMP get_IsRoutedTo(long output, long* input) override;
    STDMETHODIMP get_CrossbarPinInfo(BOOL isInput, long index, long* related, long* physicalType) override;

    // ISpecifyPropertyPages
    STDMETHODIMP GetPages(CAUUID* pages) override;

protected:
    HRESULT QueryOwnInterface(REFIID iid, void** object) override;

private:
    std::vector<std::unique_ptr<CAnalogPin>> m_inputs;
    std::vector<std::unique_ptr<CAnalogPin>> m_outputs;
    CCriticalSection m_routeLock;  // guards m_routes
    std::vector<long> m_routes;   // per output, the input routed to it (-1 none)
};
