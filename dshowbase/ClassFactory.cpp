/*
 * Turns a table of classes into COM objects. DshowGetClassObject finds the entry for a class
 * identifier and wraps it in a CClassFactory, whose CreateInstance calls the entry's create
 * function and queries the new object for the wanted interface.
 */
#include "dshowbase/ClassFactory.h"

#include <new>

// The entry is held by reference, so the table must outlive the factory.
CClassFactory::CClassFactory(const CFactoryTemplate& entry, REFCLSID clsid) : m_entry(entry), m_clsid(clsid) {}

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
    // A null object with a success code is reported as lack of memory.
    if (created == nullptr)
        return FAILED(hr) ? hr : E_OUTOFMEMORY;
    if (FAILED(hr)) {
        // The object has no reference yet, so it is deleted and not released.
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

HRESULT DshowGetClassObject(const CFactoryTemplate* table, int count, REFCLSID clsid, REFIID iid, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    *object = nullptr;
    if (iid != IID_IUnknown && iid != IID_IClassFactory)
        return E_NOINTERFACE;
    for (int i = 0; i < count; ++i) {
        if (*table[i].clsid != clsid)
            continue;
        auto* factory = new (std::nothrow) CClassFactory(table[i], clsid);
        if (factory == nullptr)
            return E_OUTOFMEMORY;
        // Holds the factory during the query; the release below frees it if the query failed.
        factory->RefAdd();
        HRESULT hr = factory->RefQuery(iid, object);
        factory->RefRelease();
        return hr;
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT DshowCanUnloadNow()
{
    // S_FALSE keeps the DLL loaded.
    return CUnknown::ModuleObjects() == 0 ? S_OK : S_FALSE;
}
