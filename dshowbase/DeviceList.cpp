#include "dshowbase/DeviceList.h"

#include <uuids.h>

namespace {

bool ReadBagText(IPropertyBag* bag, const wchar_t* name, std::wstring& text)
{
    VARIANT value;
    VariantInit(&value);
    bool read = SUCCEEDED(bag->Read(name, &value, nullptr)) && value.vt == VT_BSTR && value.bstrVal != nullptr;
    if (read)
        text = value.bstrVal;
    VariantClear(&value);
    return read;
}

}  // namespace

HRESULT ListDevices(REFCLSID category, std::vector<DeviceEntry>& devices)
{
    devices.clear();
    ComPtr<ICreateDevEnum> system;
    HRESULT hr = CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                                  system.AsOut());
    if (FAILED(hr))
        return hr;
    ComPtr<IEnumMoniker> monikers;
    hr = system->CreateClassEnumerator(category, &monikers, 0);
    if (hr != S_OK || !monikers)
        return FAILED(hr) ? hr : S_FALSE;
    ComPtr<IMoniker> moniker;
    while (monikers->Next(1, &moniker, nullptr) == S_OK) {
        DeviceEntry device;
        device.moniker = moniker;
        ComPtr<IPropertyBag> bag;
        if (SUCCEEDED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.AsOut()))) {
            device.hasName = ReadBagText(bag, L"FriendlyName", device.friendlyName);
            ReadBagText(bag, L"DevicePath", device.devicePath);
        }
        devices.push_back(device);
    }
    return S_OK;
}
