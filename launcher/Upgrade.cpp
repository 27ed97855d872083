/*
 * Runs one upgrade from start to end: it makes sure that the client is not running, screens the
 * package name, downloads into a freshly made folder and applies the package. A program goes to
 * CInstallerRunner, anything else to InstallDialog. The checks on client and name come before the
 * network or the disk is touched, and once the download has been tried the folder is removed
 * whatever the outcome.
 */
#include "launcher/Upgrade.h"

#include "classlib/window/MessageBox.h"
#include "foundation/AppUtils.h"
#include "launcher/DownloadDialog.h"
#include "launcher/InstallDialog.h"
#include "launcher/InstallerRunner.h"
#include "launcher/LauncherSettings.h"
#include "launcher/LauncherUtils.h"
#include "launcher/ProcessHelper.h"

namespace {

SystemVersion ReadSystemVersion()
{
    // When the system call fails, the defaults of SystemVersion stand.
    SystemVersion version;
    OSVERSIONINFOW info = {};
    info.dwOSVersionInfoSize = sizeof(info);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    if (GetVersionExW(&info)) {
#pragma GCC diagnostic pop
        version.ntFamily = info.dwPlatformId == VER_PLATFORM_WIN32_NT;
        version.major = info.dwMajorVersion;
        version.minor = info.dwMinorVersion;
    }
    return version;
}

}  // namespace

SystemVersion& RunningSystem()
{
    static SystemVersion version = ReadSystemVersion();
    return version;
}

bool PrepareUpgradeFolder()
{
    CStringW folder = UpgradeFolder();
    DWORD attributes = GetFileAttributesW(folder);
    // A folder that is not there needs no removal; one that cannot be removed fails the upgrade.
    if (attributes != INVALID_FILE_ATTRIBUTES && !DeleteFolderTree(folder)) {
        WriteLauncherLog(L"the Upgrade folder %s cannot be emptied", folder.GetString());
        return false;
    }
    return CreateDirectoryTree(folder) != FALSE;
}

int RunUpgrade(HWND owner, const CStringW& serverAddress, const CStringW& packageName)
{
    const LauncherSettings& settings = Settings();
    if (CProcessHelper::FindProcess(settings.mainProgram)) {
        CStringW text;
        text.Format(L"%s가(이) 이미 실행 중이라서 업그레이드를 실패하였습니다.\n%s 종료 후 다시 실행하여 주시기 바랍니다.",
                    settings.title, settings.title);
        ShowMessageBox(owner, text, settings.title, MB_OK | MB_ICONINFORMATION);
        return 0;
    }
    std::wstring name = packageName.Str();
    // The name ends up in both a URL and a local path, so it is checked before either is built.
    if (!IsPlainPackageName(name)) {
        WriteLauncherLog(L"package name refused: %s", packageName.GetString());
        return 0;
    }
    // May change the extension, so the URL, the local file and the choice by IsExePackage must use
    // the adjusted name: on Windows 7 pack.zip becomes pack.exe and is run.
    AdjustPackageName(name, RunningSystem());
    std::wstring url = BuildPackageUrl(serverAddress.Str(), name);
    if (!PrepareUpgradeFolder())
        return 0;
    CStringW folder = UpgradeFolder();
    std::wstring local = std::wstring(folder.GetString()) + L"\\" + name;
    WriteLauncherLog(L"upgrade package %s", url.c_str());

    int applied = 0;
    DownloadDialog download(url, local);
    if (download.DoModal() == IDOK) {
        if (IsExePackage(name)) {
            applied = CInstallerRunner::RunAndWait(local.c_str());
        } else {
            InstallDialog install(local, Folders().program.Str(), std::wstring(), 1);
            applied = install.DoModal() == IDOK ? 1 : 0;
        }
    }
    DeleteFolderTree(folder);
    return applied;
}
