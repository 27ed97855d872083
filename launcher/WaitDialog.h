// A small modeless window that tells the user to wait while a step runs.
#pragma once

#include "classlib/window/Dialog.h"

class WaitDialog : public CDialog
{
public:
    // Shown at once, centred on the desktop; caption "Working" and a cancel
    // hint when none are given. Escape sets *cancelFlag to 0 and closes it.
    WaitDialog(int* cancelFlag, const wchar_t* caption, const wchar_t* text);
    ~WaitDialog() override { Close(); }

    void SetText(const wchar_t* text);
    // Processes every pending message of the thread, then the application's
    // idle work. 0 (a quit request posted again) when the application ends.
    int Pump();
    // Re-enables the main window and destroys the window, when it exists.
    void Close();

protected:
    void OnOK() override {}
    void OnCancel() override;

private:
    int* m_cancelFlag;
};
