// The hidden main dialog: it starts the conference modules, carries every
// server event from the server library's thread to the UI thread, and
// creates the conference window, which is what the user sees.
#pragma once

#include "classlib/Handle.h"
#include "classlib/window/Dialog.h"
#include "foundation/MultiThreadSync.h"
#include "foundation/PacketQueue.h"

#include <thread>

class CDlgConfceEx;

// Tells the main dialog that a server event may be waiting in its queue.
const UINT WM_SERVER_COMMAND = WM_USER + 70;

class CBrivantDlg : public CDialogEx, public CMultiThreadSync<CBrivantDlg>
{
public:
    explicit CBrivantDlg(CWnd* parent = nullptr);
    ~CBrivantDlg() override;

    // The server library's callback; runs on that library's thread.
    static int __stdcall OnServerCommand(unsigned short command, unsigned long sub, const wchar_t* text,
                                         int length);

    BOOL OnInitDialog() override;
    // Enter and Escape do not end the dialog; only WM_CLOSE does.
    void OnOK() override {}
    void OnCancel() override {}

    int InitModules();
    void ReleaseModules();
    int CreateConferenceWindow();
    void RegisterTsFilter();

    CPacketQueue& GetQueue() { return m_queue; }

    // How long the start-up waits for the filter registration before it
    // starts the video module, which uses the filter. A start that finds the
    // filter registered from this folder already does not wait: the
    // registration then only writes what is there.
    static const DWORD kFilterRegistrationWaitMs = 5000;

protected:
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    // The conference window object; tests give another.
    virtual CDlgConfceEx* NewConferenceWindow();

private:
    int OnCreate(CREATESTRUCTW* create);
    void OnPaint();
    LRESULT OnServerCommandMsg();
    void OnClose();
    // The session ends (log-off, shut-down): the close, at once, unasked.
    void OnEndSession();
    // The close once nothing holds it back: the window goes, the modules
    // are released and the dialog ends.
    void CloseNow();
    void OnEnable(BOOL enable);
    void WaitForTsFilterRegistration();
    void DestroyConferenceWindow();

    CPacketQueue m_queue;
    HICON m_hIcon;
    // Starts the registration program: the shell takes a tenth of a second
    // for it under Wine, which the start does not wait for.
    std::thread m_registrar;
    CHandle m_registration;  // the registration program, until it is waited for; the registrar's until joined
    bool m_filterRegisteredHere = false;  // found registered from this folder at the start
    int m_closesPutOff = 0;  // closes put off while the conference window's dialogs ended
};

// The hidden main dialog while it can take events.
extern CBrivantDlg* g_pMainDlg;
