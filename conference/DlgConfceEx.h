// The conference window, the user's main window, as far as the start-up and
// the server event intake use it. The conference client grows this class.
#pragma once

#include "classlib/window/Dialog.h"
#include "foundation/MultiThreadSync.h"
#include "foundation/PacketQueue.h"

// Posted by the server event callback when the server connection is lost.
const UINT WM_SERVER_CONNECTION_LOST = WM_USER + 163;

class CDlgConfceEx : public CDialog, public CMultiThreadSync<CDlgConfceEx>
{
public:
    explicit CDlgConfceEx(CWnd* parent = nullptr);

    // Creates the window from its template with the main dialog as parent.
    virtual BOOL CreateWindowFor(CWnd* mainDialog);

    void SetActiveDialog(CWnd* dialog) { m_activeDialog = dialog; }
    CWnd* GetActiveDialog() const { return m_activeDialog; }

    // Asks whether to leave the program; unless the answer is No the main
    // dialog is told to close.
    void LeaveProgram();

protected:
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    void OnCancel() override;

private:
    LRESULT OnServerConnectionLost();
    void OnDestroy();

    CWnd* m_activeDialog;
    CPacketQueue m_queue;  // the conference client's own queue; nothing uses it yet
};
