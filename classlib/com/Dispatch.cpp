/*
 * Finds interface descriptions in the type library embedded in this module and answers an object's
 * IDispatch calls from them. The free functions load the library by the module's path and look up
 * one GUID; CDispatchTypeInfo keeps two results, one that calls run through and one handed to
 * clients. Its three public methods go through Load first, so a failed load is that call's answer
 * and is tried again on the next.
 */
#include "classlib/com/Dispatch.h"

#include <oleauto.h>

#include "classlib/com/Unknown.h"

HRESULT GetModuleTypeInfo(REFGUID guid, ITypeInfo** info)
{
    if (info == nullptr)
        return E_POINTER;
    *info = nullptr;
    std::wstring path = ThisModulePath();
    if (path.empty())
        return HRESULT_FROM_WIN32(GetLastError());
    ComPtr<ITypeLib> lib;
    // REGKIND_NONE opens the library without registering it.
    HRESULT hr = LoadTypeLibEx(path.c_str(), REGKIND_NONE, &lib);
    if (FAILED(hr))
        return hr;
    return lib->GetTypeInfoOfGuid(guid, info);
}

HRESULT GetModuleVtableTypeInfo(REFIID iid, ITypeInfo** info)
{
    ComPtr<ITypeInfo> found;
    HRESULT hr = GetModuleTypeInfo(iid, &found);
    if (FAILED(hr))
        return hr;
    TYPEATTR* attributes = nullptr;
    hr = found->GetTypeAttr(&attributes);
    if (FAILED(hr))
        return hr;
    // A pure dispinterface is TKIND_DISPATCH too but lacks the dual flag, so it is returned as
    // found. The test comes before ReleaseTypeAttr, after which the attributes may not be read.
    bool dual = attributes->typekind == TKIND_DISPATCH && (attributes->wTypeFlags & TYPEFLAG_FDUAL) != 0;
    found->ReleaseTypeAttr(attributes);
    if (dual) {
        // The interface part of a dual interface is its implemented type -1.
        HREFTYPE vtable = 0;
        hr = found->GetRefTypeOfImplType(static_cast<UINT>(-1), &vtable);
        if (SUCCEEDED(hr))
            hr = found->GetRefTypeInfo(vtable, info);
        return hr;
    }
    *info = found.Detach();
    return S_OK;
}

HRESULT CDispatchTypeInfo::Load()
{
    if (m_vtable)
        return S_OK;
    ComPtr<ITypeInfo> vtable;
    ComPtr<ITypeInfo> dispatch;
    HRESULT hr = GetModuleVtableTypeInfo(m_vtableIid, &vtable);
    if (SUCCEEDED(hr))
        hr = GetModuleTypeInfo(m_dispatchIid, &dispatch);
    if (FAILED(hr))
        return hr;
    // Both members are set only once both lookups have succeeded, so a set m_vtable, which the
    // early return tests, also vouches for m_dispatch.
    m_vtable = vtable;
    m_dispatch = dispatch;
    return S_OK;
}

HRESULT CDispatchTypeInfo::GetTypeInfo(UINT index, ITypeInfo** info)
{
    if (info == nullptr)
        return E_POINTER;
    *info = nullptr;
    if (index != 0)
        return DISP_E_BADINDEX;
    HRESULT hr = Load();
    if (FAILED(hr))
        return hr;
    *info = m_dispatch;
    (*info)->AddRef();
    return S_OK;
}

HRESULT CDispatchTypeInfo::GetIDsOfNames(LPOLESTR* names, UINT count, DISPID* ids)
{
    HRESULT hr = Load();
    if (FAILED(hr))
        return hr;
    return DispGetIDsOfNames(m_vtable, names, count, ids);
}

HRESULT CDispatchTypeInfo::Invoke(void* object, DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result,
                                  EXCEPINFO* exception, UINT* argError)
{
    HRESULT hr = Load();
    if (FAILED(hr))
        return hr;
    return DispInvoke(object, m_vtable, id, flags, params, result, exception, argError);
}
