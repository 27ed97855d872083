// The one window of the assembling program: a status text and a progress bar
// while a worker thread runs the pre-command and the merge; afterwards the
// dialog ends, or uploads the joined file through the file-client control.
#pragma once

#include <windows.h>

#include <atomic>
#include <string>

#include "classlib/Handle.h"
#include "classlib/Sync.h"
#include "classlib/com/DispatchDriver.h"
#include "classlib/com/EventSink.h"
#include "classlib/window/Dialog.h"
#include "reelsmith/AviMerge.h"
#include "reelsmith/ReelsmithArgs.h"

class CReelsmithDlg : public CDialog
{
public:
    explicit CReelsmithDlg(const ReelsmithArgs& args, CWnd* parent = nullptr);
    ~CReelsmithDlg() override;

    // The dialog's result once it has ended: IDOK after a merge (and upload)
    // that succeeded, IDCANCEL after a failure.
    BOOL OnInitDialog() override;
    // Whether the inputs were joined into the output (an upload may still
    // have failed).
    bool Joined() const { return m_joined; }
    void OnOK() override {}      // Enter does not end the dialog
    void OnCancel() override {}  // nor does Escape or the close button

    // The file-client control (created whether or not an upload is asked
    // for); 1 when it was created and its events connected.
    int CreateFileClient();
    void CloseFileClient();

    // How long the upload waits for the next event of the control before it
    // takes the server as gone (30 s unless set).
    void SetUploadTimeout(UINT milliseconds) { m_uploadTimeout = milliseconds; }

    // Event handlers of the control, on this window's thread.
    void OnSessionRejected(long code);
    void OnSessionOpened();
    void OnSessionClosed(long code);
    void OnUploadResult(long code);
    void OnUploadProgress(long sent, long, long total, long);

protected:
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    static DWORD WINAPI WorkerEntry(void* self);
    void ReelsmithWorker();
    bool RunMerge();
    void OnMerged(bool succeeded);
    int AfterMergeStep();
    void StartUpload();
    // The upload is over: its time-out stops.
    void EndUpload();
    void OnUploadSilent();
    void OnClose();
    void OnPaint();
    void OnSysCommand(WPARAM command, LPARAM lParam);
    void SetProgress(int percent);
    // Ends the dialog through the layer's own OK and Cancel handling.
    void Finish(int result);
    // The text textId, then suffix (ANSI), then more.
    int ShowBox(UINT textId, const std::string& suffix, const std::wstring& more = std::wstring());

    ReelsmithArgs m_args;
    CDispatchDriver m_fileClient;
    CEventConnection m_events;
    std::wstring m_strStatus;
    CHandle m_worker;
    CManualResetEvent m_stopEvent;
    std::atomic<int> m_closing{0};
    HICON m_hIcon = nullptr;
    // The upload runs from StartUpload until an event or the user ends it.
    bool m_uploading = false;
    bool m_sessionOpened = false;
    UINT m_uploadTimeout = 30000;
    // The language the program chose on the window's thread, which the
    // worker's failure boxes take too.
    LCID m_locale = 0;
    LANGID m_uiLanguage = 0;
    bool m_joined = false;
};

// The text of a string of the program in the thread's language.
std::wstring LoadProgramString(UINT id);
