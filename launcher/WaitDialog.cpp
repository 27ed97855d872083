/*
 * A modeless window gets its clicks through Pump, so a long step calls it between pieces of work
 * and then tests the flag that OnCancel clears.
 */
#include "launcher/WaitDialog.h"

#include "classlib/window/WinApp.h"
#include "resources/RuvoRunResource.h"

WaitDialog::WaitDialog(int* cancelFlag, const wchar_t* caption, const wchar_t* text)
    : CDialog(IDD_WAIT), m_cancelFlag(cancelFlag)
{
    if (!Create(IDD_WAIT, nullptr))
        return;
    SetWindowText(caption != nullptr ? caption : L"Working");
    SetDlgItemText(IDC_MESSAGE_TEXT, text != nullptr ? text : L"Click Cancel to cancel the operation");
    CenterWindow(GetDesktopWindow());
    ShowWindow(SW_SHOW);
}

void WaitDialog::SetText(const wchar_t* text)
{
    if (m_hWnd != nullptr)
        SetDlgItemText(IDC_MESSAGE_TEXT, text);
}

int WaitDialog::Pump()
{
    return PumpMessages();
}

void WaitDialog::Close()
{
    if (m_hWnd == nullptr)
        return;
    // Enabled before the window is destroyed, so that Windows can hand activation back to it
    // instead of to another program's window.
    if (CWnd* mainWindow = CWinApp::GetMainWnd())
        if (mainWindow->m_hWnd != nullptr)
            mainWindow->EnableWindow(TRUE);
    DestroyWindow();
}

void WaitDialog::OnCancel()
{
    if (m_cancelFlag != nullptr)
        *m_cancelFlag = 0;
    Close();
}
