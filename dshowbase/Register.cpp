#include "dshowbase/Register.h"

#include "dshowbase/ComPtr.h"
#include "dshowbase/Unknown.h"

#include <uuids.h>

#include <vector>

namespace {

// COM for the length of one registration call (regsvr32 may or may not have started it).
class ComScope
{
public:
    ComScope() : m_hr(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
    ~ComScope()
    {
        if (SUCCEEDED(m_hr))
            CoUninitialize();
    }

private:
    HRESULT m_hr;
};

HRESULT SetString(HKEY key, const wchar_t* name, const std::wstring& value)
{
    LONG result = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                 static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    return HRESULT_FROM_WIN32(result);
}

HRESULT SetStringAt(const std::wstring& path, const wchar_t* name, const std::wstring& value)
{
    HKEY key;
    LONG result = RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr);
    if (result != ERROR_SUCCESS)
        return HRESULT_FROM_WIN32(result);
    HRESULT hr = SetString(key, name, value);
    RegCloseKey(key);
    return hr;
}

} // namespace

std::wstring GuidString(REFGUID guid)
{
    wchar_t text[40];
    int length = StringFromGUID2(guid, text, 40);
    return length > 0 ? std::wstring(text) : std::wstring();
}

namespace {

std::wstring ModulePath()
{
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        DWORD length = GetModuleFileNameW(DshowModule(), path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return std::wstring();
        if (length < path.size())
            return std::wstring(path.data(), length);
        path.resize(path.size() * 2);
    }
}

// The class's key under HKEY_CLASSES_ROOT.
std::wstring ClassKey(REFCLSID clsid)
{
    return L"CLSID\\" + GuidString(clsid);
}

HRESULT CreateMapper(ComPtr<IFilterMapper2>& mapper)
{
    return CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2, mapper.AsOut());
}

} // namespace

HRESULT RegisterComServer(REFCLSID clsid, const wchar_t* name, const wchar_t* threadingModel)
{
    std::wstring path = ModulePath();
    if (path.empty())
        return HRESULT_FROM_WIN32(GetLastError());
    std::wstring key = ClassKey(clsid);
    HRESULT hr = SetStringAt(key, nullptr, name);
    if (SUCCEEDED(hr))
        hr = SetStringAt(key + L"\\InprocServer32", nullptr, path);
    if (SUCCEEDED(hr))
        hr = SetStringAt(key + L"\\InprocServer32", L"ThreadingModel", threadingModel);
    return hr;
}

HRESULT UnregisterComServer(REFCLSID clsid)
{
    std::wstring key = ClassKey(clsid);
    LONG result = RegDeleteTreeW(HKEY_CLASSES_ROOT, key.c_str());
    if (result == ERROR_FILE_NOT_FOUND)
        return S_OK;
    if (result == ERROR_SUCCESS)
        result = RegDeleteKeyW(HKEY_CLASSES_ROOT, key.c_str());
    return result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND ? S_OK : HRESULT_FROM_WIN32(result);
}

bool IsServedByThisModule(REFCLSID clsid)
{
    std::wstring key = ClassKey(clsid) + L"\\InprocServer32";
    wchar_t server[MAX_PATH * 2];
    DWORD bytes = sizeof(server);
    if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, server, &bytes) != ERROR_SUCCESS)
        return false;
    std::wstring own = ModulePath();
    return !own.empty() && _wcsicmp(server, own.c_str()) == 0;
}

std::wstring CategoryInstanceKey(REFCLSID category, REFCLSID clsid, const wchar_t* instance)
{
    return ClassKey(category) + L"\\Instance\\" + (instance != nullptr ? instance : GuidString(clsid));
}

HRESULT RegisterFilterInCategory(REFCLSID clsid, const wchar_t* friendlyName, REFCLSID category, DWORD merit,
                                 ULONG pinCount, const REGFILTERPINS* pins, const wchar_t* instance)
{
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
    return SetStringAt(CategoryInstanceKey(category, clsid, instance), valueName, value);
}

HRESULT SetClassValue(REFCLSID clsid, const wchar_t* valueName, const wchar_t* value)
{
    return SetStringAt(ClassKey(clsid), valueName, value);
}

std::wstring GetClassValue(REFCLSID clsid, const wchar_t* valueName, const wchar_t* fallback)
{
    std::wstring key = ClassKey(clsid);
    DWORD type = 0;
    DWORD bytes = 0;
    LONG result = RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), valueName, RRF_RT_REG_SZ, &type, nullptr, &bytes);
    if (result != ERROR_SUCCESS || bytes < sizeof(wchar_t))
        return fallback != nullptr ? fallback : L"";
    std::wstring value(bytes / sizeof(wchar_t), L'\0');
    result = RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), valueName, RRF_RT_REG_SZ, &type, &value[0], &bytes);
    if (result != ERROR_SUCCESS)
        return fallback != nullptr ? fallback : L"";
    value.resize(wcslen(value.c_str()));
    return value;
}
