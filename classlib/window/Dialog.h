// Dialogs from resource templates, modal (DoModal) or modeless (Create).
//
// The template is looked up in the application's resource module in the
// thread's language (CWinApp::GetResourceHandle), or in m_templateModule
// when a library shows a dialog of its own resources. WM_INITDIALOG goes to
// OnInitDialog, the IDOK and IDCANCEL commands to OnOK and OnCancel: a
// modal dialog then ends with that code, a modeless one is destroyed.
#pragma once

#include "classlib/window/Wnd.h"

class CDialog : public CWnd
{
public:
    explicit CDialog(UINT templateId, CWnd* parent = nullptr)
        : m_templateId(templateId), m_pParentWnd(parent), m_modal(false) {}

    // Runs the dialog in its own modal loop; the code given to EndDialog, or
    // -1 when the dialog could not be created. WM_QUIT also ends the loop
    // (the system posts it again for the outer loop).
    virtual INT_PTR DoModal();
    // Creates the dialog without a modal loop; FALSE when it cannot.
    BOOL Create(UINT templateId, CWnd* parent = nullptr);
    void EndDialog(int result);

    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    // Moves values between controls and members; nothing by default.
    virtual void DoDataExchange() {}

    UINT GetTemplateId() const { return m_templateId; }
    // TRUE while the dialog runs in DoModal's loop.
    BOOL IsModal() const { return m_modal; }

    // The module whose resources hold the template; null: the application's.
    HINSTANCE m_templateModule = nullptr;

protected:
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

    UINT m_templateId;
    CWnd* m_pParentWnd;
    bool m_modal;

private:
    HINSTANCE TemplateModule() const;
    // Every message reaches OnMessage first; the dialog procedure only tells
    // the system's dialog processing that it handled nothing.
    static INT_PTR CALLBACK DialogProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }
};

// The same dialog class; the name the program's main dialog derives from.
class CDialogEx : public CDialog
{
public:
    using CDialog::CDialog;
};

// Cancels the modal dialogs and message boxes of the calling thread that
// the window owns, directly or through one another (a file dialog's own
// question too), as their Cancel button does (a box returns IDCANCEL, a
// file dialog FALSE); modeless dialogs stay. Each returns to the code that
// opened it once the message being handled has returned: a caller that
// means to destroy the window waits until then. The number of dialogs
// cancelled.
int EndModalDialogsOf(HWND owner);
// The same for the modal dialogs and boxes of the calling thread that no
// window owns (another component's wizard, run modally without an owner),
// with those they own, but for keep (the program's own main dialog).
int EndUnownedModalDialogs(HWND keep);
