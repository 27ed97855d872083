// Owners of what the system hands out and wants back: a kernel object handle
// (CHandle, and CProcess for a started program), a loaded module (CModule)
// and an open registry key (CRegKey).
//
// One object owns at most one; it gives it back when the object goes, when it
// is given another, or on Close/Free. The handle is public, as m_hWnd is in
// CWnd, so any Win32 call can take it; Attach and Detach hand ownership over.
// Every other member is one Win32 call.
#pragma once

#include <windows.h>

class CHandle
{
public:
    CHandle() : m_handle(nullptr) {}
    explicit CHandle(HANDLE handle) : m_handle(handle) {}
    ~CHandle() { Close(); }
    CHandle(const CHandle&) = delete;
    CHandle& operator=(const CHandle&) = delete;
    CHandle(CHandle&& other) noexcept : m_handle(other.Detach()) {}
    CHandle& operator=(CHandle&& other) noexcept
    {
        Attach(other.Detach());
        return *this;
    }

    // Null, or INVALID_HANDLE_VALUE from the calls that fail with it, when
    // nothing is owned.
    HANDLE m_handle;

    operator HANDLE() const { return m_handle; }
    bool IsValid() const { return m_handle != nullptr && m_handle != INVALID_HANDLE_VALUE; }

    // CloseHandle. True when the handle was closed or nothing was owned.
    bool Close()
    {
        if (!IsValid()) {
            m_handle = nullptr;
            return true;
        }
        BOOL closed = ::CloseHandle(m_handle);
        m_handle = nullptr;
        return closed != FALSE;
    }
    void Attach(HANDLE handle)
    {
        Close();
        m_handle = handle;
    }
    HANDLE Detach()
    {
        HANDLE handle = m_handle;
        m_handle = nullptr;
        return handle;
    }
    // A handle the caller must close: the address to pass to a call that
    // returns one (CreatePipe, DuplicateHandle). Closes what is owned first.
    HANDLE* Receive()
    {
        Close();
        return &m_handle;
    }

    // WaitForSingleObject.
    DWORD Wait(DWORD milliseconds = INFINITE) const { return ::WaitForSingleObject(m_handle, milliseconds); }
};

// A started process: the process handle (m_handle) and its id. The thread
// handle that CreateProcessW also hands back is closed at once.
class CProcess : public CHandle
{
public:
    CProcess() : m_processId(0) {}

    DWORD m_processId;

    // CreateProcessW. The system may write into commandLine, so it must be
    // writable; startup null means a default STARTUPINFOW.
    bool Create(const wchar_t* application, wchar_t* commandLine, DWORD flags = 0, const wchar_t* folder = nullptr,
                STARTUPINFOW* startup = nullptr)
    {
        STARTUPINFOW plain = {};
        plain.cb = sizeof(plain);
        PROCESS_INFORMATION started = {};
        if (!::CreateProcessW(application, commandLine, nullptr, nullptr, FALSE, flags, nullptr, folder,
                              startup != nullptr ? startup : &plain, &started))
            return false;
        ::CloseHandle(started.hThread);
        Attach(started.hProcess);
        m_processId = started.dwProcessId;
        return true;
    }
    // GetExitCodeProcess: STILL_ACTIVE while it runs; false when it cannot be read.
    bool GetExitCode(DWORD* code) const { return ::GetExitCodeProcess(m_handle, code) != FALSE; }
    // TerminateProcess.
    bool Terminate(UINT code) { return ::TerminateProcess(m_handle, code) != FALSE; }
};

class CModule
{
public:
    CModule() : m_hModule(nullptr) {}
    ~CModule() { Free(); }
    CModule(const CModule&) = delete;
    CModule& operator=(const CModule&) = delete;

    HMODULE m_hModule;  // null when no module is loaded

    operator HMODULE() const { return m_hModule; }

    // LoadLibraryW; frees the module held first.
    bool Load(const wchar_t* path)
    {
        Free();
        m_hModule = ::LoadLibraryW(path);
        return m_hModule != nullptr;
    }
    // LoadLibraryExW.
    bool LoadEx(const wchar_t* path, DWORD flags)
    {
        Free();
        m_hModule = ::LoadLibraryExW(path, nullptr, flags);
        return m_hModule != nullptr;
    }
    // FreeLibrary. True when the module was freed or none was loaded.
    bool Free()
    {
        if (m_hModule == nullptr)
            return true;
        BOOL freed = ::FreeLibrary(m_hModule);
        m_hModule = nullptr;
        return freed != FALSE;
    }
    void Attach(HMODULE module)
    {
        Free();
        m_hModule = module;
    }
    HMODULE Detach()
    {
        HMODULE module = m_hModule;
        m_hModule = nullptr;
        return module;
    }

    // GetProcAddress, cast to the function type the caller names.
    template <class Function>
    Function GetProc(const char* name) const
    {
        return reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(m_hModule, name)));
    }
};

class CRegKey
{
public:
    CRegKey() : m_hKey(nullptr) {}
    ~CRegKey() { Close(); }
    CRegKey(const CRegKey&) = delete;
    CRegKey& operator=(const CRegKey&) = delete;

    HKEY m_hKey;  // null when no key is open

    operator HKEY() const { return m_hKey; }

    // RegOpenKeyExW; closes the key held first. ERROR_SUCCESS or the error.
    LONG Open(HKEY parent, const wchar_t* subKey, REGSAM access)
    {
        Close();
        LONG result = ::RegOpenKeyExW(parent, subKey, 0, access, &m_hKey);
        if (result != ERROR_SUCCESS)
            m_hKey = nullptr;
        return result;
    }
    // RegCreateKeyExW: opens the key, creating it and its missing parents.
    LONG Create(HKEY parent, const wchar_t* subKey, REGSAM access, DWORD options = REG_OPTION_NON_VOLATILE,
                DWORD* disposition = nullptr)
    {
        Close();
        LONG result =
            ::RegCreateKeyExW(parent, subKey, 0, nullptr, options, access, nullptr, &m_hKey, disposition);
        if (result != ERROR_SUCCESS)
            m_hKey = nullptr;
        return result;
    }
    // RegQueryValueExW; bytes holds the buffer size on entry.
    LONG QueryValue(const wchar_t* name, DWORD* type, void* data, DWORD* bytes) const
    {
        return ::RegQueryValueExW(m_hKey, name, nullptr, type, static_cast<BYTE*>(data), bytes);
    }
    // RegSetValueExW.
    LONG SetValue(const wchar_t* name, DWORD type, const void* data, DWORD bytes)
    {
        return ::RegSetValueExW(m_hKey, name, 0, type, static_cast<const BYTE*>(data), bytes);
    }
    // RegDeleteValueW.
    LONG DeleteValue(const wchar_t* name) { return ::RegDeleteValueW(m_hKey, name); }
    // RegCloseKey. ERROR_SUCCESS also when no key was open.
    LONG Close()
    {
        if (m_hKey == nullptr)
            return ERROR_SUCCESS;
        LONG result = ::RegCloseKey(m_hKey);
        m_hKey = nullptr;
        return result;
    }
};
