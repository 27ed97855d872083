/*
 * Builds the full path of an outside program and hands it to g_wizardShellRun, which points at
 * ShellRun, a thin call of ShellExecuteW, until something replaces it.
 */
#include "devcheck/WizardShell.h"

#include <shellapi.h>

#include "classlib/String.h"
#include "devcheck/OsVersionInfo.h"
#include "foundation/PathUtils.h"

namespace {

void ShellRun(const wchar_t* verb, const wchar_t* file, const wchar_t* parameters, int show)
{
    ShellExecuteW(nullptr, verb, file, parameters, nullptr, show);
}

}  // namespace

WizardShellRun g_wizardShellRun = &ShellRun;

void RunSoundSettings()
{
    // Naming the program by its full path in the system folder keeps the shell from searching for
    // it elsewhere.
    wchar_t system[MAX_PATH] = {};
    GetSystemDirectoryW(system, MAX_PATH);
    CStringW path;
    if (OsVersionInfo::IsVistaOrLater()) {
        path.Format(L"%s\\control.exe", system);
        g_wizardShellRun(nullptr, path, L"mmsys.cpl sounds", SW_SHOWNORMAL);
    } else {
        path.Format(L"%s\\sndvol32.exe", system);
        g_wizardShellRun(nullptr, path, nullptr, SW_SHOWNORMAL);
    }
}

void RunCaptureProgram()
{
    const CStringW path = GetModuleFolderText() + L"\\files\\amcap.exe";
    g_wizardShellRun(nullptr, path, L"", SW_SHOW);
}
