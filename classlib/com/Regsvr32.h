// Test support: runs the system's regsvr32 on a DLL, silently, and waits for
// it, as an installer registers a server.
#pragma once

#include <windows.h>

#include <string>

// regsvr32's exit code (0 on success), or -1 when it could not be started.
// options come before the DLL, after /s (e.g. L"/u", L"/n /i:user").
inline long RunRegsvr32With(const std::wstring& options, const std::wstring& dllPath, DWORD timeoutMs = 60000)
{
    wchar_t system[MAX_PATH];
    UINT length = GetSystemDirectoryW(system, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return -1;
    std::wstring program = std::wstring(system) + L"\\regsvr32.exe";
    std::wstring line = L"\"" + program + L"\" /s " + options + (options.empty() ? L"" : L" ") + L"\"" + dllPath +
                        L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program.c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return -1;
    CloseHandle(process.hThread);
    DWORD exitCode = static_cast<DWORD>(-1);
    if (WaitForSingleObject(process.hProcess, timeoutMs) == WAIT_OBJECT_0)
        GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hProcess);
    return static_cast<long>(exitCode);
}

inline long RunRegsvr32(const std::wstring& dllPath, bool unregister, DWORD timeoutMs = 60000)
{
    return RunRegsvr32With(unregister ? L"/u" : L"", dllPath, timeoutMs);
}

// The folder of the running program (tests find their DLLs beside them).
inline std::wstring ProgramFolderPath()
{
    wchar_t path[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring text(path, length);
    return text.substr(0, text.find_last_of(L"\\/"));
}
