// Registration helpers for DllRegisterServer and DllUnregisterServer: the
// COM server key of a class, and a filter's entry in a filter category
// through IFilterMapper2 (REGFILTER2 version 1), with extra values under its
// instance key (e.g. a capture device's DevicePath).
#pragma once

#include <windows.h>
#include <strmif.h>

#include <string>

std::wstring GuidString(REFGUID guid);

// HKCR\CLSID\{clsid}: the class name and InprocServer32 = this module, with
// the given threading model.
HRESULT RegisterComServer(REFCLSID clsid, const wchar_t* name, const wchar_t* threadingModel = L"Both");
// Removes HKCR\CLSID\{clsid} with everything below it; S_OK when it was absent.
HRESULT UnregisterComServer(REFCLSID clsid);
// Whether the class's InprocServer32 is this module (so that unregistering
// a well-known CLSID never removes another server's registration).
bool IsServedByThisModule(REFCLSID clsid);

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

// REG_SZ values under HKCR\CLSID\{clsid}, where a class keeps its settings.
HRESULT SetClassValue(REFCLSID clsid, const wchar_t* valueName, const wchar_t* value);
// The value, or fallback when it is absent or not a string.
std::wstring GetClassValue(REFCLSID clsid, const wchar_t* valueName, const wchar_t* fallback);
