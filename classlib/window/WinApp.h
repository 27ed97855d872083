// The application object and the thread's message pump.
//
// A program defines one object of a class derived from CWinApp, statically.
// The entry point (WinMain.cpp) runs InitInstance; when it returns TRUE the
// message loop (Run) follows; ExitInstance gives the exit code. A dialog
// program runs its main dialog modally inside InitInstance and returns FALSE.
#pragma once

#include <windows.h>

class CWnd;

class CWinApp
{
public:
    CWinApp();
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    virtual BOOL InitInstance() { return FALSE; }
    virtual int ExitInstance() { return m_exitCode; }
    // Pumps messages until WM_QUIT, whose code becomes the exit code.
    virtual int Run();
    // Idle work after the queue ran empty; count rises from 0 while it asks for more.
    virtual BOOL OnIdle(LONG count) { return FALSE; }

    HINSTANCE m_hInstance;
    const wchar_t* m_lpCmdLine;
    int m_nCmdShow;
    CWnd* m_pMainWnd;  // the window the program regards as its main window
    int m_exitCode;    // the code of the WM_QUIT that ended Run

    // The one application object, or null (tests run without one).
    static CWinApp* GetApp();
    static HINSTANCE GetInstanceHandle();
    // Where dialog templates, icons and texts are looked up.
    static HINSTANCE GetResourceHandle();
    static CWnd* GetMainWnd();
};

// Takes one message off the thread's queue (waiting for one) and dispatches
// it, through IsDialogMessage when it belongs to a dialog of this layer.
// FALSE when the message was WM_QUIT (it is not posted again).
BOOL PumpThreadMessage();
// The application's idle processing, or nothing without an application.
BOOL RunThreadIdle(LONG count);
// Processes every message waiting in the thread's queue, then the idle work.
// 0 when it met WM_QUIT (posted again for the loop that owns it), else 1.
int PumpMessages();

// The program's entry: sets the instance, runs the application object.
int RunApplication(HINSTANCE instance, const wchar_t* commandLine, int show);
