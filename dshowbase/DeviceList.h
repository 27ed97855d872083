// The devices of a DirectShow device category (video input, the kernel-
// streaming capture category, audio input) as the system device enumerator
// lists them, with the texts of their property bags.
#pragma once

#include <windows.h>
#include <strmif.h>

#include <string>
#include <vector>

#include "classlib/com/ComPtr.h"

struct DeviceEntry
{
    ComPtr<IMoniker> moniker;
    // Of opening the property bag; without the bag every text is missing.
    HRESULT bagResult = E_FAIL;
    bool hasName = false;  // "FriendlyName" is there as a string, if an empty one
    std::wstring friendlyName;
    std::wstring description;      // "Description", empty when missing
    std::wstring devicePath;       // "DevicePath", empty when missing
};

// CoCreateInstance of the system device enumerator.
HRESULT CreateSystemDeviceEnumerator(ComPtr<ICreateDevEnum>& enumerator);

// Every device of the category, in the enumerator's order: S_OK, or S_FALSE
// and no device when the category is empty, or the enumerator's failure.
HRESULT ListDevices(ICreateDevEnum* enumerator, REFCLSID category, std::vector<DeviceEntry>& devices);
// The same with an enumerator of its own; also the failure of creating it.
HRESULT ListDevices(REFCLSID category, std::vector<DeviceEntry>& devices);

// A text property of a bag: true, with the text, when it is there as a string.
bool ReadBagText(IPropertyBag* bag, const wchar_t* name, std::wstring& text);
// A text property of a device; empty when the device or the property has none.
std::wstring ReadDeviceText(IMoniker* moniker, const wchar_t* name);
