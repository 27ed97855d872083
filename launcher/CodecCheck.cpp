/*
 * Looks for one video codec among the installed compressors by its description and, when none is
 * usable, downloads an installer and runs it. InstallCodecHelper asks IsVideoCodecInstalled first,
 * so the upgrade folder and the network are touched only after a 0.
 */
#include "launcher/CodecCheck.h"

#include <vfw.h>

#include <cstring>

#include "launcher/DownloadDialog.h"
#include "launcher/InstallerRunner.h"
#include "launcher/LauncherSettings.h"
#include "launcher/LauncherUtils.h"
#include "launcher/PackageName.h"
#include "launcher/Upgrade.h"
#include "launcher/WaitDialog.h"

const char kVideoCodecName[] = "DivX ;-) MPEG-4 Fast-Motion";

int IsVideoCodecInstalled()
{
    ICINFO info = {};
    for (DWORD index = 0; ICInfo(ICTYPE_VIDEO, index, &info); ++index) {
        // ICInfo does not fill in the description, so the driver is opened for query and asked
        // itself. If ICGetInfo fails, the zeroed struct gives an empty text, which cannot match.
        HIC query = ICOpen(info.fccType, info.fccHandler, ICMODE_QUERY);
        if (query == nullptr)
            continue;
        ICINFO details = {};
        details.dwSize = sizeof(details);
        ICGetInfo(query, &details, sizeof(details));
        ICClose(query);
        CStringA description = CStringW(details.szDescription).ToCodePage(CP_ACP);
        if (std::strstr(description, kVideoCodecName) == nullptr)
            continue;
        // The first driver whose description matches decides: if it does not open for compression
        // the answer is 0, and later drivers are not tried.
        HIC compressor = ICOpen(info.fccType, info.fccHandler, ICMODE_FASTCOMPRESS);
        if (compressor == nullptr)
            return 0;
        ICClose(compressor);
        return 1;
    }
    return 0;
}

int InstallCodecHelper()
{
    const LauncherSettings& settings = Settings();
    CStringW text;
    text.Format(L"%s 실행 중입니다. \n잠시만 기다려 주십시오.", settings.title);
    WaitDialog wait(nullptr, settings.title, text);
    wait.Pump();
    if (IsVideoCodecInstalled())
        return 1;
    WriteLauncherLog(L"video codec missing: fetching its installer");
    if (!PrepareUpgradeFolder())
        return 0;
    CStringW folder = UpgradeFolder();
    std::wstring local = std::wstring(folder.GetString()) + L"\\RuvoAscry.exe";
    DownloadDialog download(BuildPackageUrl(settings.serverAddress.Str(), L"RuvoAscry.exe"), local);
    // Both failure paths delete the folder, so that a partly downloaded or refused installer does
    // not stay behind.
    if (download.DoModal() != IDOK) {
        DeleteFolderTree(folder);
        return 0;
    }
    if (!CInstallerRunner::RunAndWait(local.c_str())) {
        DeleteFolderTree(folder);
        return 0;
    }
    return 1;
}
