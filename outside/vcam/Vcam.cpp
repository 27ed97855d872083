// vcam.ax: the test cameras (test prefix only, never installed on Windows).
// regsvr32 registers the instances named in the configuration file named by
// OUTSIDE_VCAM_CONF ([Register] Instances=rgb,zed,…; one section per
// instance may change FriendlyName, DevicePath and Capabilities; [qel] also
// Knobs, the faults of the H.264 camera), or the RGB camera alone when there
// is none. Every registration replaces the last.
// The key "colour" adds the Colour Space Converter stand-in, which Wine lacks.
// An ordinary camera's section may say Crossbar=1 (Crossbar.h), Pages=0
// for a camera without a property page, and PinPage=1 for a camera whose
// capture pin has one too. The key
// "filewriter" replaces Wine's File Writer, which cannot take an AVI file
// from the multiplexer, until the next registration.
#include <windows.h>

#include <uuids.h>

#include <new>
#include <string>
#include <vector>

#include "classlib/com/ClassFactory.h"
#include "dshowbase/Register.h"
#include "outside/vcam/CameraFormats.h"
#include "outside/vcam/CameraPage.h"
#include "outside/vcam/FileWriter.h"
#include "outside/vcam/ColourConverter.h"
#include "outside/vcam/NameList.h"
#include "outside/vcam/QelCamera.h"
#include "outside/vcam/TestCamera.h"
#include "outside/vcam/VcamInstances.h"
#include "outside/vcam/VcamLog.h"

namespace {

// Every filter here is built for the CLSID it was asked for, which names its instance.
template <class TFilter>
CUnknown* CreateFilter(REFCLSID clsid, HRESULT* result)
{
    auto* filter = new (std::nothrow) TFilter(clsid);
    *result = filter != nullptr ? S_OK : E_OUTOFMEMORY;
    return static_cast<CBaseFilter*>(filter);
}

CUnknown* CreatePage(REFCLSID, HRESULT* result)
{
    auto* page = new (std::nothrow) CCameraPage();
    *result = page != nullptr ? S_OK : E_OUTOFMEMORY;
    return page;
}

// The unbindable instance is left out: its CLSID must have no server.
const ComClassEntry g_templates[] = {
    {L"Test Camera", &CLSID_VcamRgb, &CreateFilter<CTestCamera>},
    {L"Test Zed Camera", &CLSID_VcamZed, &CreateFilter<CTestCamera>},
    {L"Test Skip-Listed Camera", &CLSID_VcamSkip, &CreateFilter<CTestCamera>},
    {L"Test Upper-Case Path Camera", &CLSID_VcamUpperPath, &CreateFilter<CTestCamera>},
    {L"Test Qel Camera", &CLSID_VcamQel, &CreateFilter<CQelCamera>},
    {L"Test Camera Property Page", &CLSID_VcamPropertyPage, &CreatePage},
    {L"Color Space Converter", &CLSID_Colour, &CreateFilter<CColourConverter>},
    {L"File writer", &CLSID_FileWriter, &CreateFilter<CFileWriter>},
};

const wchar_t kConverterKey[] = L"colour";
const wchar_t kConverterName[] = L"Color Space Converter";
const wchar_t kFileWriterKey[] = L"filewriter";
// Where the system's own File Writer was registered, kept while the stand-in replaces it.
const wchar_t kReplacedServer[] = L"ReplacedServer";
constexpr int kTemplates = sizeof(g_templates) / sizeof(g_templates[0]);

const REGPINTYPES kVideoType = {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB24};
const REGPINTYPES kTransportType = {&MEDIATYPE_Stream, &MEDIASUBTYPE_MPEG2_TRANSPORT};
const REGPINTYPES kConverterInputTypes[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_RGB24},
                                            {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB32}};

std::wstring ConfigPath()
{
    wchar_t path[MAX_PATH * 2];
    DWORD length = GetEnvironmentVariableW(L"OUTSIDE_VCAM_CONF", path, MAX_PATH * 2);
    return length > 0 && length < MAX_PATH * 2 ? std::wstring(path, length) : std::wstring();
}

std::wstring ConfigValue(const std::wstring& file, const wchar_t* section, const wchar_t* key, const wchar_t* fallback)
{
    if (file.empty())
        return fallback;
    std::vector<wchar_t> value(4096);
    GetPrivateProfileStringW(section, key, fallback, value.data(), static_cast<DWORD>(value.size()), file.c_str());
    return value.data();
}

HRESULT RegisterInstance(const VcamInstance& instance, const std::wstring& config)
{
    std::wstring name = ConfigValue(config, instance.key, L"FriendlyName", instance.friendlyName);
    std::wstring path = ConfigValue(config, instance.key, L"DevicePath", instance.devicePath);
    std::wstring formats = ConfigValue(config, instance.key, L"Capabilities", kDefaultCameraFormats);
    std::vector<CameraFormat> parsed;
    if (!ParseCameraFormats(formats, parsed)) {
        VcamLog("register %ls: bad Capabilities", instance.key);
        return E_INVALIDARG;
    }
    std::wstring knobs = ConfigValue(config, instance.key, L"Knobs", L"");
    QelKnobs parsedKnobs;
    if (instance.h264 && !ParseQelKnobs(knobs, parsedKnobs)) {
        VcamLog("register %ls: bad Knobs", instance.key);
        return E_INVALIDARG;
    }
    HRESULT hr = S_OK;
    if (instance.bindable) {
        hr = RegisterComServer(instance.clsid, name.c_str());
        if (SUCCEEDED(hr))
            hr = SetClassValue(instance.clsid, L"Capabilities", formats.c_str());
        if (SUCCEEDED(hr) && instance.h264)
            hr = SetClassValue(instance.clsid, L"Knobs", knobs.c_str());
        // Crossbar=1: an analog video input with the crossbar stand-in in front of it.
        if (SUCCEEDED(hr))
            hr = SetClassValue(instance.clsid, L"Crossbar", ConfigValue(config, instance.key, L"Crossbar", L"0").c_str());
        if (SUCCEEDED(hr))
            hr = SetClassValue(instance.clsid, L"Pages", ConfigValue(config, instance.key, L"Pages", L"1").c_str());
        if (SUCCEEDED(hr))
            hr = SetClassValue(instance.clsid, L"PinPage", ConfigValue(config, instance.key, L"PinPage", L"0").c_str());
    }
    REGFILTERPINS pin = {nullptr, FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1,
                         instance.h264 ? &kTransportType : &kVideoType};
    if (SUCCEEDED(hr))
        hr = RegisterFilterInCategory(instance.clsid, name.c_str(), CLSID_VideoInputDeviceCategory, MERIT_DO_NOT_USE,
                                      1, &pin);
    if (SUCCEEDED(hr))
        hr = SetCategoryInstanceValue(CLSID_VideoInputDeviceCategory, instance.clsid, L"DevicePath", path.c_str());
    // The H.264 camera is a kernel-streaming capture device as well, listed there with the same path.
    if (SUCCEEDED(hr) && instance.h264)
        hr = RegisterFilterInCategory(instance.clsid, name.c_str(), kKsCategoryCapture, MERIT_DO_NOT_USE, 1, &pin);
    if (SUCCEEDED(hr) && instance.h264)
        hr = SetCategoryInstanceValue(kKsCategoryCapture, instance.clsid, L"DevicePath", path.c_str());
    VcamLog("register %ls: 0x%08lx", instance.key, static_cast<unsigned long>(hr));
    return hr;
}

HRESULT RegisterConverter()
{
    HRESULT hr = RegisterComServer(CLSID_Colour, kConverterName);
    REGFILTERPINS pins[2] = {
        {nullptr, FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 2, kConverterInputTypes},
        {nullptr, FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, &kVideoType},
    };
    if (SUCCEEDED(hr))
        hr = RegisterFilterInCategory(CLSID_Colour, kConverterName, CLSID_LegacyAmFilterCategory, MERIT_UNLIKELY, 2,
                                      pins);
    VcamLog("register %ls: 0x%08lx", kConverterKey, static_cast<unsigned long>(hr));
    return hr;
}

std::wstring InprocServerKey(REFCLSID clsid)
{
    return L"CLSID\\" + GuidString(clsid) + L"\\InprocServer32";
}

HRESULT RegisterFileWriter()
{
    std::wstring system;
    if (!IsServedByThisModule(CLSID_FileWriter)) {
        wchar_t server[MAX_PATH * 2] = {};
        DWORD bytes = sizeof(server);
        if (RegGetValueW(HKEY_CLASSES_ROOT, InprocServerKey(CLSID_FileWriter).c_str(), nullptr, RRF_RT_REG_SZ, nullptr,
                         server, &bytes) == ERROR_SUCCESS)
            system = server;
    } else {
        system = GetClassValue(CLSID_FileWriter, kReplacedServer, L"");
    }
    HRESULT hr = RegisterComServer(CLSID_FileWriter, L"File writer");
    if (SUCCEEDED(hr) && !system.empty())
        hr = SetClassValue(CLSID_FileWriter, kReplacedServer, system.c_str());
    VcamLog("register %ls: 0x%08lx", kFileWriterKey, static_cast<unsigned long>(hr));
    return hr;
}

// Gives the File Writer's class back to the system's server it replaced.
HRESULT UnregisterFileWriter()
{
    if (!IsServedByThisModule(CLSID_FileWriter))
        return S_OK;
    std::wstring system = GetClassValue(CLSID_FileWriter, kReplacedServer, L"");
    HRESULT hr = UnregisterComServer(CLSID_FileWriter);
    if (SUCCEEDED(hr) && !system.empty()) {
        std::wstring key = InprocServerKey(CLSID_FileWriter);
        LONG result = RegSetKeyValueW(HKEY_CLASSES_ROOT, key.c_str(), nullptr, REG_SZ, system.c_str(),
                                      static_cast<DWORD>((system.size() + 1) * sizeof(wchar_t)));
        if (result == ERROR_SUCCESS)
            result = RegSetKeyValueW(HKEY_CLASSES_ROOT, key.c_str(), L"ThreadingModel", REG_SZ, L"Both",
                                     sizeof(L"Both"));
        hr = HRESULT_FROM_WIN32(result);
    }
    return hr;
}

HRESULT UnregisterAll()
{
    HRESULT result = S_OK;
    for (const VcamInstance& instance : kVcamInstances) {
        HRESULT hr = UnregisterFilterFromCategory(instance.clsid, CLSID_VideoInputDeviceCategory);
        if (FAILED(hr) && SUCCEEDED(result))
            result = hr;
        if (instance.h264) {
            hr = UnregisterFilterFromCategory(instance.clsid, kKsCategoryCapture);
            if (FAILED(hr) && SUCCEEDED(result))
                result = hr;
        }
        hr = UnregisterComServer(instance.clsid);
        if (FAILED(hr) && SUCCEEDED(result))
            result = hr;
    }
    // The converter's CLSID is the system's: remove only what this DLL registered.
    if (IsServedByThisModule(CLSID_Colour)) {
        HRESULT hr = UnregisterFilterFromCategory(CLSID_Colour, CLSID_LegacyAmFilterCategory);
        if (SUCCEEDED(hr))
            hr = UnregisterComServer(CLSID_Colour);
        if (FAILED(hr) && SUCCEEDED(result))
            result = hr;
    }
    HRESULT hr = UnregisterFileWriter();
    if (FAILED(hr) && SUCCEEDED(result))
        result = hr;
    hr = UnregisterComServer(CLSID_VcamPropertyPage);
    return SUCCEEDED(result) ? hr : result;
}

} // namespace

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** object)
{
    return ServerGetClassObject({g_templates, kTemplates}, clsid, iid, object);
}

STDAPI DllCanUnloadNow()
{
    return ServerCanUnloadNow();
}

STDAPI DllRegisterServer()
{
    std::wstring config = ConfigPath();
    std::vector<std::wstring> wanted = SplitNameList(ConfigValue(config, L"Register", L"Instances", L"rgb"));
    // Check the whole list before touching the registry.
    for (const std::wstring& key : wanted) {
        if (FindVcamInstance(key) == nullptr && _wcsicmp(key.c_str(), kConverterKey) != 0 &&
            _wcsicmp(key.c_str(), kFileWriterKey) != 0) {
            VcamLog("register: unknown instance %ls", key.c_str());
            return E_INVALIDARG;
        }
    }
    HRESULT hr = UnregisterAll();
    if (SUCCEEDED(hr))
        hr = RegisterComServer(CLSID_VcamPropertyPage, L"Test Camera Property Page");
    for (const std::wstring& key : wanted) {
        if (FAILED(hr))
            break;
        const VcamInstance* instance = FindVcamInstance(key);
        if (instance != nullptr)
            hr = RegisterInstance(*instance, config);
        else if (_wcsicmp(key.c_str(), kConverterKey) == 0)
            hr = RegisterConverter();
        else
            hr = RegisterFileWriter();
    }
    return hr;
}

STDAPI DllUnregisterServer()
{
    HRESULT hr = UnregisterAll();
    VcamLog("unregister: 0x%08lx", static_cast<unsigned long>(hr));
    return hr;
}
