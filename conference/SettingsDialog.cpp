/*
 * Reports the dialog to its owner, if there is one, and withdraws it again.
 */
#include "conference/SettingsDialog.h"

CSettingsDialog::~CSettingsDialog()
{
    if (m_owner != nullptr)
        m_owner->SetActiveDialog(nullptr);
}

BOOL CSettingsDialog::OnInitDialog()
{
    CDialogEx::OnInitDialog();
    if (m_owner != nullptr)
        m_owner->SetActiveDialog(this);
    return TRUE;
}

bool CSettingsDialog::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    // Withdrawn before the base class closes the window; the destructor covers a window destroyed
    // without WM_CLOSE.
    if (message == WM_CLOSE && m_owner != nullptr)
        m_owner->SetActiveDialog(nullptr);
    return CDialogEx::OnMessage(message, wParam, lParam, result);
}
