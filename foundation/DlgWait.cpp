/*
 * Shows a modeless wait window whose object can outlive it: m_hWnd tells whether the window still
 * exists, and SetMessageText and Close do nothing once it is gone. Escape and the destructor both
 * go through Close, so a cancelled wait can be destroyed again without harm.
 */
#include "foundation/DlgWait.h"

#include "classlib/window/WinApp.h"
#include "foundation/LoadResString.h"
#include "resources/resource.h"

CDlgWait::CDlgWait(int* ownerFlag, const wchar_t* caption, const wchar_t* text, CWnd* owner, int,
                   UINT cancelMessage)
    : CDialog(IDD_DLGWAIT), m_ownerFlag(ownerFlag), m_owner(owner), m_cancelMessage(cancelMessage)
{
    if (!Create(IDD_DLGWAIT, nullptr))
        return;
    SetWindowText(caption != nullptr ? caption : L"Working");
    SetDlgItemText(IDC_WAIT_TEXT, text != nullptr ? CStringW(text) : LoadResString(IDS_INITIALIZING));
    CenterWindow(GetDesktopWindow());
    ShowWindow(SW_SHOW);
}

CDlgWait::~CDlgWait()
{
    Close();
}

void CDlgWait::SetMessageText(const wchar_t* text)
{
    if (m_hWnd != nullptr)
        SetDlgItemText(IDC_WAIT_TEXT, text);
}

int CDlgWait::Close()
{
    if (m_hWnd == nullptr)
        return 0;
    // Enabled before the destruction: were it still disabled then, Windows could activate another
    // program's window.
    if (CWnd* mainWindow = CWinApp::GetMainWnd())
        if (mainWindow->m_hWnd != nullptr)
            mainWindow->EnableWindow(TRUE);
    return DestroyWindow();
}

void CDlgWait::OnCancel()
{
    if (m_ownerFlag != nullptr)
        *m_ownerFlag = 0;
    // Posted, so the owner handles it from the message queue after this window has closed.
    if (m_owner != nullptr && m_owner->m_hWnd != nullptr)
        m_owner->PostMessage(m_cancelMessage, 0, 0);
    Close();
}
