// A settings dialog that the window that opened it knows as its open dialog
// from its initialisation until it closes or is destroyed.
#pragma once

#include "classlib/window/Dialog.h"

// The window that opens settings dialogs (the conference window, which
// closes the open one when an invitation comes).
class CSettingsDialogOwner
{
public:
    virtual void SetActiveDialog(CWnd* dialog) = 0;

protected:
    ~CSettingsDialogOwner() {}
};

class CSettingsDialog : public CDialogEx
{
public:
    // owner: none when nothing needs to know the dialog.
    CSettingsDialog(UINT templateId, CWnd* parent, CSettingsDialogOwner* owner)
        : CDialogEx(templateId, parent), m_owner(owner)
    {
    }
    ~CSettingsDialog() override;

    BOOL OnInitDialog() override;

protected:
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    CSettingsDialogOwner* m_owner;
};
