// Calling an automation object through IDispatch: methods and properties by
// DISPID or by name, with C++ arguments in the order the member declares
// them (each becomes a VARIANT: long, int, short, bool, double, float, text,
// interfaces, CVariant).
//
//   CDispatchDriver client;
//   HRESULT hr = client.CreateDispatch(L"Some.Server");   // or L"{CLSID}"
//   CVariant accepted;
//   hr = client.Call(230, &accepted, path, folder, false);
//   hr = client.SetProperty(240, 0L);
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <array>

#include "classlib/com/ComPtr.h"
#include "classlib/com/Variant.h"

// The class of a ProgID, or of a text "{CLSID}".
HRESULT ClassFromText(const wchar_t* progIdOrClsid, CLSID* clsid);

class CDispatchDriver
{
public:
    CDispatchDriver() = default;
    explicit CDispatchDriver(IDispatch* object) : m_object(object) {}

    // Creates the object (an in-process or local server) and keeps its
    // IDispatch; the failure of the ProgID lookup or of the creation.
    HRESULT CreateDispatch(const wchar_t* progIdOrClsid);
    HRESULT CreateDispatch(REFCLSID clsid);
    void Attach(IDispatch* object) { m_object = object; }
    void ReleaseDispatch() { m_object.Reset(); }
    IDispatch* Get() const { return m_object; }
    explicit operator bool() const { return static_cast<bool>(m_object); }

    HRESULT GetIDOfName(const wchar_t* name, DISPID* id) const;

    // The call itself: flags DISPATCH_METHOD, _PROPERTYGET or _PROPERTYPUT;
    // args in declared order; result may be null. OLE_E_BLANK without an
    // object; an exception raised by the object answers with its code.
    HRESULT Invoke(DISPID id, WORD flags, const VARIANT* args, UINT count, CVariant* result) const;

    template <class... A>
    HRESULT Call(DISPID id, CVariant* result, const A&... args) const
    {
        std::array<CVariant, sizeof...(A)> values{CVariant(args)...};
        return Invoke(id, DISPATCH_METHOD, values.data(), static_cast<UINT>(values.size()), result);
    }
    template <class... A>
    HRESULT Call(const wchar_t* name, CVariant* result, const A&... args) const
    {
        DISPID id = DISPID_UNKNOWN;
        HRESULT hr = GetIDOfName(name, &id);
        return SUCCEEDED(hr) ? Call(id, result, args...) : hr;
    }
    HRESULT GetProperty(DISPID id, CVariant* value) const;
    HRESULT SetProperty(DISPID id, const CVariant& value) const;
    HRESULT GetProperty(const wchar_t* name, CVariant* value) const;
    HRESULT SetProperty(const wchar_t* name, const CVariant& value) const;

private:
    ComPtr<IDispatch> m_object;
};
