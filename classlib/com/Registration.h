// What DllRegisterServer and DllUnregisterServer write and remove: the CLSID
// key of a class (InprocServer32 with its threading model, ProgID, the keys
// of a control, TypeLib and Version), the ProgID key, and the registration of
// the type library embedded in the server. Everything goes to one classes
// root: the machine's HKEY_CLASSES_ROOT, or HKCU\Software\Classes when the
// server is registered per user.
#pragma once

#include <windows.h>

#include <string>

#include "classlib/com/ClassFactory.h"

std::wstring GuidString(REFGUID guid);

// Where the keys go.
enum class ClassesRoot
{
    Machine,
    User,
};

// CLSID\{clsid}: the class name and InprocServer32 = this module, with the
// given threading model.
HRESULT RegisterComServer(REFCLSID clsid, const wchar_t* name, const wchar_t* threadingModel = L"Both",
                          ClassesRoot root = ClassesRoot::Machine);
// Removes CLSID\{clsid} with everything below it; S_OK when it was absent.
HRESULT UnregisterComServer(REFCLSID clsid, ClassesRoot root = ClassesRoot::Machine);
// Whether the class's InprocServer32 is this module (so that unregistering
// a well-known CLSID never removes another server's registration).
bool IsServedByThisModule(REFCLSID clsid);
// Whether the class's InprocServer32 in HKEY_CLASSES_ROOT is the file at
// modulePath (compared without regard to case).
bool IsServedBy(REFCLSID clsid, const std::wstring& modulePath);

// REG_SZ values under HKCR\CLSID\{clsid}, where a class keeps its settings.
HRESULT SetClassValue(REFCLSID clsid, const wchar_t* valueName, const wchar_t* value);
// The value, or fallback when it is absent or not a string.
std::wstring GetClassValue(REFCLSID clsid, const wchar_t* valueName, const wchar_t* fallback);

// The bodies of DllRegisterServer and DllUnregisterServer. Registering
// registers the type library first, then every class of the table, and stops
// at the first failure with SELFREG_E_TYPELIB or SELFREG_E_CLASS.
// Unregistering removes what registering wrote (a ProgID only while it still
// names the class) and goes on past failures, answering the first.
HRESULT ServerRegister(const ComServer& server, ClassesRoot root = ClassesRoot::Machine);
HRESULT ServerUnregister(const ComServer& server, ClassesRoot root = ClassesRoot::Machine);
// The body of DllInstall: a command line of exactly "user" (in any case)
// registers per user; installing registers and, when that fails, unregisters
// so that nothing stays half written; not installing unregisters.
HRESULT ServerInstall(const ComServer& server, BOOL install, const wchar_t* commandLine);

// The parts of the above, for a server whose order of steps differs.
HRESULT RegisterComClass(const ComClassEntry& entry, ClassesRoot root = ClassesRoot::Machine);
HRESULT UnregisterComClass(const ComClassEntry& entry, ClassesRoot root = ClassesRoot::Machine);
HRESULT RegisterModuleTypeLib(ClassesRoot root = ClassesRoot::Machine);
HRESULT UnregisterModuleTypeLib(ClassesRoot root = ClassesRoot::Machine);
