/*
 * Finds a class in a server's table by its CLSID and creates objects of it through a class
 * factory. ServerGetClassObject makes the factory for the matching entry, and CreateInstance calls
 * that entry's create function. Both hold a reference of their own around the interface query, so
 * afterwards only the caller's reference keeps the new object alive.
 */
#include "classlib/com/ClassFactory.h"

#include <new>

// The entry is held by reference, so the class table must outlive the factory.
CClassFactory::CClassFactory(const ComClassEntry& entry, REFCLSID clsid) : m_entry(entry), m_clsid(clsid) {}

HRESULT CClassFactory::QueryOwnInterface(REFIID iid, void** object)
{
    if (iid == IID_IUnknown || iid == IID_IClassFactory)
        return GiveInterface(static_cast<IClassFactory*>(this), object);
    return E_NOINTERFACE;
}

STDMETHODIMP CClassFactory::CreateInstance(IUnknown* outer, REFIID iid, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    *object = nullptr;
    if (outer != nullptr)
        return CLASS_E_NOAGGREGATION;
    HRESULT hr = S_OK;
    CUnknown* created = m_entry.create(m_clsid, &hr);
    // A null object is a failure even when create left a success code in hr.
    if (created == nullptr)
        return FAILED(hr) ? hr : E_OUTOFMEMORY;
    if (FAILED(hr)) {
        // No reference has been taken yet, so the object is deleted instead of released.
        delete created;
        return hr;
    }
    // The first reference comes from the query; a refused interface frees the object.
    created->RefAdd();
    hr = created->RefQuery(iid, object);
    created->RefRelease();
    return hr;
}

STDMETHODIMP CClassFactory::LockServer(BOOL lock)
{
    CUnknown::LockModule(lock != FALSE);
    return S_OK;
}

HRESULT ServerGetClassObject(const ComServer& server, REFCLSID clsid, REFIID iid, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    *object = nullptr;
    if (iid != IID_IUnknown && iid != IID_IClassFactory)
        return E_NOINTERFACE;
    for (int i = 0; i < server.count; ++i) {
        const ComClassEntry& entry = server.classes[i];
        if (*entry.clsid != clsid)
            continue;
        auto* factory = new (std::nothrow) CClassFactory(entry, clsid);
        if (factory == nullptr)
            return E_OUTOFMEMORY;
        factory->RefAdd();
        HRESULT hr = factory->RefQuery(iid, object);
        factory->RefRelease();
        return hr;
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT ServerCanUnloadNow()
{
    return CUnknown::ModuleObjects() == 0 ? S_OK : S_FALSE;
}
