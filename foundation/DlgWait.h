// The modeless window that asks the user to wait while the program does
// long work on the UI thread. The owner keeps it on the stack around the
// work; PumpMessages keeps the screen alive in between.
#pragma once

#include "classlib/window/Dialog.h"
#include "classlib/window/WinApp.h"  // PumpMessages

class CDlgWait : public CDialog
{
public:
    // caption null: "Working"; text null: text 235. The owner window, when
    // given, receives cancelMessage when the user cancels with Escape; the
    // flag is then cleared. unused has no effect.
    CDlgWait(int* ownerFlag, const wchar_t* caption, const wchar_t* text, CWnd* owner, int unused,
             UINT cancelMessage);
    ~CDlgWait() override;

    void SetMessageText(const wchar_t* text);
    // Destroys the window and enables the main window; 0 when there was no window.
    int Close();

    void OnCancel() override;

private:
    int* m_ownerFlag;
    CWnd* m_owner;
    UINT m_cancelMessage;
};
