#include "brivant/BrivantDlg.h"

#include <shellapi.h>

#include <vector>

#include "classlib/com/Registration.h"
#include "classlib/window/Gdi.h"
#include "classlib/window/MessageBox.h"
#include "classlib/window/WinApp.h"
#include "conference/DlgConfceEx.h"
#include "conference/MngrCtrlPacket.h"
#include "foundation/AppGlobals.h"
#include "foundation/DlgWait.h"
#include "foundation/DrawingState.h"
#include "foundation/LoadResString.h"
#include "foundation/LoggerBinding.h"
#include "foundation/PathUtils.h"
#include "brivant/BrivantApp.h"
#include "brivant/LauncherSignal.h"
#include "interfaces/ruvoserver.h"
#include "media/bindings/MngrAudioLib.h"
#include "media/bindings/MngrVideoLib.h"
#include "media/bindings/ModuleStarter.h"
#include "media/tsfilter/VxMpeg2TS.h"
#include "resources/resource.h"

CBrivantDlg* g_pMainDlg = nullptr;

namespace {

// How often a close waits for the conference window's dialogs to end.
const int kClosePutOffLimit = 10;

}  // namespace

CBrivantDlg::CBrivantDlg(CWnd* parent)
    : CDialogEx(IDD_BRIVANT_DIALOG, parent)
{
    m_hIcon = LoadIconW(CWinApp::GetResourceHandle(), MAKEINTRESOURCEW(IDR_MAINFRAME));
}

CBrivantDlg::~CBrivantDlg()
{
    if (m_registrar.joinable())
        m_registrar.join();
    // The queue dies with the object: the callback must not find it any more.
    if (g_pMainDlg == this) {
        RuvoServer_SetCallbackFunc(nullptr);
        g_pMainDlg = nullptr;
        g_hMainDlgWnd = nullptr;
    }
}

bool CBrivantDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    switch (message) {
    case WM_CREATE:
        result = OnCreate(reinterpret_cast<CREATESTRUCTW*>(lParam));
        return true;
    case WM_PAINT:
        if (!IsIconic())
            break;
        OnPaint();
        result = 0;
        return true;
    case WM_QUERYDRAGICON:
        result = reinterpret_cast<LRESULT>(m_hIcon);
        return true;
    case WM_SERVER_COMMAND:
        result = OnServerCommandMsg();
        return true;
    case WM_SYSCOMMAND:
        // This window shows only as a task bar entry (and, under a window
        // manager, as a window of its own): closing it there ends the program
        // only after the quit button's question, whose yes closes it.
        if ((wParam & 0xFFF0) == SC_CLOSE && g_pConfceDlg != nullptr && g_pConfceDlg->m_hWnd != nullptr) {
            g_pConfceDlg->LeaveProgram();
            result = 0;
            return true;
        }
        break;
    case WM_CLOSE:
        OnClose();
        result = 0;
        return true;
    case WM_QUERYENDSESSION:
        // The program does not hold the session's end back.
        result = TRUE;
        return true;
    case WM_ENDSESSION:
        if (wParam != FALSE)
            OnEndSession();
        result = 0;
        return true;
    case WM_ENABLE:
        OnEnable(static_cast<BOOL>(wParam));
        result = 0;
        return true;
    }
    return CDialogEx::OnMessage(message, wParam, lParam, result);
}

int CBrivantDlg::OnCreate(CREATESTRUCTW* create)
{
    if (Default(WM_CREATE, 0, reinterpret_cast<LPARAM>(create)) == -1)
        return -1;
    int waiting = 1;
    CDlgWait wait(&waiting, g_strAppTitle, nullptr, nullptr, 0, 0);
    wait.SetMessageText(LoadResString(IDS_PROGRAM_STARTING));
    PumpMessages();
    // Set before the callback is registered, so the first event finds the queue.
    g_pMainDlg = this;
    g_hMainDlgWnd = m_hWnd;
    RegisterTsFilter();
    InitModules();
    return 0;
}

BOOL CBrivantDlg::OnInitDialog()
{
    CDialogEx::OnInitDialog();
    SetWindowText(LoadResString(IDS_MAIN_CAPTION));
    {
        int waiting = 1;
        CDlgWait wait(&waiting, g_strAppTitle, nullptr, nullptr, 0, 0);
        wait.SetMessageText(LoadResString(IDS_CHECKING_DEVICE));
        PumpMessages();
        SetIcon(m_hIcon, TRUE);
        SetIcon(m_hIcon, FALSE);
        MoveWindow(0, 0, 0, 0, TRUE);
        ResetDrawingDefaults();
        if (!CreateConferenceWindow()) {
            // Without its main window the program would run invisibly and
            // block every later start through its single-instance rule.
            LogWriteln(0, L"CBrivantDlg : conference window could not be created");
            ShowMessageBox(nullptr, LoadResString(IDS_MAIN_WINDOW_FAILED), g_strAppTitle, MB_OK | MB_ICONERROR);
            PostMessage(WM_CLOSE);
        } else {
            // The launcher that started the program waits for its window.
            SignalLauncherIfStartedByIt();
        }
    }
    return TRUE;
}

void CBrivantDlg::OnPaint()
{
    CPaintDC dc(m_hWnd);
    SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.m_hDC), 0);
    int iconWidth = GetSystemMetrics(SM_CXICON);
    int iconHeight = GetSystemMetrics(SM_CYICON);
    CRect client;
    GetClientRect(&client);
    int x = (client.Width() - iconWidth + 1) / 2;
    int y = (client.Height() - iconHeight + 1) / 2;
    dc.DrawIcon(x, y, m_hIcon);
}

void CBrivantDlg::OnEnable(BOOL enable)
{
    Default(WM_ENABLE, enable, 0);
    for (CWnd* pane : g_pVideoPane)
        if (pane != nullptr && pane->m_hWnd != nullptr)
            pane->EnableWindow(enable);
}

void CBrivantDlg::RegisterTsFilter()
{
    wchar_t systemFolder[MAX_PATH] = {};
    GetSystemDirectoryW(systemFolder, MAX_PATH);
    CStringW program;
    program.Format(L"%s\\regsvr32.exe", systemFolder);
    CStringW filter;
    filter.Format(L"%s\\VxMpeg2TS.ax", GetModuleFolderText());
    m_filterRegisteredHere = IsServedBy(CLSID_VxMpeg2TS, filter.GetString());
    CStringW parameters;
    parameters.Format(L"/s \"%s\"", filter.GetString());

    m_registrar = std::thread([this, file = std::wstring(program.GetString()),
                               arguments = std::wstring(parameters.GetString())] {
        // The shell may hand the start to extensions, which want COM.
        const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
        SHELLEXECUTEINFOW info = {};
        info.cbSize = sizeof(info);
        info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC;
        info.lpFile = file.c_str();
        info.lpParameters = arguments.c_str();
        info.nShow = SW_SHOW;
        if (ShellExecuteExW(&info))
            m_registration.Attach(info.hProcess);
        else
            LogWriteln(0, L"RegisterTsFilter : %s could not be started (error %lu)", file.c_str(), GetLastError());
        if (SUCCEEDED(com))
            CoUninitialize();
    });
}

void CBrivantDlg::WaitForTsFilterRegistration()
{
    if (m_filterRegisteredHere) {
        LogWriteln(0, L"RegisterTsFilter : registered from this folder already, not waited for");
        return;
    }
    if (m_registrar.joinable())
        m_registrar.join();
    CHandle process(m_registration.Detach());
    if (!process.IsValid())
        return;
    DWORD waited = process.Wait(kFilterRegistrationWaitMs);
    DWORD exitCode = 0;
    if (waited != WAIT_OBJECT_0)
        LogWriteln(0, L"RegisterTsFilter : regsvr32 still running after %lu ms", kFilterRegistrationWaitMs);
    else if (GetExitCodeProcess(process, &exitCode) && exitCode != 0)
        LogWriteln(0, L"RegisterTsFilter : regsvr32 exit code %lu", exitCode);
}

int CBrivantDlg::InitModules()
{
    RuvoServer_Init();
    RuvoServer_SetCallbackFunc(reinterpret_cast<void*>(&CBrivantDlg::OnServerCommand));
    GetModuleStarter().ProxyInit(static_cast<unsigned short>(GetRelayPort()), 0);
    // The video module builds its capture graph on the filter being registered.
    WaitForTsFilterRegistration();
    g_mngrVideoLib.Init(m_hWnd, 0);
    g_mngrAudioLib.Init();
    return 1;
}

void CBrivantDlg::ReleaseModules()
{
    g_mngrVideoLib.Release();
    g_mngrAudioLib.Release();
    GetModuleStarter().ProxyRelease();
}

CDlgConfceEx* CBrivantDlg::NewConferenceWindow()
{
    return new CDlgConfceEx(nullptr);
}

int CBrivantDlg::CreateConferenceWindow()
{
    if (g_pConfceDlg != nullptr)
        return 0;
    // Stored before the window exists: its own initialisation may use it.
    g_pConfceDlg = NewConferenceWindow();
    if (!g_pConfceDlg->CreateWindowFor(this)) {
        g_pConfceDlg->DestroyWindow();
        delete g_pConfceDlg;
        g_pConfceDlg = nullptr;
        return 0;
    }
    g_hConfceWnd = g_pConfceDlg->m_hWnd;
    g_pConfceDlg->ShowWindow(SW_SHOW);
    return 1;
}

void CBrivantDlg::DestroyConferenceWindow()
{
    CDlgConfceEx* window = g_pConfceDlg;
    if (window == nullptr)
        return;
    g_hConfceWnd = nullptr;
    // Its destruction logs out and disconnects from the server.
    window->DestroyWindow();
    delete window;
    g_pConfceDlg = nullptr;
}

void CBrivantDlg::OnClose()
{
    // A close that comes while a dialog or box of the conference window is
    // open, or another component's dialog that the window runs (the device
    // check wizard), runs inside that dialog's loop, and the code that
    // opened it goes on in the window once it returns: the dialogs end first
    // (cancelled), and the window goes at the close that comes after them.
    // A dialog that does not end holds the close back a few times only.
    // While code of the window still runs (a meeting's or a recording's
    // start that let messages run), the window goes once it has returned.
    HWND conference = g_hConfceWnd;
    CDlgConfceEx* window = g_pConfceDlg;
    if (conference != nullptr && window != nullptr) {
        if (m_closesPutOff < kClosePutOffLimit &&
            EndModalDialogsOf(conference) + window->EndOtherComponentsDialogs() > 0) {
            ++m_closesPutOff;
            LogWriteln(0, L"CBrivantDlg : the conference window's dialogs end before it closes");
            PostMessage(WM_CLOSE);
            return;
        }
        if (window->PutOffClose(m_hWnd)) {
            LogWriteln(0, L"CBrivantDlg : the conference window closes once its running code has returned");
            return;
        }
    }
    CloseNow();
}

void CBrivantDlg::OnEndSession()
{
    // After this returns the process may be ended at any time, and nothing
    // waits for the user: the quit's question is not asked, and what the
    // quit leaves done (the server told, the recordings complete) is done
    // here. The open dialogs are cancelled as at a close; their loops end
    // once this has returned.
    LogWriteln(0, L"CBrivantDlg : the session ends, the program closes");
    HWND conference = g_hConfceWnd;
    CDlgConfceEx* window = g_pConfceDlg;
    if (conference != nullptr && window != nullptr) {
        EndModalDialogsOf(conference);
        window->EndOtherComponentsDialogs();
        // The code that opened them returns into the window: it stands until
        // then (and goes at the close that follows), but leaves the server now.
        if (window->PutOffClose(m_hWnd)) {
            window->LeaveServer();
            LogWriteln(0, L"CBrivantDlg : the conference window closes once its running code has returned");
            return;
        }
    }
    CloseNow();
}

void CBrivantDlg::CloseNow()
{
    DestroyConferenceWindow();
    // After the disconnect no event is expected; unregistering makes sure,
    // and no callback runs once it returns, so the queue may go.
    RuvoServer_SetCallbackFunc(nullptr);
    g_pMainDlg = nullptr;
    g_hMainDlgWnd = nullptr;
    ReleaseModules();
    PostMessage(WM_QUIT);
    Default(WM_CLOSE, 0, 0);
}

int __stdcall CBrivantDlg::OnServerCommand(unsigned short command, unsigned long sub, const wchar_t* text,
                                           int length)
{
    LogWriteln(0, L"(1)서버 커멘드 => Main : %d", command);
    if (command == 0xFFFF) {
        if (HWND conference = g_hConfceWnd)
            ::PostMessageW(conference, WM_USER + 163, 0, 0);
        return 1;
    }
    CBrivantDlg* mainDialog = g_pMainDlg;
    if (mainDialog == nullptr)
        return 1;
    if (text != nullptr)
        mainDialog->m_queue.PushCommand(command, static_cast<unsigned short>(sub & 0xFFFF), text, length);
    if (HWND window = g_hMainDlgWnd)
        ::PostMessageW(window, WM_SERVER_COMMAND, 0, 0);
    return 1;
}

LRESULT CBrivantDlg::OnServerCommandMsg()
{
    std::vector<wchar_t> text(CPacketNode::TextSize, L'\0');
    unsigned short command = 0, subValue = 0;
    int length = 0;
    {
        // Held around the pop only: the dispatch shows boxes and calls the
        // server and media libraries.
        CSyncGuard guard;
        if (!m_queue.PopCommand(command, subValue, text.data(), length))
            return 0;
    }
    LogWriteln(0, L"(2)서버 커멘드 => Main : %d", command);
    {
        // The events work the conference window, and may show its boxes.
        CDlgConfceEx::CCodeRuns running(g_pConfceDlg);
        g_mngrCtrlPacket.DispatchServerEvent(command, subValue, text.data(), length);
    }
    LogWriteln(0, L"(3)서버 커멘드 => Main : %d", command);
    return 1;
}
