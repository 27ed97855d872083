/*
 * Walks a filter's pins and a pin's media types for COM callers. Each enumerator keeps only a
 * position and a counted pointer to its owner, and asks the owner for items as it goes, so no list
 * is copied up front. The pin enumerator knows its end from the pin count; the type enumerator
 * finds it by asking until the pin has no more. A clone starts at the position of the enumerator
 * it came from and then moves independently.
 */
#include "dshowbase/Enumerators.h"

#include "dshowbase/BaseFilter.h"
#include "dshowbase/BasePin.h"
#include "dshowbase/MediaType.h"

#include <new>

CEnumPins::CEnumPins(CBaseFilter* filter, ULONG position) : m_filter(filter), m_position(position)
{
    m_filter->AddRef();
}

CEnumPins::~CEnumPins()
{
    m_filter->Release();
}

HRESULT CEnumPins::QueryOwnInterface(REFIID iid, void** object)
{
    if (iid == IID_IUnknown || iid == IID_IEnumPins)
        return GiveInterface(static_cast<IEnumPins*>(this), object);
    return E_NOINTERFACE;
}

STDMETHODIMP CEnumPins::Next(ULONG count, IPin** pins, ULONG* fetched)
{
    // fetched may be null only when at most one item is asked for, as the return code then tells
    // whether it came.
    if (pins == nullptr || (count > 1 && fetched == nullptr))
        return E_POINTER;
    ULONG got = 0;
    while (got < count && m_position < static_cast<ULONG>(m_filter->GetPinCount())) {
        IPin* pin = m_filter->GetPin(static_cast<int>(m_position++));
        // The reference belongs to the caller, who must release each pin.
        pin->AddRef();
        pins[got++] = pin;
    }
    if (fetched != nullptr)
        *fetched = got;
    return got == count ? S_OK : S_FALSE;
}

STDMETHODIMP CEnumPins::Skip(ULONG count)
{
    ULONG total = static_cast<ULONG>(m_filter->GetPinCount());
    if (m_position + count > total) {
        m_position = total;
        return S_FALSE;
    }
    m_position += count;
    return S_OK;
}

STDMETHODIMP CEnumPins::Reset()
{
    m_position = 0;
    return S_OK;
}

STDMETHODIMP CEnumPins::Clone(IEnumPins** clone)
{
    if (clone == nullptr)
        return E_POINTER;
    auto* copy = new (std::nothrow) CEnumPins(m_filter, m_position);
    if (copy == nullptr)
        return E_OUTOFMEMORY;
    return copy->RefQuery(IID_IEnumPins, reinterpret_cast<void**>(clone));
}

CEnumMediaTypes::CEnumMediaTypes(CBasePin* pin, ULONG position) : m_pin(pin), m_position(position)
{
    m_pin->AddRef();
}

CEnumMediaTypes::~CEnumMediaTypes()
{
    m_pin->Release();
}

HRESULT CEnumMediaTypes::QueryOwnInterface(REFIID iid, void** object)
{
    if (iid == IID_IUnknown || iid == IID_IEnumMediaTypes)
        return GiveInterface(static_cast<IEnumMediaTypes*>(this), object);
    return E_NOINTERFACE;
}

STDMETHODIMP CEnumMediaTypes::Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched)
{
    if (types == nullptr || (count > 1 && fetched == nullptr))
        return E_POINTER;
    ULONG got = 0;
    while (got < count) {
        CMediaType type;
        // Compared with S_OK because the end of the list, VFW_S_NO_MORE_ITEMS, is itself a success
        // code.
        if (m_pin->GetMediaType(static_cast<int>(m_position), type) != S_OK)
            break;
        AM_MEDIA_TYPE* copy = CreateMediaTypeCopy(type);
        if (copy == nullptr) {
            // Frees the copies already placed in the caller's array, so a failed call leaves the
            // caller nothing to free.
            while (got > 0)
                DeleteMediaType(types[--got]);
            return E_OUTOFMEMORY;
        }
        types[got++] = copy;
        ++m_position;
    }
    if (fetched != nullptr)
        *fetched = got;
    return got == count ? S_OK : S_FALSE;
}

STDMETHODIMP CEnumMediaTypes::Skip(ULONG count)
{
    // Steps one type at a time, as the end shows only when the pin is asked; on S_FALSE the
    // position rests there.
    while (count > 0) {
        CMediaType type;
        if (m_pin->GetMediaType(static_cast<int>(m_position), type) != S_OK)
            return S_FALSE;
        ++m_position;
        --count;
    }
    return S_OK;
}

STDMETHODIMP CEnumMediaTypes::Reset()
{
    m_position = 0;
    return S_OK;
}

STDMETHODIMP CEnumMediaTypes::Clone(IEnumMediaTypes** clone)
{
    if (clone == nullptr)
        return E_POINTER;
    auto* copy = new (std::nothrow) CEnumMediaTypes(m_pin, m_position);
    if (copy == nullptr)
        return E_OUTOFMEMORY;
    return copy->RefQuery(IID_IEnumMediaTypes, reinterpret_cast<void**>(clone));
}
