/*
 * Adds a filter to a DirectShow category, removes it again, and writes extra values under its
 * instance key. The two mapper calls each start COM for their own duration, while
 * SetCategoryInstanceValue goes straight to the registry. The same instance argument has to be
 * used throughout, or the calls address different keys.
 */
#include "dshowbase/Register.h"

#include "classlib/Handle.h"
#include "classlib/com/ComPtr.h"

#include <uuids.h>

namespace {

// COM for the length of one registration call (regsvr32 may or may not have started it).
class ComScope
{
public:
    ComScope() : m_hr(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
    ~ComScope()
    {
        // S_FALSE (COM already running in this mode) also counts and must be balanced.
        // RPC_E_CHANGED_MODE, from a thread already in a single-threaded apartment, took no
        // reference, so nothing is undone.
        if (SUCCEEDED(m_hr))
            CoUninitialize();
    }

private:
    HRESULT m_hr;
};

HRESULT CreateMapper(ComPtr<IFilterMapper2>& mapper)
{
    return CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2, mapper.AsOut());
}

} // namespace

std::wstring CategoryInstanceKey(REFCLSID category, REFCLSID clsid, const wchar_t* instance)
{
    return L"CLSID\\" + GuidString(category) + L"\\Instance\\" + (instance != nullptr ? instance : GuidString(clsid));
}

HRESULT RegisterFilterInCategory(REFCLSID clsid, const wchar_t* friendlyName, REFCLSID category, DWORD merit,
                                 ULONG pinCount, const REGFILTERPINS* pins, const wchar_t* instance)
{
    // Declared before the mapper so that it is destroyed after it: the interface must be released
    // before COM is shut down.
    ComScope com;
    ComPtr<IFilterMapper2> mapper;
    HRESULT hr = CreateMapper(mapper);
    if (FAILED(hr))
        return hr;
    REGFILTER2 filter{};
    filter.dwVersion = 1;
    filter.dwMerit = merit;
    filter.cPins = pinCount;
    filter.rgPins = pins;
    return mapper->RegisterFilter(clsid, friendlyName, nullptr, &category, instance, &filter);
}

HRESULT UnregisterFilterFromCategory(REFCLSID clsid, REFCLSID category, const wchar_t* instance)
{
    ComScope com;
    ComPtr<IFilterMapper2> mapper;
    HRESULT hr = CreateMapper(mapper);
    if (FAILED(hr))
        return hr;
    hr = mapper->UnregisterFilter(&category, instance, clsid);
    // Unregistering what is not there is not a failure of the caller.
    if (hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND))
        return S_OK;
    return hr;
}

HRESULT SetCategoryInstanceValue(REFCLSID category, REFCLSID clsid, const wchar_t* valueName, const wchar_t* value,
                                 const wchar_t* instance)
{
    CRegKey key;
    std::wstring path = CategoryInstanceKey(category, clsid, instance);
    LONG result = key.Create(HKEY_CLASSES_ROOT, path.c_str(), KEY_SET_VALUE, 0);
    if (result != ERROR_SUCCESS)
        return HRESULT_FROM_WIN32(result);
    // The size is in bytes and includes the terminator, so "abc" is written as 8 bytes; value must
    // not be null.
    result = key.SetValue(valueName, REG_SZ, value, static_cast<DWORD>((wcslen(value) + 1) * sizeof(wchar_t)));
    return HRESULT_FROM_WIN32(result);
}
