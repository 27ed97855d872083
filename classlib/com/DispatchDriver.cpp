/*
 * Turns C++ calls into IDispatch calls on the one object held in m_object. The overloads taking a
 * name first ask the object for the DISPID, and the property methods then end in
 * CDispatchDriver::Invoke. That method lays out the arguments, makes the call and turns a raised
 * exception into a plain HRESULT.
 */
#include "classlib/com/DispatchDriver.h"

#include <utility>
#include <vector>

HRESULT ClassFromText(const wchar_t* progIdOrClsid, CLSID* clsid)
{
    if (progIdOrClsid == nullptr || clsid == nullptr)
        return E_POINTER;
    if (progIdOrClsid[0] == L'{')
        return CLSIDFromString(progIdOrClsid, clsid);
    return CLSIDFromProgID(progIdOrClsid, clsid);
}

HRESULT CDispatchDriver::CreateDispatch(const wchar_t* progIdOrClsid)
{
    CLSID clsid;
    HRESULT hr = ClassFromText(progIdOrClsid, &clsid);
    return SUCCEEDED(hr) ? CreateDispatch(clsid) : hr;
}

HRESULT CDispatchDriver::CreateDispatch(REFCLSID clsid)
{
    ComPtr<IDispatch> object;
    HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IDispatch,
                                  object.AsOut());
    // The new object replaces the held one only on success; after a failed creation the earlier
    // object stays in use.
    if (SUCCEEDED(hr))
        m_object = object;
    return hr;
}

HRESULT CDispatchDriver::GetIDOfName(const wchar_t* name, DISPID* id) const
{
    if (!m_object)
        return OLE_E_BLANK;
    LPOLESTR names[1] = {const_cast<LPOLESTR>(name)};
    return m_object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, id);
}

HRESULT CDispatchDriver::Invoke(DISPID id, WORD flags, const VARIANT* args, UINT count, CVariant* result) const
{
    if (!m_object)
        return OLE_E_BLANK;
    // The callee treats the result as blank output and overwrites it, so a string or interface
    // still in it would leak.
    if (result != nullptr)
        result->Clear();
    // DISPPARAMS carry the arguments last to first; the callee only reads them.
    std::vector<VARIANT> reversed(args, args + count);
    // Swapping from both ends reverses the list: (a, b, c) has count / 2 = 1 swap and becomes (c,
    // b, a). The elements are bitwise VARIANT copies that are never cleared, so the caller's args
    // still own their strings and interfaces.
    for (UINT i = 0; i < count / 2; ++i)
        std::swap(reversed[i], reversed[count - 1 - i]);
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params = {count > 0 ? reversed.data() : nullptr, nullptr, count, 0};
    // A property put has to label its new value DISPID_PROPERTYPUT. Named arguments come first in
    // the array, and after the reversal that slot holds the last declared argument, so the value
    // goes last in args, behind any indexes.
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
        params.rgdispidNamedArgs = &named;
        params.cNamedArgs = 1;
    }
    EXCEPINFO exception = {};
    UINT argError = 0;
    HRESULT hr = m_object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, &exception, &argError);
    if (hr == DISP_E_EXCEPTION) {
        // An object may postpone filling in the exception; this has to run before scode and the
        // strings are read.
        if (exception.pfnDeferredFillIn != nullptr)
            exception.pfnDeferredFillIn(&exception);
        // An exception without a failing scode keeps DISP_E_EXCEPTION, so the caller still sees a
        // failure.
        if (FAILED(exception.scode))
            hr = exception.scode;
        // The caller of Invoke owns these strings; SysFreeString accepts null for those left
        // unset.
        SysFreeString(exception.bstrSource);
        SysFreeString(exception.bstrDescription);
        SysFreeString(exception.bstrHelpFile);
    }
    return hr;
}

HRESULT CDispatchDriver::GetProperty(DISPID id, CVariant* value) const
{
    return Invoke(id, DISPATCH_PROPERTYGET, nullptr, 0, value);
}

HRESULT CDispatchDriver::SetProperty(DISPID id, const CVariant& value) const
{
    return Invoke(id, DISPATCH_PROPERTYPUT, &value, 1, nullptr);
}

HRESULT CDispatchDriver::GetProperty(const wchar_t* name, CVariant* value) const
{
    DISPID id = DISPID_UNKNOWN;
    HRESULT hr = GetIDOfName(name, &id);
    return SUCCEEDED(hr) ? GetProperty(id, value) : hr;
}

HRESULT CDispatchDriver::SetProperty(const wchar_t* name, const CVariant& value) const
{
    DISPID id = DISPID_UNKNOWN;
    HRESULT hr = GetIDOfName(name, &id);
    return SUCCEEDED(hr) ? SetProperty(id, value) : hr;
}
