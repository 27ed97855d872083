#include "conference/DlgConfceEx.h"

#include "classlib/window/MessageBox.h"
#include "foundation/AppGlobals.h"
#include "foundation/LoadResString.h"
#include "foundation/LoggerBinding.h"
#include "outside/include/ruvoserver.h"
#include "resources/resource.h"

CDlgConfceEx::CDlgConfceEx(CWnd* parent) : CDialog(IDD_DLGCONFCEEX, parent), m_activeDialog(nullptr)
{
}

BOOL CDlgConfceEx::CreateWindowFor(CWnd* mainDialog)
{
    return Create(IDD_DLGCONFCEEX, mainDialog);
}

bool CDlgConfceEx::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    switch (message) {
    case WM_SERVER_CONNECTION_LOST:
        result = OnServerConnectionLost();
        return true;
    case WM_DESTROY:
        OnDestroy();
        break;  // the default processing follows
    }
    return CDialog::OnMessage(message, wParam, lParam, result);
}

LRESULT CDlgConfceEx::OnServerConnectionLost()
{
    LogWriteln(0, L"CDlgConfceEx : server connection lost");
    ShowMessageBox(m_hWnd, LoadResString(IDS_SERVER_CONNECTION_LOST), g_strAppTitle, MB_OK | MB_ICONINFORMATION);
    return 1;
}

void CDlgConfceEx::OnDestroy()
{
    // No server event may follow the window: it logs out and disconnects.
    RuvoServer_DisconnectFromServer();
    LogWriteln(0, L"CDlgConfceEx : destroyed, disconnected from the server");
}

void CDlgConfceEx::LeaveProgram()
{
    CStringW question = LoadResString(IDS_LEAVE_PROGRAM);
    if (ShowMessageBox(m_hWnd, question, g_strAppTitle, MB_YESNO | MB_ICONQUESTION) == IDNO)
        return;
    if (HWND mainWindow = g_hMainDlgWnd)
        ::PostMessageW(mainWindow, WM_CLOSE, 0, 0);
}

void CDlgConfceEx::OnCancel()
{
    // Escape and the close box leave the program only after the question.
    LeaveProgram();
}
