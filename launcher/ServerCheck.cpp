/*
 * Finds an update server that answers, asks it for the current version and runs the upgrade when
 * the versions differ or the installation is incomplete for its edition. Addresses come from the
 * list file when it is switched on and holds a complete entry; otherwise the stored address, the
 * second address and the user's input are tried in turn. The address that answered stays in the
 * shared Settings(), from which RunUpgrade is given it. One client object serves both connection
 * and query and is closed before the upgrade begins.
 */
#include "launcher/ServerCheck.h"

#include <vector>

#include "classlib/window/MessageBox.h"
#include "foundation/PathUtils.h"
#include "launcher/LauncherSettings.h"
#include "launcher/LauncherUtils.h"
#include "launcher/UpdateClient.h"
#include "launcher/Upgrade.h"
#include "resources/RuvoRunResource.h"

namespace {

const wchar_t kSection[] = L"Server Info";

struct ServerEntry
{
    CStringW address;
    int valid = 0;
    int mainPort = 0;
    int proxyPort = 0;
};

void ShowError(HWND owner, const wchar_t* text)
{
    ShowMessageBox(owner, text, Settings().title, MB_OK | MB_ICONERROR);
}

// The present flag tells a missing key from a stored 0, since both return 0. Parsing stops at the
// first character that is no digit: "80x" gives 80, and text without a leading number gives 0 with
// present still true.
int ReadNumber(const wchar_t* file, const wchar_t* key, bool& present)
{
    CStringW text;
    present = ReadProfileText(file, kSection, key, text) != 0;
    return present ? int(wcstol(text, nullptr, 10)) : 0;
}

int ConnectTo(CUpdateClient& client, const CStringW& address, int port)
{
    return client.Connect(address.ToCodePage(CP_ACP), port);
}

}  // namespace

CServerIpDlg::CServerIpDlg(const CStringW& initial) : CDialog(IDD_SERVER_IP), address(initial) {}

BOOL CServerIpDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetDlgItemText(IDC_SERVER_IP, address);
    return TRUE;
}

void CServerIpDlg::OnOK()
{
    wchar_t text[260] = {};
    ::GetDlgItemTextW(m_hWnd, IDC_SERVER_IP, text, 260);
    // The caller reads this member after DoModal has returned, when the edit control is gone, so
    // the text is copied before the dialog ends. Input beyond 259 characters is cut by the buffer.
    address = text;
    EndDialog(IDOK);
}

int HasEditionFiles()
{
    ProductRecord record;
    CStringW path = Folders().program + L"\\config\\Ruvo.dat";
    // A record that cannot be read counts as incomplete, so ConnectAndCheckVersion goes for an
    // upgrade even when the versions match.
    if (!ReadProductRecord(path, record))
        return 0;
    if (record.GetEditionKind() == 3 && !FileExists(Folders().system + L"\\GIPSSoundWareDLL.dll"))
        return 0;
    return 1;
}

int ConnectAndCheckVersion(HWND owner, ServerCheckResult& result, bool mayInstall)
{
    LauncherSettings& settings = Settings();
    CUpdateClient client;
    if (!client.Startup()) {
        ShowError(owner, L"소켓 초기화 실패");
        return 0;
    }
    CStringW listFile = Folders().program + L"\\config\\comserverinfo.ini";
    bool present = false;
    // A missing file or key reads as 0, which leaves the list switched off.
    int useList = ReadNumber(listFile, L"usecomserverinfo", present);
    WriteLauncherLog(L"COMPANYSERVER CONFIG FILE => %s", listFile.GetString());
    WriteLauncherLog(L"COMPANYSERVER USE => %d", useList);

    std::vector<ServerEntry> entries(3);
    bool anyValid = false;
    if (useList) {
        for (int i = 0; i < 3; ++i) {
            ServerEntry& entry = entries[size_t(i)];
            CStringW key;
            key.Format(L"serverip%d", i);
            if (ReadProfileText(listFile, kSection, key, entry.address)) {
                key.Format(L"mainserverport%d", i);
                entry.mainPort = ReadNumber(listFile, key, present);
                // An entry is valid only when its address and both port keys are there. With
                // serverip1 and mainserverport1 but no proxyserverport1, entry 1 is skipped,
                // although the proxy port is only logged here.
                if (present) {
                    key.Format(L"proxyserverport%d", i);
                    entry.proxyPort = ReadNumber(listFile, key, present);
                    entry.valid = present ? 1 : 0;
                }
            }
            anyValid = anyValid || entry.valid;
            WriteLauncherLog(L"SERVER VALID %d => %d", i, entry.valid);
            WriteLauncherLog(L"SERVER IP %d => %s", i, entry.address.GetString());
            WriteLauncherLog(L"MAIN SERVER PORT %d => %d", i, entry.mainPort);
            WriteLauncherLog(L"PROXY SERVER PORT %d => %d", i, entry.proxyPort);
        }
    }

    bool connected = false;
    // One valid entry is enough for the list to replace the stored addresses. If no valid entry
    // then answers, the step ends with the error below; neither the stored addresses nor the user
    // are asked.
    if (useList && anyValid) {
        for (int i = 0; i < 3 && !connected; ++i) {
            const ServerEntry& entry = entries[size_t(i)];
            if (!entry.valid || !ConnectTo(client, entry.address, entry.mainPort))
                continue;
            connected = true;
            // Changes the settings in memory only; unlike the fall-back and typed addresses, a
            // list address is not passed to SaveServerAddress.
            settings.serverAddress = entry.address;
            settings.mainPort = entry.mainPort;
            WriteLauncherLog(L"SERVER CONNECTED %d => IP : %s, MainPort : %d", i, entry.address.GetString(),
                             entry.mainPort);
        }
    } else if (ConnectTo(client, settings.serverAddress, settings.mainPort)) {
        connected = true;
    } else if (ConnectTo(client, settings.secondServerAddress, settings.mainPort)) {
        connected = true;
        settings.serverAddress = settings.secondServerAddress;
        SaveServerAddress();
    } else {
        CServerIpDlg dialog(settings.serverAddress);
        if (dialog.DoModal() == IDOK) {
            // Set before the attempt because ConnectTo reads it, but saved only once the server
            // has answered.
            settings.serverAddress = dialog.address;
            if (ConnectTo(client, settings.serverAddress, settings.mainPort)) {
                connected = true;
                SaveServerAddress();
            }
        }
    }
    if (!connected) {
        ShowError(owner, L"서버가 응답하지 않습니다.");
        return 0;
    }

    std::vector<char> reply(kUpdateMaxPayload, 0);
    int length = 0;
    CStringA folder = settings.productFolder.ToCodePage(CP_ACP);
    if (!client.QueryServerVersion(folder.Str(), reply.data(), length)) {
        // A server that does not answer the query is no error: no upgrade.
        client.Close();
        WriteLauncherLog(L"no version reply from %s", settings.serverAddress.GetString());
        return 1;
    }
    client.Close();
    VersionReply version;
    // A reply that cannot be parsed ends the program, while a missing reply above lets the
    // installed client start.
    if (!ParseVersionReply(reply.data(), length, version)) {
        ShowError(owner, L"서버가 응답하지 않습니다.");
        return 0;
    }
    result.serverVersion = CStringW::FromCodePage(version.version.data(), int(version.version.size()), CP_ACP);
    CStringW package = CStringW::FromCodePage(version.packageName.data(), int(version.packageName.size()), CP_ACP);
    // The versions are compared as whole texts without regard to case, not as numbers: "1.0a"
    // equals "1.0A", but "1.0" differs from "1.00".
    bool differs = CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, settings.installedVersion, -1,
                                  result.serverVersion, -1) != CSTR_EQUAL;
    // A different version is taken either way, older builds included:
    // the signer check keeps it to the product's own builds.
    WriteLauncherLog(L"installed version %s, server version %s", settings.installedVersion.GetString(),
                     result.serverVersion.GetString());
    if ((differs || !HasEditionFiles()) && !mayInstall) {
        WriteLauncherLog(L"upgrade to version %s left for a later start: the program folder takes no install now",
                         result.serverVersion.GetString());
        return 1;
    }
    if (differs || !HasEditionFiles()) {
        if (!RunUpgrade(owner, settings.serverAddress, package)) {
            ShowError(owner, L"업그레이드 실패.");
            return 0;
        }
        // Tells RunStartupRoad to load the settings again and compare the installed version with
        // serverVersion, which is why that was filled in before the upgrade.
        result.upgradeDone = 1;
    }
    return 1;
}
