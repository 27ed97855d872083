/*
 * Starts OLE and the common controls, parses the command line and runs the dialog modally, all
 * inside InitInstance. The parsed fields sit in m_args, which the dialog receives when it is
 * built, so parsing has to come first. Every path returns FALSE; the outcome leaves through
 * m_exitCode instead.
 */
#include "reelsmith/ReelsmithApp.h"

#include <windows.h>
#include <commctrl.h>
#include <ole2.h>

#include "classlib/com/ControlHost.h"
#include "classlib/window/MessageBox.h"
#include "reelsmith/ReelsmithDlg.h"

namespace {

const wchar_t kTitle[] = L"Reelsmith";

// The program's exit status: whether the output holds the joined recording.
const int kJoined = 0;
const int kNotJoined = 1;

}  // namespace

int CReelsmithApp::ParseAviToolArgs()
{
    const char* line = GetCommandLineA();
    return ::ParseAviToolArgs(line != nullptr ? line : "", m_args) ? 1 : 0;
}

BOOL CReelsmithApp::InitInstance()
{
    m_exitCode = kNotJoined;
    if (FAILED(OleInitialize(nullptr))) {
        ShowMessageBox(nullptr, L"Cannot initialize COM dll (1-1)", kTitle, MB_OK);
        return FALSE;
    }
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    EnableControlContainer();

    if (ParseAviToolArgs() == 0) {
        ShowMessageBox(nullptr, L"Invalide parameter!!! (1-2)", kTitle, MB_OK);
        OleUninitialize();
        return FALSE;
    }
    // Chosen before the dialog exists, because it loads its texts from resources and hands this
    // thread's locale and language to its worker.
    if (m_args.language == 1) {
        SetThreadUILanguage(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
        SetThreadLocale(MAKELCID(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), SORT_DEFAULT));
    }
    {
        // The inner block destroys the dialog, which holds a COM control, before OleUninitialize.
        CReelsmithDlg dialog(m_args);
        m_pMainWnd = &dialog;
        dialog.DoModal();
        m_pMainWnd = nullptr;
        m_exitCode = dialog.Joined() ? kJoined : kNotJoined;
    }
    OleUninitialize();
    return FALSE;
}
