/*
 * Keeps the pointer to the application object and runs the thread's messages around it.
 * RunApplication stores the start values, then calls InitInstance, perhaps Run, and ExitInstance.
 * Run and PumpMessages both take messages through PumpThreadMessage, so dialog keys are treated
 * alike in either loop.
 */
#include "classlib/window/WinApp.h"

#include "classlib/window/Dialog.h"

namespace {

CWinApp* g_app = nullptr;

}  // namespace

CWinApp::CWinApp()
    : m_hInstance(GetModuleHandleW(nullptr)), m_lpCmdLine(L""), m_nCmdShow(SW_SHOWNORMAL),
      m_pMainWnd(nullptr), m_exitCode(0)
{
    g_app = this;
}

CWinApp::~CWinApp()
{
    // A later object may have taken the pointer over; only the one still registered clears it.
    if (g_app == this)
        g_app = nullptr;
}

CWinApp* CWinApp::GetApp()
{
    return g_app;
}

HINSTANCE CWinApp::GetInstanceHandle()
{
    return g_app != nullptr ? g_app->m_hInstance : GetModuleHandleW(nullptr);
}

HINSTANCE CWinApp::GetResourceHandle()
{
    return GetInstanceHandle();
}

CWnd* CWinApp::GetMainWnd()
{
    return g_app != nullptr ? g_app->m_pMainWnd : nullptr;
}

int CWinApp::Run()
{
    LONG idleCount = 0;
    for (;;) {
        MSG msg;
        // Peeking leaves the message queued. OnIdle gets 0, 1, 2 and so on until it returns FALSE
        // or a message arrives; the pump then blocks instead of spinning.
        while (!PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
            if (!OnIdle(idleCount++))
                break;
        }
        if (!PumpThreadMessage())
            return m_exitCode;
        idleCount = 0;
    }
}

BOOL PumpThreadMessage()
{
    MSG msg;
    BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    // GetMessageW returns -1 on an error; that ends the loop too, but leaves m_exitCode as it was.
    if (got == 0 || got == -1) {
        if (got == 0 && g_app != nullptr)
            g_app->m_exitCode = static_cast<int>(msg.wParam);
        return FALSE;
    }
    // A key message names the control with the focus, so the dialog is looked up at the root of
    // its window tree.
    HWND root = msg.hwnd != nullptr ? GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
    if (dynamic_cast<CDialog*>(CWnd::FromHandlePermanent(root)) != nullptr && IsDialogMessageW(root, &msg))
        return TRUE;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
    return TRUE;
}

BOOL RunThreadIdle(LONG count)
{
    return g_app != nullptr ? g_app->OnIdle(count) : FALSE;
}

int PumpMessages()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
        if (!PumpThreadMessage()) {
            PostQuitMessage(0);
            return 0;
        }
    }
    LONG idle = 0;
    while (RunThreadIdle(idle++)) {
    }
    return 1;
}

int RunApplication(HINSTANCE instance, const wchar_t* commandLine, int show)
{
    CWinApp* app = g_app;
    if (app == nullptr)
        return -1;
    app->m_hInstance = instance;
    app->m_lpCmdLine = commandLine != nullptr ? commandLine : L"";
    app->m_nCmdShow = show;
    // ExitInstance runs even when InitInstance returned FALSE and the loop was skipped.
    if (app->InitInstance())
        app->Run();
    return app->ExitInstance();
}
