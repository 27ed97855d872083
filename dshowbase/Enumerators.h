// IEnumPins over a filter's pins and IEnumMediaTypes over a pin's preferred
// types. Both hold a reference on the filter, so they outlive no pin.
#pragma once

#include <windows.h>
#include <strmif.h>

#include "classlib/com/ComPtr.h"
#include "classlib/com/Unknown.h"

class CBaseFilter;
class CBasePin;

class CEnumPins : public IEnumPins, public CUnknown
{
public:
    CEnumPins(CBaseFilter* filter, ULONG position = 0);
    ~CEnumPins() override;

    COM_IUNKNOWN
    STDMETHODIMP Next(ULONG count, IPin** pins, ULONG* fetched) override;
    STDMETHODIMP Skip(ULONG count) override;
    STDMETHODIMP Reset() override;
    STDMETHODIMP Clone(IEnumPins** clone) override;

protected:
    HRESULT QueryOwnInterface(REFIID iid, void** object) override;

private:
    CBaseFilter* m_filter;
    ULONG m_position;
};

class CEnumMediaTypes : public IEnumMediaTypes, public CUnknown
{
public:
    CEnumMediaTypes(CBasePin* pin, ULONG position = 0);
    ~CEnumMediaTypes() override;

    COM_IUNKNOWN
    STDMETHODIMP Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) override;
    STDMETHODIMP Skip(ULONG count) override;
    STDMETHODIMP Reset() override;
    STDMETHODIMP Clone(IEnumMediaTypes** clone) override;

protected:
    HRESULT QueryOwnInterface(REFIID iid, void** object) override;

private:
    CBasePin* m_pin;
    ULONG m_position;
};
