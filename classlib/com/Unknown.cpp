/*
 * Keeps two counts: the references of each object, and the module-wide total of live objects and
 * server locks. Objects start with no references, so the first one handed out makes the count 1,
 * and the release that returns it to 0 deletes the object.
 */
#include "classlib/com/Unknown.h"

#include <vector>

namespace {
LONG g_moduleObjects = 0;   // live objects plus IClassFactory::LockServer locks
}

CUnknown::CUnknown()
{
    InterlockedIncrement(&g_moduleObjects);
}

CUnknown::~CUnknown()
{
    InterlockedDecrement(&g_moduleObjects);
}

ULONG CUnknown::RefAdd()
{
    return static_cast<ULONG>(InterlockedIncrement(&m_refs));
}

ULONG CUnknown::RefRelease()
{
    // Held in a local because m_refs no longer exists after the delete.
    LONG left = InterlockedDecrement(&m_refs);
    if (left == 0) {
        // A release during destruction (an inner object handing back a
        // reference) must not delete twice.
        m_refs = 1;
        delete this;
    }
    return static_cast<ULONG>(left);
}

HRESULT CUnknown::RefQuery(REFIID iid, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    *object = nullptr;
    return QueryOwnInterface(iid, object);
}

LONG CUnknown::ModuleObjects()
{
    // Exchanging 0 for 0 changes nothing and serves as an atomic read.
    return InterlockedCompareExchange(&g_moduleObjects, 0, 0);
}

void CUnknown::LockModule(bool lock)
{
    if (lock)
        InterlockedIncrement(&g_moduleObjects);
    else
        InterlockedDecrement(&g_moduleObjects);
}

HMODULE ThisModule()
{
    HMODULE module = nullptr;
    // Looks the module up by an address inside it; its reference count is unchanged, so no
    // FreeLibrary is due.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&ThisModule), &module);
    return module;
}

std::wstring ThisModulePath()
{
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        DWORD length = GetModuleFileNameW(ThisModule(), path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return std::wstring();
        // A truncated path returns the full buffer size, so only a smaller length is complete;
        // otherwise the buffer grows, 260 to 520 and so on.
        if (length < path.size())
            return std::wstring(path.data(), length);
        path.resize(path.size() * 2);
    }
}
