#include "launcher/InstallerRunner.h"

#include <shellapi.h>

#include "classlib/Handle.h"
#include "classlib/window/WinApp.h"
#include "launcher/LauncherUtils.h"

namespace {

// Waits for the process to end while the thread's windows stay alive.
void WaitPumping(HANDLE process)
{
    for (;;) {
        DWORD woke = MsgWaitForMultipleObjects(1, &process, FALSE, INFINITE, QS_ALLINPUT);
        if (woke != WAIT_OBJECT_0 + 1)
            return;
        if (!PumpMessages()) {
            // The program is to end; the installer is left to finish alone.
            return;
        }
    }
}

}  // namespace

SignatureResult CInstallerRunner::Check(const wchar_t* path)
{
    m_path = path;
    SignatureResult check = m_file.Verify(path);
    m_checked = check == kSignatureTrusted;
    if (!m_checked) {
        m_file.Release();
        WriteLauncherLog(L"installer refused (%hs): %s", SignatureResultText(check), path);
    }
    return check;
}

int CInstallerRunner::StartAndWait()
{
    if (!m_checked)
        return 0;
    m_checked = false;
    SHELLEXECUTEINFOW run = {};
    run.cbSize = sizeof(run);
    run.fMask = SEE_MASK_NOCLOSEPROCESS;
    run.lpFile = m_path.c_str();
    run.nShow = SW_SHOW;
    BOOL started = ShellExecuteExW(&run);
    m_file.Release();
    if (!started || run.hProcess == nullptr) {
        // Not detected as a failure: the version check after the upgrade tells.
        WriteLauncherLog(L"installer not started (%lu): %s", GetLastError(), m_path.c_str());
        return 1;
    }
    CProcess process;
    process.Attach(run.hProcess);
    WaitPumping(process);
    DWORD code = 0;
    process.GetExitCode(&code);
    WriteLauncherLog(L"installer ended (%lu): %s", code, m_path.c_str());
    return 1;
}

int CInstallerRunner::RunAndWait(const wchar_t* path)
{
    CInstallerRunner runner;
    if (runner.Check(path) != kSignatureTrusted)
        return 0;
    return runner.StartAndWait();
}
