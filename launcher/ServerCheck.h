// The server step of the start-up road: choose the update server (server
// list file, stored addresses, or the user), ask it for the current version
// and upgrade when the installed one differs.
#pragma once

#include <winsock2.h>  // before windows.h, for the update client

#include <windows.h>

#include "classlib/String.h"
#include "classlib/window/Dialog.h"

// What the step leaves for the road.
struct ServerCheckResult
{
    int upgradeDone = 0;
    CStringW serverVersion;
};

// 1 when the road may go on, 0 when the program is to end (a message was shown).
// mayInstall false: the program folder takes no install now (the start's
// recovery said why); a version that differs is left for a later start.
int ConnectAndCheckVersion(HWND owner, ServerCheckResult& result, bool mayInstall = true);

// 1 when the installation is complete for its edition: edition 3 needs the
// voice engine's file in the system folder.
int HasEditionFiles();

// The small window in which the user types a server address.
class CServerIpDlg : public CDialog
{
public:
    explicit CServerIpDlg(const CStringW& address);
    CStringW address;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
};
