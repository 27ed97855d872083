/*
 * Writes, reads and removes the registry entries through which COM finds this module's classes and
 * type library. ServerInstall picks the classes root and calls ServerRegister or ServerUnregister,
 * which handle the type library first and then walk the class table. Each class step opens its
 * root through RootKey and works through SetStringAt, ReadString and DeleteTree. The type
 * library's identity is read from the module itself, so the module must be loadable as a type
 * library for those steps.
 */
#include "classlib/com/Registration.h"

#include <oleauto.h>
#include <olectl.h>

#include <vector>

#include "classlib/Handle.h"
#include "classlib/com/ComPtr.h"

// In oleaut32 but not declared by MinGW's oleauto.h.
extern "C" HRESULT WINAPI RegisterTypeLibForUser(ITypeLib* lib, OLECHAR* path, OLECHAR* helpDir);
extern "C" HRESULT WINAPI UnRegisterTypeLibForUser(REFGUID libId, WORD major, WORD minor, LCID lcid, SYSKIND syskind);

namespace {

// The classes root, opened for the length of one registration step.
class RootKey
{
public:
    // Check Result() before using Get(): with no user key open, Get() answers HKEY_CLASSES_ROOT,
    // so an ignored failure would send per-user work to the wrong root.
    explicit RootKey(ClassesRoot root)
    {
        if (root == ClassesRoot::User)
            m_result = m_user.Create(HKEY_CURRENT_USER, L"Software\\Classes", KEY_READ | KEY_WRITE | DELETE, 0);
    }
    RootKey(const RootKey&) = delete;
    RootKey& operator=(const RootKey&) = delete;

    HKEY Get() const { return m_user.m_hKey != nullptr ? m_user.m_hKey : HKEY_CLASSES_ROOT; }
    LONG Result() const { return m_result; }

private:
    CRegKey m_user;  // the user's classes; not opened for the machine's
    LONG m_result = ERROR_SUCCESS;
};

HRESULT SetString(HKEY key, const wchar_t* name, const std::wstring& value)
{
    // REG_SZ data is counted in bytes with its terminator: "Both" is stored as (4 + 1) * 2 = 10
    // bytes.
    LONG result = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                 static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    return HRESULT_FROM_WIN32(result);
}

// Creates the key below root (with its parents) and sets one value; a null
// value only creates the key.
HRESULT SetStringAt(HKEY root, const std::wstring& path, const wchar_t* name, const wchar_t* value)
{
    CRegKey key;
    LONG result = key.Create(root, path.c_str(), KEY_SET_VALUE, 0);
    if (result != ERROR_SUCCESS)
        return HRESULT_FROM_WIN32(result);
    return value != nullptr ? SetString(key, name, value) : S_OK;
}

HRESULT DeleteTree(HKEY root, const std::wstring& path)
{
    // ERROR_FILE_NOT_FOUND from either call counts as success, so a key that was absent, or that
    // the first call already took away, is no error.
    LONG result = RegDeleteTreeW(root, path.c_str());
    if (result == ERROR_SUCCESS)
        result = RegDeleteKeyW(root, path.c_str());
    return result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND ? S_OK : HRESULT_FROM_WIN32(result);
}

std::wstring ReadString(HKEY root, const std::wstring& path, const wchar_t* name)
{
    // The first call asks only for the size, the second fetches the text. For "Both" a size of 10
    // bytes gives five characters, and the resize to wcslen cuts the terminator off, leaving four.
    // An absent value, another type and a failed read all come back as an empty string.
    DWORD bytes = 0;
    if (RegGetValueW(root, path.c_str(), name, RRF_RT_REG_SZ, nullptr, nullptr, &bytes) != ERROR_SUCCESS ||
        bytes < sizeof(wchar_t))
        return std::wstring();
    std::wstring value(bytes / sizeof(wchar_t), L'\0');
    if (RegGetValueW(root, path.c_str(), name, RRF_RT_REG_SZ, nullptr, &value[0], &bytes) != ERROR_SUCCESS)
        return std::wstring();
    value.resize(wcslen(value.c_str()));
    return value;
}

// The class's key under the classes root.
std::wstring ClassKey(REFCLSID clsid)
{
    return L"CLSID\\" + GuidString(clsid);
}

// What the unregister calls need to name a type library, copied out so that it outlives the loaded
// library.
struct TypeLibIdentity
{
    GUID libId;
    WORD major;
    WORD minor;
    LCID lcid;
    SYSKIND syskind;
};

HRESULT LoadModuleTypeLib(ComPtr<ITypeLib>& lib, TypeLibIdentity* identity)
{
    std::wstring path = ThisModulePath();
    if (path.empty())
        return HRESULT_FROM_WIN32(GetLastError());
    // REGKIND_NONE loads the library without registering it, so that merely reading its identity
    // writes nothing to the registry.
    HRESULT hr = LoadTypeLibEx(path.c_str(), REGKIND_NONE, &lib);
    if (FAILED(hr))
        return hr;
    TLIBATTR* attributes = nullptr;
    hr = lib->GetLibAttr(&attributes);
    if (FAILED(hr))
        return hr;
    *identity = {attributes->guid, attributes->wMajorVerNum, attributes->wMinorVerNum, attributes->lcid,
                 attributes->syskind};
    // The attributes belong to the library and must go back to it; identity already holds copies
    // of the fields.
    lib->ReleaseTLibAttr(attributes);
    return S_OK;
}

} // namespace

std::wstring GuidString(REFGUID guid)
{
    // A GUID in braces takes 38 characters plus the terminator, 39 in all, so 40 is enough.
    wchar_t text[40];
    int length = StringFromGUID2(guid, text, 40);
    return length > 0 ? std::wstring(text) : std::wstring();
}

HRESULT RegisterComServer(REFCLSID clsid, const wchar_t* name, const wchar_t* threadingModel, ClassesRoot root)
{
    RootKey classes(root);
    if (classes.Result() != ERROR_SUCCESS)
        return HRESULT_FROM_WIN32(classes.Result());
    std::wstring path = ThisModulePath();
    if (path.empty())
        return HRESULT_FROM_WIN32(GetLastError());
    std::wstring key = ClassKey(clsid);
    // A null value name means the key's default value. The steps stop at the first failure and
    // leave the keys already written in place.
    HRESULT hr = SetStringAt(classes.Get(), key, nullptr, name);
    if (SUCCEEDED(hr))
        hr = SetStringAt(classes.Get(), key + L"\\InprocServer32", nullptr, path.c_str());
    if (SUCCEEDED(hr))
        hr = SetStringAt(classes.Get(), key + L"\\InprocServer32", L"ThreadingModel", threadingModel);
    return hr;
}

HRESULT UnregisterComServer(REFCLSID clsid, ClassesRoot root)
{
    RootKey classes(root);
    if (classes.Result() != ERROR_SUCCESS)
        return HRESULT_FROM_WIN32(classes.Result());
    return DeleteTree(classes.Get(), ClassKey(clsid));
}

bool IsServedByThisModule(REFCLSID clsid)
{
    return IsServedBy(clsid, ThisModulePath());
}

bool IsServedBy(REFCLSID clsid, const std::wstring& modulePath)
{
    // HKEY_CLASSES_ROOT is a merged view in which a per-user entry hides the machine's, so this
    // tests the server COM would find for the current user. An empty path on either side never
    // matches.
    std::wstring server = ReadString(HKEY_CLASSES_ROOT, ClassKey(clsid) + L"\\InprocServer32", nullptr);
    return !server.empty() && !modulePath.empty() && _wcsicmp(server.c_str(), modulePath.c_str()) == 0;
}

HRESULT SetClassValue(REFCLSID clsid, const wchar_t* valueName, const wchar_t* value)
{
    // A null value does not delete anything: SetStringAt then only makes sure that the class key
    // exists.
    return SetStringAt(HKEY_CLASSES_ROOT, ClassKey(clsid), valueName, value);
}

std::wstring GetClassValue(REFCLSID clsid, const wchar_t* valueName, const wchar_t* fallback)
{
    std::wstring key = ClassKey(clsid);
    DWORD bytes = 0;
    // This query tells an absent value from an empty one: a stored empty string is returned as it
    // is, and fallback is used only when the query fails. A null fallback becomes an empty string.
    if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), valueName, RRF_RT_REG_SZ, nullptr, nullptr, &bytes) !=
        ERROR_SUCCESS)
        return fallback != nullptr ? fallback : L"";
    return ReadString(HKEY_CLASSES_ROOT, key, valueName);
}

HRESULT RegisterComClass(const ComClassEntry& entry, ClassesRoot root)
{
    HRESULT hr = RegisterComServer(*entry.clsid, entry.name, entry.threadingModel, root);
    if (FAILED(hr))
        return hr;
    RootKey classes(root);
    if (classes.Result() != ERROR_SUCCESS)
        return HRESULT_FROM_WIN32(classes.Result());
    HKEY at = classes.Get();
    std::wstring key = ClassKey(*entry.clsid);
    std::wstring clsid = GuidString(*entry.clsid);
    if (entry.progId != nullptr) {
        // The class and its ProgID point at each other. UnregisterComClass later reads the
        // ProgID's CLSID subkey to decide whether the ProgID still belongs to this class.
        hr = SetStringAt(at, key + L"\\ProgID", nullptr, entry.progId);
        if (SUCCEEDED(hr))
            hr = SetStringAt(at, entry.progId, nullptr, entry.name);
        if (SUCCEEDED(hr))
            hr = SetStringAt(at, std::wstring(entry.progId) + L"\\CLSID", nullptr, clsid.c_str());
    }
    if (SUCCEEDED(hr) && entry.control != nullptr) {
        const ComControlKeys& control = *entry.control;
        hr = SetStringAt(at, key + L"\\Control", nullptr, nullptr);
        if (SUCCEEDED(hr) && control.programmable)
            hr = SetStringAt(at, key + L"\\Programmable", nullptr, nullptr);
        // MiscStatus itself holds the default for all aspects; subkey 1 is DVASPECT_CONTENT and
        // holds the control's own flags as a decimal number.
        if (SUCCEEDED(hr))
            hr = SetStringAt(at, key + L"\\MiscStatus", nullptr, L"0");
        if (SUCCEEDED(hr))
            hr = SetStringAt(at, key + L"\\MiscStatus\\1", nullptr, std::to_wstring(control.miscStatus).c_str());
        if (SUCCEEDED(hr) && control.toolboxBitmap != 0) {
            // The value is the module path, a comma and the bitmap's resource id, such as
            // "C:\dir\server.dll, 101" for id 101.
            std::wstring bitmap = ThisModulePath() + L", " + std::to_wstring(control.toolboxBitmap);
            hr = SetStringAt(at, key + L"\\ToolboxBitmap32", nullptr, bitmap.c_str());
        }
    }
    // A class of a server with a type library names it and its version.
    ComPtr<ITypeLib> lib;
    TypeLibIdentity identity;
    // A library that cannot be loaded leaves hr at success, so a server without one still
    // registers its classes; only failed writes below count. Major 1 and minor 0 give the version
    // "1.0".
    if (SUCCEEDED(hr) && SUCCEEDED(LoadModuleTypeLib(lib, &identity))) {
        hr = SetStringAt(at, key + L"\\TypeLib", nullptr, GuidString(identity.libId).c_str());
        std::wstring version = std::to_wstring(identity.major) + L"." + std::to_wstring(identity.minor);
        if (SUCCEEDED(hr))
            hr = SetStringAt(at, key + L"\\Version", nullptr, version.c_str());
    }
    return hr;
}

HRESULT UnregisterComClass(const ComClassEntry& entry, ClassesRoot root)
{
    RootKey classes(root);
    if (classes.Result() != ERROR_SUCCESS)
        return HRESULT_FROM_WIN32(classes.Result());
    HRESULT hr = S_OK;
    // A missing CLSID subkey reads as an empty string, which does not match, so a ProgID that is
    // absent or taken over by another class is left alone.
    if (entry.progId != nullptr &&
        _wcsicmp(ReadString(classes.Get(), std::wstring(entry.progId) + L"\\CLSID", nullptr).c_str(),
                 GuidString(*entry.clsid).c_str()) == 0)
        hr = DeleteTree(classes.Get(), entry.progId);
    // The class key is removed even when removing the ProgID failed; the earlier failure is the
    // one returned.
    HRESULT removed = DeleteTree(classes.Get(), ClassKey(*entry.clsid));
    return FAILED(hr) ? hr : removed;
}

HRESULT RegisterModuleTypeLib(ClassesRoot root)
{
    ComPtr<ITypeLib> lib;
    TypeLibIdentity identity;
    HRESULT hr = LoadModuleTypeLib(lib, &identity);
    if (FAILED(hr))
        return hr;
    std::wstring path = ThisModulePath();
    // The path goes in as &path[0] because both functions take a non-const OLECHAR pointer.
    return root == ClassesRoot::User ? RegisterTypeLibForUser(lib, &path[0], nullptr)
                                     : RegisterTypeLib(lib, &path[0], nullptr);
}

HRESULT UnregisterModuleTypeLib(ClassesRoot root)
{
    ComPtr<ITypeLib> lib;
    TypeLibIdentity identity;
    HRESULT hr = LoadModuleTypeLib(lib, &identity);
    if (FAILED(hr))
        return hr;
    // The library is let go before its registration is removed; identity is a copy and remains
    // valid.
    lib.Reset();
    hr = root == ClassesRoot::User
             ? UnRegisterTypeLibForUser(identity.libId, identity.major, identity.minor, identity.lcid,
                                        identity.syskind)
             : UnRegisterTypeLib(identity.libId, identity.major, identity.minor, identity.lcid, identity.syskind);
    // Unregistering what is not registered is not a failure of the caller.
    return hr == TYPE_E_REGISTRYACCESS || hr == TYPE_E_CANTLOADLIBRARY ? S_OK : hr;
}

HRESULT ServerRegister(const ComServer& server, ClassesRoot root)
{
    if (server.typeLib && FAILED(RegisterModuleTypeLib(root)))
        return SELFREG_E_TYPELIB;
    // Nothing is undone here when a class fails: the type library and earlier classes stay
    // registered. ServerInstall does its own rollback.
    for (int i = 0; i < server.count; ++i) {
        if (FAILED(RegisterComClass(server.classes[i], root)))
            return SELFREG_E_CLASS;
    }
    return S_OK;
}

HRESULT ServerUnregister(const ComServer& server, ClassesRoot root)
{
    HRESULT result = S_OK;
    if (server.typeLib && FAILED(UnregisterModuleTypeLib(root)))
        result = SELFREG_E_TYPELIB;
    for (int i = 0; i < server.count; ++i) {
        // SUCCEEDED(result) keeps the first failure: after SELFREG_E_TYPELIB, a failing class is
        // still attempted but does not change the answer.
        if (FAILED(UnregisterComClass(server.classes[i], root)) && SUCCEEDED(result))
            result = SELFREG_E_CLASS;
    }
    return result;
}

HRESULT ServerInstall(const ComServer& server, BOOL install, const wchar_t* commandLine)
{
    // A null command line, or any text other than "user", selects the machine's root.
    ClassesRoot root = commandLine != nullptr && _wcsicmp(commandLine, L"user") == 0 ? ClassesRoot::User
                                                                                     : ClassesRoot::Machine;
    if (!install)
        return ServerUnregister(server, root);
    HRESULT hr = ServerRegister(server, root);
    // The rollback walks the whole table, including classes never reached, which works because
    // absent keys count as removed. Its own result is dropped so that the caller sees why
    // registering failed.
    if (FAILED(hr))
        ServerUnregister(server, root);
    return hr;
}
