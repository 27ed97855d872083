// The devices of a system device category (video input, audio input,
// compressors …) in the enumerator's order: each moniker with the
// FriendlyName and DevicePath of its property bag.
#pragma once

#include <windows.h>
#include <strmif.h>

#include <string>
#include <vector>

#include "classlib/com/ComPtr.h"

struct DeviceEntry
{
    ComPtr<IMoniker> moniker;
    bool hasName = false;       // a moniker whose name cannot be read is still listed
    std::wstring friendlyName;
    std::wstring devicePath;
};

// S_OK with the devices; S_FALSE when the category has none; an error when
// the system device enumerator cannot be created.
HRESULT ListDevices(REFCLSID category, std::vector<DeviceEntry>& devices);
