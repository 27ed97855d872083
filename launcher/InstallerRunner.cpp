#include "launcher/InstallerRunner.h"

#include <shellapi.h>

#include "classlib/Handle.h"
#include "classlib/window/WinApp.h"
#include "launcher/CodeSignature.h"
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

int CInstallerRunner::RunAndWait(const wchar_t* path)
{
    CVerifiedFile verified;
    SignatureResult check = verified.Verify(path);
    if (check != kSignatureTrusted) {
        WriteLauncherLog(L"installer refused (%hs): %s", SignatureResultText(check), path);
        return 0;
    }
    SHELLEXECUTEINFOW run = {};
    run.cbSize = sizeof(run);
    run.fMask = SEE_MASK_NOCLOSEPROCESS;
    run.lpFile = path;
    run.nShow = SW_SHOW;
    BOOL started = ShellExecuteExW(&run);
    verified.Release();
    if (!started || run.hProcess == nullptr) {
        // Not detected as a failure: the version check after the upgrade tells.
        WriteLauncherLog(L"installer not started (%lu): %s", GetLastError(), path);
        return 1;
    }
    CProcess process;
    process.Attach(run.hProcess);
    WaitPumping(process);
    DWORD code = 0;
    process.GetExitCode(&code);
    WriteLauncherLog(L"installer ended (%lu): %s", code, path);
    return 1;
}
