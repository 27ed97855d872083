/*
 * Runs the system folder's regsvr32.exe silently on a DLL, waits for it up to a time limit and
 * returns its exit code.
 */
#include "testsupport/Regsvr32.h"

#include "classlib/Handle.h"

namespace testsupport {

long RunRegsvr32With(const std::wstring& options, const std::wstring& dllPath, DWORD timeoutMs)
{
    wchar_t system[MAX_PATH];
    UINT length = GetSystemDirectoryW(system, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return -1;
    std::wstring program = std::wstring(system) + L"\\regsvr32.exe";
    // Quotes keep paths with spaces whole; options "/u" gives /s /u before the quoted DLL path.
    std::wstring line = L"\"" + program + L"\" /s " + options + (options.empty() ? L"" : L" ") + L"\"" + dllPath +
                        L"\"";
    CProcess regsvr32;
    if (!regsvr32.Create(program.c_str(), &line[0]))
        return -1;
    // Stays -1 when the wait times out, the same result as a failed start.
    DWORD exitCode = static_cast<DWORD>(-1);
    if (regsvr32.Wait(timeoutMs) == WAIT_OBJECT_0)
        regsvr32.GetExitCode(&exitCode);
    return static_cast<long>(exitCode);
}

long RunRegsvr32(const std::wstring& dllPath, bool unregister, DWORD timeoutMs)
{
    return RunRegsvr32With(unregister ? L"/u" : L"", dllPath, timeoutMs);
}

}  // namespace testsupport
