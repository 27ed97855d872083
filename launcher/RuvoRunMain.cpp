// RuvoRun.exe: what the user starts instead of the conferencing client.
#include <winsock2.h>
#include <windows.h>

#include <commctrl.h>

#include "classlib/window/WinApp.h"
#include "launcher/RuvoRunDlg.h"

namespace {

class CRuvoRunApp : public CWinApp
{
public:
    BOOL InitInstance() override
    {
        INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
        InitCommonControlsEx(&controls);
        CRuvoRunDlg dialog;
        m_pMainWnd = &dialog;
        // The whole start-up road runs inside this call, from the dialog's OnInitDialog.
        dialog.DoModal();
        // The dialog is a local about to be destroyed, so the application must not keep a pointer
        // to it.
        m_pMainWnd = nullptr;
        return FALSE;
    }
};

CRuvoRunApp g_app;

}  // namespace
