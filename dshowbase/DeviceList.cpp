/*
 * Lists the devices of a category by walking the system enumerator's monikers and reading texts
 * from each one's property bag. ReadBagText does the reading for both ListDevices and
 * ReadDeviceText.
 */
#include "dshowbase/DeviceList.h"

#include <uuids.h>

HRESULT CreateSystemDeviceEnumerator(ComPtr<ICreateDevEnum>& enumerator)
{
    return CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                            enumerator.AsOut());
}

HRESULT ListDevices(ICreateDevEnum* enumerator, REFCLSID category, std::vector<DeviceEntry>& devices)
{
    devices.clear();
    ComPtr<IEnumMoniker> monikers;
    // S_FALSE and no enumerator when the category is empty.
    HRESULT hr = enumerator->CreateClassEnumerator(category, &monikers, 0);
    // Success without an enumerator becomes S_FALSE, so callers can tell an empty category from a
    // failure.
    if (hr != S_OK || !monikers)
        return FAILED(hr) ? hr : S_FALSE;
    ComPtr<IMoniker> moniker;
    while (monikers->Next(1, &moniker, nullptr) == S_OK) {
        DeviceEntry device;
        device.moniker = moniker;
        ComPtr<IPropertyBag> bag;
        // A device whose bag does not open is still listed, with the error in bagResult and empty
        // texts.
        device.bagResult = moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.AsOut());
        if (SUCCEEDED(device.bagResult)) {
            device.hasName = ReadBagText(bag, L"FriendlyName", device.friendlyName);
            ReadBagText(bag, L"Description", device.description);
            ReadBagText(bag, L"DevicePath", device.devicePath);
        }
        devices.push_back(device);
    }
    return S_OK;
}

HRESULT ListDevices(REFCLSID category, std::vector<DeviceEntry>& devices)
{
    // Cleared here too, so old entries do not survive a failure to create the enumerator.
    devices.clear();
    ComPtr<ICreateDevEnum> enumerator;
    HRESULT hr = CreateSystemDeviceEnumerator(enumerator);
    return FAILED(hr) ? hr : ListDevices(enumerator, category, devices);
}

bool ReadBagText(IPropertyBag* bag, const wchar_t* name, std::wstring& text)
{
    VARIANT value;
    VariantInit(&value);
    bool found = SUCCEEDED(bag->Read(name, &value, nullptr)) && value.vt == VT_BSTR;
    // A null BSTR counts as an empty string, so found can be true with empty text.
    text = found && value.bstrVal ? std::wstring(value.bstrVal, SysStringLen(value.bstrVal)) : std::wstring();
    VariantClear(&value);
    return found;
}

std::wstring ReadDeviceText(IMoniker* moniker, const wchar_t* name)
{
    std::wstring text;
    ComPtr<IPropertyBag> bag;
    if (moniker != nullptr && SUCCEEDED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.AsOut())))
        ReadBagText(bag, name, text);
    // A missing property and an empty one look the same here.
    return text;
}
