// The read-only pin category property (AMPROPSETID_Pin,
// AMPROPERTY_PIN_CATEGORY) that capture graph builders ask a source's pins
// for through IKsPropertySet.
#pragma once

// dshow.h brings strsafe.h, which would forbid the C runtime's formatting
// functions in every file that includes this one.
#ifndef STRSAFE_NO_DEPRECATE
#define STRSAFE_NO_DEPRECATE
#endif
#include <dshow.h>

inline HRESULT GetPinCategoryProperty(REFGUID set, DWORD id, void* data, DWORD dataSize, DWORD* returned,
                                      const GUID& category)
{
    if (set != AMPROPSETID_Pin)
        return E_PROP_SET_UNSUPPORTED;
    if (id != AMPROPERTY_PIN_CATEGORY)
        return E_PROP_ID_UNSUPPORTED;
    if (data == nullptr && returned == nullptr)
        return E_POINTER;
    if (returned != nullptr)
        *returned = sizeof(GUID);
    if (data == nullptr)
        return S_OK;
    if (dataSize < sizeof(GUID))
        return E_UNEXPECTED;
    *static_cast<GUID*>(data) = category;
    return S_OK;
}

inline HRESULT QueryPinCategorySupport(REFGUID set, DWORD id, DWORD* support)
{
    if (set != AMPROPSETID_Pin)
        return E_PROP_SET_UNSUPPORTED;
    if (id != AMPROPERTY_PIN_CATEGORY)
        return E_PROP_ID_UNSUPPORTED;
    if (support != nullptr)
        *support = KSPROPERTY_SUPPORT_GET;
    return S_OK;
}
