#include "launcher/RuvoRunDlg.h"

#include <shellapi.h>
#include <wininet.h>

#include "classlib/window/MessageBox.h"
#include "classlib/window/WinApp.h"
#include "foundation/StartSignal.h"
#include "launcher/CodeSignature.h"
#include "launcher/CodecCheck.h"
#include "launcher/InstallGuard.h"
#include "launcher/InstallMove.h"
#include "launcher/LaunchArgs.h"
#include "launcher/LauncherSettings.h"
#include "launcher/LauncherUtils.h"
#include "launcher/PackageRules.h"
#include "launcher/WaitDialog.h"
#include "resources/RuvoRunResource.h"

namespace {

const DWORD kStartSignalTimeoutMs = 10000;
const wchar_t kProgramDamaged[] = L"프로그램이 손상된 것 같습니다. 재 설치하시기 바랍니다";
const wchar_t kInstallRunning[] = L"업데이트를 설치하고 있습니다.\n설치가 끝난 뒤 다시 실행하여 주시기 바랍니다.";

BOOL SystemConnectedState()
{
    DWORD flags = 0;
    return InternetGetConnectedState(&flags, 0);
}

ConnectedStateQuery g_connectedState = SystemConnectedState;

}  // namespace

void SetConnectedStateQuery(ConnectedStateQuery query)
{
    g_connectedState = query != nullptr ? query : SystemConnectedState;
}

CRuvoRunDlg::CRuvoRunDlg()
    : CDialog(IDD_RUVORUN_DIALOG),
      m_icon(LoadIconW(CWinApp::GetResourceHandle(), MAKEINTRESOURCEW(IDR_RUVORUN_ICON)))
{
}

void CRuvoRunDlg::ShowError(const wchar_t* text)
{
    ShowMessageBox(m_hWnd, text, Settings().title, MB_OK | MB_ICONERROR);
}

BOOL CRuvoRunDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (HMENU menu = GetSystemMenu(m_hWnd, FALSE)) {
        wchar_t about[64] = {};
        LoadStringW(CWinApp::GetResourceHandle(), IDS_ABOUTBOX, about, 64);
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        AppendMenuW(menu, MF_STRING, IDM_ABOUTBOX, about);
    }
    SetIcon(m_icon, TRUE);
    SetIcon(m_icon, FALSE);
    if (CWinApp* app = CWinApp::GetApp())
        app->m_pMainWnd = this;
    // Invisible in practice for the whole run.
    MoveWindow(0, 0, 0, 0);
    ParseLaunchArgs();
    if (!RunStartupRoad())
        PostMessage(WM_QUIT);
    return TRUE;
}

int CRuvoRunDlg::ParseLaunchArgs()
{
    LaunchArguments() = ParseLaunchArgsText(GetCommandLineW());
    return LaunchArguments().launched;
}

int CRuvoRunDlg::RunStartupRoad()
{
    // One launcher at a time downloads, installs or undoes into the program
    // folder; a second start reads nothing of it (the first may be moving
    // any file), says so and ends. The guard is held until the client starts.
    CInstallGuard guard(Folders().program.Str());
    if (!guard.IsHeld()) {
        ShowMessageBox(m_hWnd, kInstallRunning, Settings().title, MB_OK | MB_ICONINFORMATION);
        return 0;
    }
    // The title and the log folder for what the recovery tells, read
    // before the settings, which are read from the folder as it recovered.
    ReadInstalledRecord();
    // Before anything reads the program folder: an install that a kill or a
    // failed roll-back left half done is finished or undone. What an undo
    // could not do was shown once, and its journal set aside; the program
    // that is there still starts, and an install waits for a later start
    // where the folder takes none now.
    bool mayInstall = RecoverInstall(m_hWnd, Folders().program.Str());
    if (!LoadLauncherSettings()) {
        ShowError(kProgramDamaged);
        return 0;
    }
    SetWindowText(Settings().title);
    if (g_connectedState()) {
        m_server = ServerCheckResult();
        if (!ConnectAndCheckVersion(m_hWnd, m_server, mayInstall))
            return 0;
        if (m_server.upgradeDone) {
            bool loaded = LoadLauncherSettings() != 0;
            if (!loaded || CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, Settings().installedVersion, -1,
                                          m_server.serverVersion, -1) != CSTR_EQUAL) {
                CStringW text;
                text.Format(L"%s 설치가 완료되지 않았습니다.", Settings().title);
                ShowError(text);
                return 0;
            }
        }
        InstallCodecHelper();
    }
    guard.Release();
    return StartMainProgram();
}

int CRuvoRunDlg::StartMainProgram()
{
    const LauncherSettings& settings = Settings();
    const LaunchArgs& args = LaunchArguments();
    CStringW text;
    text.Format(L"%s 실행 중입니다. \n잠시만 기다려 주십시오.", settings.title);
    WaitDialog wait(nullptr, settings.title, text);
    wait.Pump();
    CStringW client = args.launched ? args.programPath : Folders().program + L"\\" + settings.mainProgram;
    // Held from its check until it has started: what was checked is what runs.
    CVerifiedFile verified;
    SignatureResult check = verified.Verify(client);
    // Signed as its own name: not the launcher, an installer or a library
    // of the same signer under the client's name.
    std::wstring name = FileNameOf(client.Str());
    const char* refused = check != kSignatureTrusted ? SignatureResultText(check)
                          : !verified.IsSignedAs(name) || !IsClientProgramName(name) ? "signed as another program"
                                                                                      : nullptr;
    if (refused != nullptr) {
        WriteLauncherLog(L"client refused (%hs): %s", refused, client.GetString());
        wait.Close();
        // A client that is not there is named: the user can tell what to put back.
        if (check == kSignatureNoFile && GetFileAttributesW(client) == INVALID_FILE_ATTRIBUTES) {
            CStringW text;
            text.Format(L"%s 실행 파일이 없습니다. 재 설치하시기 바랍니다.\n%s", settings.title, client.GetString());
            ShowError(text);
        } else {
            ShowError(kProgramDamaged);
        }
        return 0;
    }
    // Listening first, so that an early signal is not lost.
    int listening = m_startSignal.StartListening(kStartSignalPort, kStartSignalTimeoutMs, m_hWnd);
    std::wstring parameters = BuildLaunchParameters(args, Folders().program.Str());
    WriteLauncherLog(L"starting %s", client.GetString());
    // The system's own error box would wait for a click and say nothing of
    // the program: a client that does not start is told here.
    SHELLEXECUTEINFOW start = {};
    start.cbSize = sizeof(start);
    start.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC | SEE_MASK_NOCLOSEPROCESS;
    start.lpFile = client;
    start.lpParameters = parameters.c_str();
    start.nShow = SW_SHOWNORMAL;
    BOOL started = ShellExecuteExW(&start);
    DWORD error = started ? 0 : GetLastError();
    // A client the loader cannot finish (a library missing) ends at once:
    // the listener then stops waiting for a signal that cannot come.
    m_client = client;
    m_startSignal.WatchClient(CHandle(started ? start.hProcess : nullptr));
    verified.Release();
    wait.Close();
    if (!started) {
        WriteLauncherLog(L"client did not start (%lu): %s", error, client.GetString());
        m_startSignal.Stop();
        CStringW text;
        text.Format(L"%s 실행하지 못했습니다.\n%s\n(오류 코드 %lu)", settings.title, client.GetString(), error);
        ShowError(text);
        return 0;
    }
    return listening;
}

void CRuvoRunDlg::OnClientEnded(DWORD status)
{
    WriteLauncherLog(L"client ended before its signal (0x%08lx): %s", status, m_client.GetString());
    CStringW text;
    text.Format(L"%s 실행하지 못했습니다.\n%s\n(종료 코드 0x%08lX)", Settings().title, m_client.GetString(), status);
    ShowError(text);
}

bool CRuvoRunDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    switch (message) {
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == IDM_ABOUTBOX) {
            CDialog about(IDD_ABOUTBOX, this);
            about.DoModal();
            result = 0;
            return true;
        }
        break;
    case WM_PAINT:
        if (IsIconic()) {
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(m_hWnd, &paint);
            RECT client;
            GetClientRect(&client);
            int x = (client.right - GetSystemMetrics(SM_CXICON) + 1) / 2;
            int y = (client.bottom - GetSystemMetrics(SM_CYICON) + 1) / 2;
            DrawIcon(dc, x, y, m_icon);
            EndPaint(m_hWnd, &paint);
            result = 0;
            return true;
        }
        break;
    case WM_QUERYDRAGICON:
        result = reinterpret_cast<LRESULT>(m_icon);
        return true;
    case WM_CLIENT_ENDED:
        OnClientEnded(DWORD(wParam));
        PostMessage(WM_QUIT);
        result = 0;
        return true;
    case WM_START_CLIENT:
        StartMainProgram();
        PostMessage(WM_QUIT);
        result = 0;
        return true;
    }
    return CDialog::OnMessage(message, wParam, lParam, result);
}
