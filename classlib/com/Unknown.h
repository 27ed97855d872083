// Reference counting and interface lookup shared by every COM object the
// suite implements, and the module's count of live objects and server locks
// that DllCanUnloadNow answers from.
#pragma once

#include <windows.h>

#include <string>

class CUnknown
{
public:
    CUnknown();
    virtual ~CUnknown();
    CUnknown(const CUnknown&) = delete;
    CUnknown& operator=(const CUnknown&) = delete;

    ULONG RefAdd();
    // Deletes the object when the last reference goes.
    ULONG RefRelease();
    HRESULT RefQuery(REFIID iid, void** object);

    // Objects and server locks alive in this module.
    static LONG ModuleObjects();
    static void LockModule(bool lock);

protected:
    // Answers the interfaces of the most derived class, IUnknown included
    // (as the class's first interface, so that identity holds).
    virtual HRESULT QueryOwnInterface(REFIID iid, void** object) = 0;

private:
    LONG m_refs = 0;
};

// Hands out an interface of this object with one reference added.
template <class I>
HRESULT GiveInterface(I* object, void** out)
{
    object->AddRef();
    *out = object;
    return S_OK;
}

// IUnknown of a class that derives from CUnknown and from COM interfaces.
#define COM_IUNKNOWN                                                                                  \
    STDMETHODIMP QueryInterface(REFIID iid, void** object) override { return RefQuery(iid, object); } \
    STDMETHODIMP_(ULONG) AddRef() override { return RefAdd(); }                                       \
    STDMETHODIMP_(ULONG) Release() override { return RefRelease(); }

// The module this code is linked into (the server DLL, or the program),
// found without DllMain.
HMODULE ThisModule();
// Its full path; empty when it cannot be had.
std::wstring ThisModulePath();
