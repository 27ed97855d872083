// The launcher's hidden main dialog: it runs the whole start-up road in its
// initialisation and ends when the client's start signal came, the wait for
// it timed out, the client ended before it with a failure status, or the
// road stopped.
#pragma once

#include <winsock2.h>  // before windows.h, for the start-signal socket

#include "classlib/window/Dialog.h"
#include "launcher/ServerCheck.h"
#include "launcher/StartSignalSocket.h"

enum { WM_START_CLIENT = WM_USER + 4 };

// Whether the system has an Internet connection configured: the system's
// answer unless a test installs its own (null restores the system's).
typedef BOOL (*ConnectedStateQuery)();
void SetConnectedStateQuery(ConnectedStateQuery query);

class CRuvoRunDlg : public CDialog
{
public:
    CRuvoRunDlg();

    // Reads the process's command line; 1 for launched mode.
    int ParseLaunchArgs();
    // Non-zero when the client was started and the listener waits for its
    // signal; 0 when the program is to end at once.
    int RunStartupRoad();
    // Checks the client's signature, starts the listener, then the client;
    // the listener's result. A client that fails the check is not started:
    // the "program damaged" box is shown (naming a missing client) and 0
    // returned; one the system cannot start is shown by name, and 0
    // returned. The listener watches the started client: one that ends
    // before its signal with a failure status is shown by name and status.
    int StartMainProgram();

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    void ShowError(const wchar_t* text);
    void OnClientEnded(DWORD status);

    HICON m_icon;
    ServerCheckResult m_server;
    CStartSignalSocket m_startSignal;
    CStringW m_client;  // the client started last, for the box of its early end
};
