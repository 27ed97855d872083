// The fax dialog: sends a picture file, normally the snapshot just saved, as
// a fax through the fax job service. It hosts the fax job control, fills in
// the task, calls the control's methods in order and follows its events in a
// status line.
#pragma once

#include <string>

#include "classlib/String.h"
#include "classlib/com/ControlHost.h"
#include "classlib/window/Dialog.h"

class CDlgFax : public CDialog
{
public:
    // filePath: the picture to send. The caller runs the dialog modally.
    CDlgFax(const wchar_t* filePath, CWnd* parent = nullptr);

    BOOL OnInitDialog() override;
    void OnOK() override;

    static const UINT_PTR kLoginTimer = 1;
    static const UINT_PTR kSendTimer = 2;
    static const UINT kTimerDelayMs = 100;
    static const long kServicePort = 6100;

    // The copy that is sent: "<folder>\Fax.<extension of filePath>" (a bare
    // dot when the file has no extension).
    static CStringW SentFileName(const wchar_t* folder, const wchar_t* filePath);
    // The text shown for a refused Connect or Login.
    static UINT ResultText(long result);

protected:
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    void OnTimer(UINT_PTR id);
    bool ReadNumbers(CStringW& faxNumber, CStringW& callback);
    void SendTask();
    void ShowError(const CStringW& text);
    void ShowResultError(long result);
    void SetStatus(const CStringW& text);
    // A method of the control: its answer, or 0 when the call failed (no control).
    template <class... A>
    long CallControl(DISPID id, const A&... args)
    {
        CVariant result;
        return SUCCEEDED(m_control.Dispatch().Call(id, &result, args...)) ? result.ToLong(0) : 0;
    }

    // Events of the control.
    void OnConnect(long result, std::wstring ip, short port, bool newVersion, std::wstring version);
    void OnLogin(long result, long useStat, long billType, std::wstring userName, std::wstring startTime,
                 long useRecvFax, std::wstring recvNum, std::wstring recvTime);
    void OnJobResult(long result, std::wstring jobId, short jobStat, long total, long success, long failure,
                     std::wstring startTime, std::wstring endTime, long charge, long pages);
    void OnJobReport(long result, std::wstring jobId, std::wstring reportFile);
    void OnJobSend(long result, long regId, std::wstring jobId);

    CStringW m_filePath;
    CStringW m_faxId;
    CStringW m_faxPassword;
    CControlHost m_control;
};

// Opens the fax dialog for a picture file; the snapshot viewer's fax button.
INT_PTR RunFaxDialog(const wchar_t* filePath, CWnd* parent);
