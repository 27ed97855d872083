// The class factory of a filter DLL: one table of the classes it serves,
// answered by DllGetClassObject and DllCanUnloadNow.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include "dshowbase/Unknown.h"

// One class the module serves. create returns a new object with no
// reference yet (the factory queries it), or nullptr with *result set.
struct CFactoryTemplate
{
    const wchar_t* name;
    const CLSID* clsid;
    CUnknown* (*create)(REFCLSID clsid, HRESULT* result);
};

class CClassFactory : public IClassFactory, public CUnknown
{
public:
    explicit CClassFactory(const CFactoryTemplate& entry, REFCLSID clsid);

    DSHOWBASE_IUNKNOWN
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** object) override;
    STDMETHODIMP LockServer(BOOL lock) override;

protected:
    HRESULT QueryOwnInterface(REFIID iid, void** object) override;

private:
    const CFactoryTemplate& m_entry;
    CLSID m_clsid;
};

// The bodies of DllGetClassObject and DllCanUnloadNow for a table of classes.
HRESULT DshowGetClassObject(const CFactoryTemplate* table, int count, REFCLSID clsid, REFIID iid, void** object);
HRESULT DshowCanUnloadNow();
