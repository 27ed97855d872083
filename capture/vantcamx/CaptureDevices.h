// The device side of vantcamx: the friendly names of the video and audio
// capture devices, in the system enumerator's order.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// The names of the category's devices; a device whose name cannot be read
// is left out (its binding index still counts it). Empty when the category
// cannot be listed.
std::vector<std::wstring> DeviceNames(REFCLSID category);

// Each name in the ANSI code page followed by '|', as the lists give them.
std::vector<std::string> NameEntries(const std::vector<std::wstring>& names);
