// IDispatch from the type library embedded in this module (resource
// TYPELIB 1): names and calls go through the system's dispatch functions
// (DispGetIDsOfNames, DispInvoke), so an object writes only its vtable
// methods.
//
// A dual interface is dispatched through its own vtable. A pure
// dispinterface is declared in the IDL on a vtable interface
// ("dispinterface _DName { interface IName; }"): the object implements
// IName, and clients see the dispinterface.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include "classlib/com/ComPtr.h"

// The type information of guid (an interface, dispinterface or coclass) in
// this module's type library.
HRESULT GetModuleTypeInfo(REFGUID guid, ITypeInfo** info);
// The vtable side of an interface: for a dual interface its interface part,
// for any other the interface itself.
HRESULT GetModuleVtableTypeInfo(REFIID iid, ITypeInfo** info);

// The type information one object's IDispatch answers from, loaded on first
// use (the system caches the library).
class CDispatchTypeInfo
{
public:
    // vtableIid: the interface whose methods are called; dispatchIid: what
    // GetTypeInfo hands to clients (the dispinterface of a pure one).
    CDispatchTypeInfo(REFIID vtableIid, REFIID dispatchIid) : m_vtableIid(vtableIid), m_dispatchIid(dispatchIid) {}

    HRESULT GetTypeInfo(UINT index, ITypeInfo** info);
    HRESULT GetIDsOfNames(LPOLESTR* names, UINT count, DISPID* ids);
    // Calls the method on object, which must be the vtable interface.
    HRESULT Invoke(void* object, DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception,
                   UINT* argError);

private:
    HRESULT Load();

    IID m_vtableIid;
    IID m_dispatchIid;
    ComPtr<ITypeInfo> m_vtable;
    ComPtr<ITypeInfo> m_dispatch;
};

// IDispatch without type information, for objects that only take calls by
// DISPID (event sinks, a site's ambient properties): the derived class
// writes Invoke.
class CDispatchByIdOnly : public IDispatch
{
public:
    STDMETHODIMP GetTypeInfoCount(UINT* count) override
    {
        if (count == nullptr)
            return E_POINTER;
        *count = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** info) override
    {
        if (info != nullptr)
            *info = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
};

// IDispatch of an object implementing the vtable interface I.
template <class I>
class CDispatchImpl : public I
{
public:
    explicit CDispatchImpl(REFIID dispatchIid = __uuidof(I)) : m_typeInfo(__uuidof(I), dispatchIid) {}

    STDMETHODIMP GetTypeInfoCount(UINT* count) override
    {
        if (count == nullptr)
            return E_POINTER;
        *count = 1;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT index, LCID, ITypeInfo** info) override
    {
        return m_typeInfo.GetTypeInfo(index, info);
    }
    STDMETHODIMP GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID, DISPID* ids) override
    {
        if (iid != IID_NULL)
            return DISP_E_UNKNOWNINTERFACE;
        return m_typeInfo.GetIDsOfNames(names, count, ids);
    }
    STDMETHODIMP Invoke(DISPID id, REFIID iid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                        EXCEPINFO* exception, UINT* argError) override
    {
        if (iid != IID_NULL)
            return DISP_E_UNKNOWNINTERFACE;
        return m_typeInfo.Invoke(static_cast<I*>(this), id, flags, params, result, exception, argError);
    }

private:
    CDispatchTypeInfo m_typeInfo;
};
