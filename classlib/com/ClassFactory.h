// The classes an in-process server serves: one table per server, answered by
// DllGetClassObject and DllCanUnloadNow, and written to the registry by
// DllRegisterServer (see Registration.h).
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <new>

#include "classlib/com/Unknown.h"

// The keys a class that is an ActiveX control adds to its CLSID key.
struct ComControlKeys
{
    DWORD miscStatus;    // OLEMISC_ flags: MiscStatus = "0", MiscStatus\1 = the flags in decimal
    int toolboxBitmap;   // ToolboxBitmap32 = "<module path>, <id>"; 0 writes none
    bool programmable;   // the empty key Programmable
};

// One class the server serves. create returns a new object with no reference
// yet (the factory queries it), or nullptr with *result set.
struct ComClassEntry
{
    const wchar_t* name;   // the CLSID key's default value
    const CLSID* clsid;
    CUnknown* (*create)(REFCLSID clsid, HRESULT* result);
    const wchar_t* progId = nullptr;               // HKCR\<ProgID>\CLSID; none when null
    const wchar_t* threadingModel = L"Apartment";  // InprocServer32's ThreadingModel
    const ComControlKeys* control = nullptr;       // the control keys; none when null
};

// The create function of a class whose object needs nothing but construction.
template <class T>
CUnknown* CreateInstance(REFCLSID, HRESULT* result)
{
    CUnknown* created = new (std::nothrow) T();
    *result = created != nullptr ? S_OK : E_OUTOFMEMORY;
    return created;
}

// A server: its class table, and whether it carries a type library (as
// resource TYPELIB 1; its identity and version are read from it).
struct ComServer
{
    const ComClassEntry* classes;
    int count;
    bool typeLib = false;
};

// The server of this module. Each server module defines it; the five DLL
// exports (ServerExports.cpp, added by vistelle_com_server) answer from it.
const ComServer& ThisComServer();

class CClassFactory : public IClassFactory, public CUnknown
{
public:
    CClassFactory(const ComClassEntry& entry, REFCLSID clsid);

    COM_IUNKNOWN
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** object) override;
    STDMETHODIMP LockServer(BOOL lock) override;

protected:
    HRESULT QueryOwnInterface(REFIID iid, void** object) override;

private:
    const ComClassEntry& m_entry;
    CLSID m_clsid;
};

// The bodies of DllGetClassObject and DllCanUnloadNow.
HRESULT ServerGetClassObject(const ComServer& server, REFCLSID clsid, REFIID iid, void** object);
HRESULT ServerCanUnloadNow();
