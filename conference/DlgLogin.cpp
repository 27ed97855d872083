/*
 * Asks for the login name and shows the identifier it leads to while the user types. Each edit
 * goes through ReadName into m_name, from which ShowPreview builds the preview. OnOK checks the
 * name again and closes the dialog only when CheckLoginName accepts it. With automatic login on, a
 * timer started in OnInitDialog calls the same OnOK, so both ways pass the same check.
 */
#include "conference/DlgLogin.h"

#include "classlib/window/MessageBox.h"
#include "conference/LoginName.h"
#include "foundation/AppGlobals.h"
#include "foundation/ConfigStore.h"
#include "foundation/LoadResString.h"
#include "resources/resource.h"

CDlgLogin::CDlgLogin(CWnd* parent) : CDialog(IDD_DLGLOGIN, parent)
{
}

BOOL CDlgLogin::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_nameEdit.AttachDlgItem(m_hWnd, IDC_LOGIN_NAME);
    m_preview.AttachDlgItem(m_hWnd, IDC_LOGIN_PREVIEW);
    m_autoLogin.AttachDlgItem(m_hWnd, IDC_LOGIN_AUTO);

    // The name of the last login.
    g_strConfUserName = g_pAppConfig->GetUserConfig()->alias;
    m_nameEdit.SetWindowText(g_strConfUserName);
    // The limit holds for typing only; a longer stored name stays whole and is left to the check
    // in OnOK.
    m_nameEdit.SetLimitText(kNameLimitChars);
    ReadName();
    ShowPreview();

    if (g_pAppConfig->GetOptionConfig()->general_login_auto_login == 1) {
        // Setting the check from code sends no BN_CLICKED, so nothing is saved here.
        m_autoLogin.SetCheck(BST_CHECKED);
        SetTimer(kAutoLoginTimer, kAutoLoginDelayMs);
    }
    return TRUE;
}

bool CDlgLogin::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    switch (message) {
    case WM_COMMAND:
        if (LOWORD(wParam) == IDC_LOGIN_NAME && HIWORD(wParam) == EN_CHANGE) {
            ReadName();
            ShowPreview();
            result = 0;
            return true;
        }
        if (LOWORD(wParam) == IDC_LOGIN_AUTO && HIWORD(wParam) == BN_CLICKED) {
            OnAutoLoginClicked();
            result = 0;
            return true;
        }
        break;
    case WM_TIMER:
        OnTimer(static_cast<UINT_PTR>(wParam));
        result = 0;
        return true;
    case WM_DESTROY:
        KillTimer(kAutoLoginTimer);
        break;
    }
    return CDialog::OnMessage(message, wParam, lParam, result);
}

void CDlgLogin::ReadName()
{
    m_name = m_nameEdit.GetWindowText();
}

void CDlgLogin::ShowPreview()
{
    m_preview.SetWindowText(LoginIdentifier(g_strGroup, m_name));
}

void CDlgLogin::OnAutoLoginClicked()
{
    // Saved at the click, so the choice lasts even if the dialog is then cancelled.
    g_pAppConfig->GetOptionConfig()->general_login_auto_login = m_autoLogin.GetCheck() == BST_CHECKED ? 1 : 0;
    g_pAppConfig->SaveUserSettings();
}

void CDlgLogin::OnTimer(UINT_PTR id)
{
    if (id != kAutoLoginTimer)
        return;
    KillTimer(kAutoLoginTimer);
    // Clearing the box during the delay calls off the automatic login.
    if (m_autoLogin.GetCheck() == BST_CHECKED)
        OnOK();
}

void CDlgLogin::ShowRefusal(UINT textId)
{
    ShowMessageBox(nullptr, LoadResString(textId), g_strAppTitle, MB_OK | MB_TOPMOST | MB_ICONINFORMATION);
}

void CDlgLogin::OnOK()
{
    // A tick arriving while a refusal box is open would otherwise run OnOK a second time.
    KillTimer(kAutoLoginTimer);
    ReadName();
    switch (CheckLoginName(g_strGroup, m_name)) {
    case LoginNameTooShort:
        ShowRefusal(IDS_LOGIN_NAME_TOO_SHORT);
        return;
    case LoginNameTooLong:
        ShowRefusal(IDS_LOGIN_NAME_TOO_LONG);
        return;
    case LoginNameControlCharacter:
        ShowRefusal(IDS_LOGIN_NAME_CONTROL_CHAR);
        return;
    case LoginNameAccepted:
        break;
    }
    CDialog::OnOK();
}
