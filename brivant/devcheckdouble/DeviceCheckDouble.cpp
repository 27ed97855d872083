/*
 * Answers a COM class from inside a DLL and lets the test steer and inspect it through two plain C
 * exports. COM asks DllGetClassObject for the one static factory, and each CreateInstance builds a
 * new Wizard. The wizards share one script and one call record, both unlocked globals, so setting
 * the script, calling CheckDevice and reading the record must follow one another in that order.
 * Registration writes this DLL's own path under the class key, which is how COM finds it.
 */
#include "brivant/devcheckdouble/DeviceCheckDouble.h"

#include <oleauto.h>
#include <olectl.h>

#include "classlib/Handle.h"
#include "interfaces/ComDlgFactory.h"

namespace {

HMODULE g_module;
// Counts live Wizards only; DllCanUnloadNow answers S_FALSE until it is back at zero.
LONG g_objects;
// Until a script is set, CheckDevice returns S_FALSE, which SUCCEEDED() accepts, with no name and
// zeros.
DeviceCheckScript g_script = {S_FALSE, 0, nullptr, 0, 0, 0, 0, 0, 0, 0};
DeviceCheckCall g_call;

class Wizard : public IComDlgFactory
{
public:
    // The first reference belongs to the creator, which must release it.
    Wizard() : m_refs(1) { InterlockedIncrement(&g_objects); }
    virtual ~Wizard() { InterlockedDecrement(&g_objects); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (out == nullptr)
            return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, IID_IComDlgFactory)) {
            *out = static_cast<IComDlgFactory*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&m_refs)); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // The count is kept in a local because m_refs is gone after the delete.
        LONG refs = InterlockedDecrement(&m_refs);
        if (refs == 0)
            delete this;
        return static_cast<ULONG>(refs);
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override
    {
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return E_NOTIMPL;
    }

    HRESULT STDMETHODCALLTYPE CheckDevice(LONG* cameraIndex, BSTR* cameraName, LONG* cameraWidth, LONG* cameraHeight,
                                          LONG* soundInput, LONG* soundOutput, LONG* micVolume, LONG* speakerVolume,
                                          SHORT* autoOption, SHORT vdType, SHORT languageId) override
    {
        ++g_call.calls;
        // The pointers carry values both ways, so the inputs are recorded before the script
        // overwrites them. All must be valid, as none is checked.
        g_call.cameraIndex = *cameraIndex;
        g_call.nameWasNull = *cameraName == nullptr;
        g_call.width = *cameraWidth;
        g_call.height = *cameraHeight;
        g_call.input = *soundInput;
        g_call.output = *soundOutput;
        g_call.micVolume = *micVolume;
        g_call.speakerVolume = *speakerVolume;
        g_call.autoOption = *autoOption;
        g_call.vdType = vdType;
        g_call.languageId = languageId;

        *cameraIndex = g_script.cameraIndex;
        *cameraName = g_script.cameraName != nullptr ? SysAllocString(g_script.cameraName) : nullptr;
        // This is the same pointer the caller receives, not a copy: once the caller frees the
        // string, it must not be read through the record.
        g_call.returnedName = *cameraName;
        *cameraWidth = g_script.width;
        *cameraHeight = g_script.height;
        *soundInput = g_script.input;
        *soundOutput = g_script.output;
        *micVolume = g_script.micVolume;
        *speakerVolume = g_script.speakerVolume;
        *autoOption = g_script.autoOption;
        // The outputs are filled in even when the scripted result is a failure code.
        return g_script.result;
    }
    // The program never calls the second wizard.
    HRESULT STDMETHODCALLTYPE CheckDevice2(LONG*, BSTR*, LONG*, LONG*, LONG*, LONG*, LONG*, LONG*, LONG*, SHORT*, SHORT,
                                           SHORT) override
    {
        return E_NOTIMPL;
    }

private:
    LONG m_refs;
};

class Factory : public IClassFactory
{
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IClassFactory)) {
            *out = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The factory is a static object that is never deleted, so the counts are constants and
    // QueryInterface adds no reference.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override
    {
        if (outer != nullptr)
            return CLASS_E_NOAGGREGATION;
        Wizard* wizard = new Wizard;
        // On success the count goes 1, 2, then 1 after the Release, leaving the client's
        // reference. On failure the Release takes it to 0 and deletes the wizard.
        HRESULT result = wizard->QueryInterface(iid, out);
        wizard->Release();
        return result;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

Factory g_factory;

const wchar_t kClassKey[] = L"CLSID\\{7852A8F3-5386-400E-9463-1F829893C407}";

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        g_module = instance;
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** out)
{
    if (!IsEqualCLSID(clsid, CLSID_ComDlgFactory)) {
        *out = nullptr;
        return CLASS_E_CLASSNOTAVAILABLE;
    }
    return g_factory.QueryInterface(iid, out);
}

STDAPI DllCanUnloadNow()
{
    return g_objects == 0 ? S_OK : S_FALSE;
}

STDAPI DllRegisterServer()
{
    wchar_t path[MAX_PATH];
    DWORD length = GetModuleFileNameW(g_module, path, MAX_PATH);
    // A truncated path comes back with length MAX_PATH, and registering it would point COM at the
    // wrong file.
    if (length == 0 || length >= MAX_PATH)
        return SELFREG_E_CLASS;
    CRegKey key;
    wchar_t subKey[128];
    wsprintfW(subKey, L"%s\\InprocServer32", kClassKey);
    if (key.Create(HKEY_CLASSES_ROOT, subKey, KEY_WRITE, 0) != ERROR_SUCCESS)
        return SELFREG_E_CLASS;
    // The size is in bytes with the terminator: a 20-character path gives 42.
    LONG result = key.SetValue(nullptr, REG_SZ, path, (length + 1) * sizeof(wchar_t));
    static const wchar_t apartment[] = L"Apartment";
    if (result == ERROR_SUCCESS)
        result = key.SetValue(L"ThreadingModel", REG_SZ, apartment, sizeof(apartment));
    return result == ERROR_SUCCESS ? S_OK : SELFREG_E_CLASS;
}

STDAPI DllUnregisterServer()
{
    LONG result = RegDeleteTreeW(HKEY_CLASSES_ROOT, kClassKey);
    // A key that is already gone counts as success, so unregistering twice works.
    return result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND ? S_OK : SELFREG_E_CLASS;
}

extern "C" void __cdecl DeviceCheckDouble_SetScript(const DeviceCheckScript* script)
{
    // Only the cameraName pointer is copied, so its text must stay alive for as long as
    // CheckDevice may be called.
    g_script = *script;
    g_call = DeviceCheckCall();
}

extern "C" void __cdecl DeviceCheckDouble_GetLastCall(DeviceCheckCall* call)
{
    *call = g_call;
}
