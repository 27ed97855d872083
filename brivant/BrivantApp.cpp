/*
 * Brings the program up in a fixed order and then hands over to the main dialog until it ends.
 * InitInstance drives the other methods: the UI settings come first, because the language and UI
 * type they set decide the title and the message texts loaded later. Logging is started before the
 * first log line, and the title is ready before the single-instance check, whose message shows it.
 * A second instance leaves there, before the registry write and the main dialog.
 */
#include "brivant/BrivantApp.h"

#include <commctrl.h>
#include <gdiplus.h>
#include <objbase.h>
#include <ole2.h>
#include <shlobj.h>

#include "classlib/Handle.h"
#include "classlib/com/ControlHost.h"
#include "classlib/window/MessageBox.h"
#include "conference/DlgConfceEx.h"
#include "conference/DlgFax.h"
#include "foundation/AppGlobals.h"
#include "foundation/AppUtils.h"
#include "foundation/LoadResString.h"
#include "foundation/LoggerBinding.h"
#include "brivant/BrivantDlg.h"
#include "resources/resource.h"
#include "view/DlgSnapshot.h"
#include "view/DlgVideo.h"

const wchar_t kInstanceMutexName[] = L"_Parvane_BRIVANT_No_1";

namespace {

// A snapshot of a video pane, in the viewer: code of the conference window
// that the viewer's loop (and the fax dialog's and its control's within it)
// may bring the program's close into.
void ViewSnapshot(CWnd* pane, const wchar_t* path)
{
    CDlgConfceEx::CCodeRuns running(g_pConfceDlg);
    OpenSnapshotViewer(pane, path);
}

// The snapshot viewer's Send Fax: the fax dialog on the snapshot, owned by
// the viewer, in front of it.
void FaxSnapshot(const wchar_t* path, CWnd* viewer)
{
    RunFaxDialog(path, viewer);
}

}  // namespace

CBrivantApp::CBrivantApp() : m_gdiplusToken(0), m_restartSupport(true)
{
    // m_config is already constructed here, so code that goes through the pointer can read the
    // settings before InitInstance runs.
    g_pAppConfig = &m_config;
}

CBrivantApp::~CBrivantApp()
{
}

void CBrivantApp::ApplyUiSettings()
{
    LANGID language = static_cast<LANGID>(GetUserLanguage() & 0xFFFF);
    CProductConfig* product = m_config.GetProductConfig();
    g_nUiType = static_cast<UiType>(product->option_ui_typeid);
    if (g_nUiType == UiType::SecondSkin) {
        g_strSkinFolder = L"\\skins1";
        language = 1033;
    } else if (g_nUiType == UiType::Custom) {
        g_nCustomType = product->option_custom_typeid;
    }
    // Tested on the global, outside the branches above. The flag is only ever raised here, so a
    // repeated call needs the globals reset first.
    if (g_nCustomType == 2)
        g_bCustomFlag = TRUE;
    // A language of 0 leaves the thread's language and locale as they are.
    if (language != 0) {
        // Windows picks resources by the UI language, Wine by the thread locale.
        SetThreadUILanguage(language);
        SetThreadLocale(MAKELCID(language, SORT_DEFAULT));
    }
}

void CBrivantApp::StartLogging()
{
    if (g_hLogger == 0)
        LoadLoggerLibrary(nullptr);
    if (g_hLogger == 0)
        return;
    wchar_t documents[MAX_PATH] = {};
    CStringW folder;
    if (SUCCEEDED(GetShellFolder(CSIDL_PERSONAL, documents, TRUE))) {
        folder.Format(L"%s\\Tamsell", documents);
        CreateDirectoryW(folder, nullptr);
    }
    LogUseConsole(1, 150, 400);
    LogUseFile(1, folder);
}

void CBrivantApp::ChooseTitle()
{
    CProductConfig* product = m_config.GetProductConfig();
    if (g_nUiType == UiType::Custom)
        g_strAppTitle = GetUserLanguage() == 1033 ? product->option_app_title_e : product->option_app_title;
    else
        g_strAppTitle = LoadResString(IDS_APP_TITLE);
}

BOOL CBrivantApp::IsAlreadyRunning()
{
    // The error must be read before another call can replace it: an existing name still gives a
    // valid handle, and only ERROR_ALREADY_EXISTS tells the two cases apart. The name counts, not
    // the ownership, so the mutex is released at once while the open handle keeps the name alive.
    HANDLE mutex = CreateMutexW(nullptr, TRUE, kInstanceMutexName);
    DWORD error = GetLastError();
    m_instanceMutex.Attach(mutex);
    if (m_instanceMutex.IsValid())
        ReleaseMutex(m_instanceMutex);
    return error == ERROR_ALREADY_EXISTS;
}

int CBrivantApp::SetLowLevelHooksTimeout()
{
    CRegKey key;
    if (key.Create(HKEY_CURRENT_USER, L"Control Panel\\Desktop", KEY_SET_VALUE, 0) != ERROR_SUCCESS)
        return -1;
    DWORD timeout = 10000;
    return key.SetValue(L"LowLevelHooksTimeout", REG_DWORD, &timeout, sizeof(timeout)) == ERROR_SUCCESS ? 0 : -1;
}

BOOL CBrivantApp::InitInstance()
{
    INITCOMMONCONTROLSEX controls = {sizeof(controls), 0xFF};
    InitCommonControlsEx(&controls);
    CWinApp::InitInstance();
    // The fax dialog hosts an ActiveX control.
    EnableControlContainer();
    ApplyUiSettings();
    StartLogging();
    LogWriteln(0, L"CTLVideoConfenceApp load");
    m_heapWatch.StartIfAsked();
    CoInitialize(nullptr);
    OleInitialize(nullptr);
    ChooseTitle();

    Gdiplus::GdiplusStartupInput gdiplus;
    Gdiplus::GdiplusStartup(&m_gdiplusToken, &gdiplus, nullptr);
    // Snapshots of the video panes open in the snapshot viewer.
    SetSnapshotViewer(ViewSnapshot);
    SetSnapshotFaxFunction(FaxSnapshot);

    if (IsAlreadyRunning()) {
        CStringW message;
        message.Format(LoadResString(IDS_ALREADY_RUNNING), g_strAppTitle);
        ShowMessageBox(nullptr, message, g_strAppTitle, MB_TOPMOST | MB_ICONINFORMATION);
        return FALSE;
    }

    // The size goes in as bytes, not characters: 100 characters of two bytes make 200. If the
    // value cannot be read, g_strGroup keeps what it had.
    wchar_t group[100] = {};
    DWORD bytes = sizeof(group);
    if (RegReadValue(L"SOFTWARE\\Tamsell", L"Group", group, &bytes) == 0)
        g_strGroup = group;

    SetLowLevelHooksTimeout();

    CBrivantDlg dialog;
    // The dialog is a local object, so the pointer is cleared before the function returns and
    // destroys it.
    m_pMainWnd = &dialog;
    dialog.DoModal();
    m_pMainWnd = nullptr;
    m_heapWatch.Stop();
    return FALSE;
}
