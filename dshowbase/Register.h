// Registration helpers for a filter's DllRegisterServer and
// DllUnregisterServer: its entry in a filter category through IFilterMapper2
// (REGFILTER2 version 1), with extra values under its instance key (e.g. a
// capture device's DevicePath). The class's own COM server key is written
// by the class layer's registration (classlib/com/Registration.h).
#pragma once

#include <windows.h>
#include <strmif.h>

#include <string>

#include "classlib/com/Registration.h"

// The key HKCR\CLSID\{category}\Instance\{instance}, where instance is the
// filter's CLSID unless a name is given.
std::wstring CategoryInstanceKey(REFCLSID category, REFCLSID clsid, const wchar_t* instance = nullptr);

// Registers the filter in the category under its friendly name.
HRESULT RegisterFilterInCategory(REFCLSID clsid, const wchar_t* friendlyName, REFCLSID category, DWORD merit,
                                 ULONG pinCount, const REGFILTERPINS* pins, const wchar_t* instance = nullptr);
HRESULT UnregisterFilterFromCategory(REFCLSID clsid, REFCLSID category, const wchar_t* instance = nullptr);

// Writes a REG_SZ value under the filter's instance key in the category.
HRESULT SetCategoryInstanceValue(REFCLSID category, REFCLSID clsid, const wchar_t* valueName, const wchar_t* value,
                                 const wchar_t* instance = nullptr);
