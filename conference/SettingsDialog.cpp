#include "conference/SettingsDialog.h"

#include "conference/DlgConfceEx.h"
#include "foundation/AppGlobals.h"

CSettingsDialog::~CSettingsDialog()
{
    if (g_pConfceDlg != nullptr)
        g_pConfceDlg->SetActiveDialog(nullptr);
}

BOOL CSettingsDialog::OnInitDialog()
{
    CDialogEx::OnInitDialog();
    if (g_pConfceDlg != nullptr)
        g_pConfceDlg->SetActiveDialog(this);
    return TRUE;
}

bool CSettingsDialog::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    if (message == WM_CLOSE && g_pConfceDlg != nullptr)
        g_pConfceDlg->SetActiveDialog(nullptr);
    return CDialogEx::OnMessage(message, wParam, lParam, result);
}
