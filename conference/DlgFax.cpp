/*
 * Pressing OK starts a chain that the control's events carry forward. OnOK sets the account and
 * connects; OnConnect and OnLogin each start a short timer, and OnTimer makes the next call, first
 * the login and then the task in SendTask. OnJobSend ends the dialog once the task is accepted. A
 * refused call shows a message box and a failed event changes only the status line; both leave the
 * dialog open, so OK can start the chain again. The account is read once when the dialog opens,
 * the host and port at each OK.
 */
#include "conference/DlgFax.h"

#include <windows.h>
#include <shlwapi.h>

#include "classlib/window/MessageBox.h"
#include "foundation/AppGlobals.h"
#include "foundation/AppUtils.h"
#include "foundation/LoadResString.h"
#include "foundation/ProtectedPassword.h"
#include "resources/resource.h"

namespace {

const wchar_t kFaxControl[] = L"{AD5D4D34-B516-495E-B9F9-8395652D7E41}";
const wchar_t kSection[] = L"FAX";
// The fax job service's login server when the settings name none.
const wchar_t kDefaultServiceHost[] = L"127.0.0.1";
// Counts the terminating null, so a setting longer than 255 characters is cut.
const int kAccountChars = 256;

// Methods and events of the fax job control.
enum : DISPID {
    // Methods and events are numbered separately: 1 is Connect when called but OnConnect when
    // received, and 3 is SetUserInfo or OnLogin.
    kConnect = 1, kClose = 2, kSetUserInfo = 3, kLogin = 4, kTaskSend = 12, kJobReport = 14,
    kOnConnect = 1, kOnLogin = 3, kOnJobResult = 7, kOnJobReport = 8, kOnJobSend = 9,
};

// Empty when there is no configuration folder; ReadSetting then goes straight to its fallback.
CStringW ConfigIni()
{
    CStringW folder = GetCommonConfigFolder();
    return folder.IsEmpty() ? CStringW() : folder + L"\\config.ini";
}

// The fallback stands in for a missing key only. A key that is present with nothing after the
// equals sign gives an empty string.
CStringW ReadSetting(const wchar_t* key, const wchar_t* fallback = L"")
{
    wchar_t value[kAccountChars] = {};
    CStringW ini = ConfigIni();
    if (!ini.IsEmpty())
        GetPrivateProfileStringW(kSection, key, fallback, value, kAccountChars, ini);
    else
        lstrcpynW(value, fallback, kAccountChars);
    return value;
}

// The resource text is itself the format string, so it must hold exactly one conversion, and that
// one for a long.
CStringW Formatted(UINT id, long number)
{
    CStringW text;
    text.Format(LoadResString(id), number);
    return text;
}

}  // namespace

CDlgFax::CDlgFax(const wchar_t* filePath, CWnd* parent) : CDialog(IDD_DLGFAX, parent), m_filePath(filePath)
{
}

CStringW CDlgFax::SentFileName(const wchar_t* folder, const wchar_t* filePath)
{
    // The dot is looked for in the last path component only. For D:\v1.0\photo the name is
    // "photo", so the dot in the folder is not taken for an extension and the result ends in
    // "Fax.".
    const wchar_t* name = PathFindFileNameW(filePath);
    const wchar_t* dot = wcsrchr(name, L'.');
    CStringW sent;
    sent.Format(L"%s\\Fax.%s", folder, dot != nullptr ? dot + 1 : L"");
    return sent;
}

BOOL CDlgFax::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetDlgItemText(IDC_FAX_REGNO, L"0");
    SetDlgItemText(IDC_FAX_FILE, m_filePath);

    // The account of the fax job service; there is no built-in one. The
    // password may be stored protected, or in the clear as older settings have it.
    m_faxId = ReadSetting(L"ID");
    wchar_t password[kAccountChars] = {};
    UnprotectPassword(ReadSetting(L"Password"), password, kAccountChars);
    m_faxPassword = password;
    // m_faxPassword now holds the plain text that OnOK needs; this stack buffer is wiped before it
    // goes out of scope.
    SecureZeroMemory(password, sizeof(password));

    // The control stays hidden; without it every call answers 0.
    m_control.CreateInPlaceOf(m_hWnd, IDC_FAX_CONTROL, kFaxControl);
    // Connected before the user can press OK, so the answer to the first Connect already finds its
    // handler.
    CEventHandlers handlers;
    handlers.On(kOnConnect, this, &CDlgFax::OnConnect)
        .On(kOnLogin, this, &CDlgFax::OnLogin)
        .On(kOnJobResult, this, &CDlgFax::OnJobResult)
        .On(kOnJobReport, this, &CDlgFax::OnJobReport)
        .On(kOnJobSend, this, &CDlgFax::OnJobSend);
    m_control.ConnectEvents(handlers);
    return TRUE;
}

bool CDlgFax::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    switch (message) {
    case WM_TIMER:
        OnTimer(static_cast<UINT_PTR>(wParam));
        result = 0;
        return true;
    case WM_CLOSE:
        // The close box ends the service's connection; the Cancel button does not.
        CallControl(kClose);
        EndDialog(IDCANCEL);
        result = 0;
        return true;
    case WM_DESTROY:
        // Timers and control are released while the window still exists; the message then goes on
        // to the base class.
        KillTimer(kLoginTimer);
        KillTimer(kSendTimer);
        m_control.Destroy();
        break;
    }
    return CDialog::OnMessage(message, wParam, lParam, result);
}

void CDlgFax::ShowError(const CStringW& text)
{
    ShowMessageBox(m_hWnd, text, g_strAppTitle, MB_OK | MB_TOPMOST | MB_ICONSTOP);
}

// Zero, which CallControl gives when the call itself fails, gets the default text like any other
// unlisted code.
UINT CDlgFax::ResultText(long result)
{
    switch (result) {
    case 12:
        return IDS_FAX_NO_USER_ID;
    case 13:
        return IDS_FAX_NO_PASSWORD;
    case 3:
        return IDS_FAX_COMM_ERROR;
    default:
        return IDS_FAX_OTHER_ERROR;
    }
}

void CDlgFax::ShowResultError(long result)
{
    ShowError(LoadResString(ResultText(result)));
}

void CDlgFax::SetStatus(const CStringW& text)
{
    SetDlgItemText(IDC_FAX_STATUS, text);
}

// Tests only for empty fields, not for digits, and stops at the first one, so the user sees one
// box at a time.
bool CDlgFax::ReadNumbers(CStringW& faxNumber, CStringW& callback)
{
    GetDlgItemText(IDC_FAX_NUMBER, faxNumber);
    GetDlgItemText(IDC_FAX_CALLBACK, callback);
    if (faxNumber.IsEmpty()) {
        ShowError(LoadResString(IDS_FAX_NO_NUMBER));
        return false;
    }
    if (callback.IsEmpty()) {
        ShowError(LoadResString(IDS_FAX_NO_CALLBACK));
        return false;
    }
    return true;
}

// Does not call CDialog::OnOK, which would close the dialog before the events arrive.
void CDlgFax::OnOK()
{
    CStringW faxNumber, callback;
    if (!ReadNumbers(faxNumber, callback))
        return;
    // A missing control ends here too, since CallControl then answers 0.
    if (CallControl(kSetUserInfo, m_faxId.GetString(), m_faxPassword.GetString(), short(1), short(1)) != 1) {
        ShowError(LoadResString(IDS_FAX_INIT_FAILED));
        return;
    }
    CStringW host = ReadSetting(L"Host", kDefaultServiceHost);
    long port = long(GetPrivateProfileIntW(kSection, L"Port", kServicePort, ConfigIni()));
    long result = CallControl(kConnect, host.GetString(), port);
    // An answer of 1 only means that the attempt has begun; its outcome comes through OnConnect.
    if (result != 1)
        ShowResultError(result);
}

void CDlgFax::OnTimer(UINT_PTR id)
{
    // Windows timers repeat, and each is wanted once. Left running, the timer would tick again
    // behind an open error box and repeat the login or the send.
    KillTimer(id);
    if (id == kLoginTimer) {
        long result = CallControl(kLogin);
        if (result != 1)
            ShowResultError(result);
    } else if (id == kSendTimer) {
        SendTask();
    }
}

void CDlgFax::SendTask()
{
    CStringW faxNumber, callback, title, regText;
    // Read again because the fields stay editable between OK and this point.
    if (!ReadNumbers(faxNumber, callback))
        return;
    GetDlgItemText(IDC_FAX_TITLE, title);
    GetDlgItemText(IDC_FAX_REGNO, regText);
    // Text that does not start with a number counts as 0, the value the field starts with.
    long regNo = _wtol(regText);

    // The copy replaces the one of an earlier send; when it cannot be made,
    // nothing is sent (an old copy would go out in its place).
    CStringW sent = SentFileName(GetCommonConfigFolder(), m_filePath);
    DeleteFileW(sent);
    if (!CopyFileW(m_filePath, sent, FALSE)) {
        ShowError(LoadResString(IDS_FAX_COPY_FAILED));
        return;
    }
    SetStatus(LoadResString(IDS_FAX_SENDING));
    // The callback number goes before the fax number here, the reverse of ReadNumbers. Both are
    // strings, so the compiler would not notice a swap.
    long result = CallControl(kTaskSend, short(1), regNo, title.GetString(), L"", callback.GetString(),
                              faxNumber.GetString(), short(0), sent.GetString());
    if (result != 1)
        ShowError(Formatted(IDS_FAX_REQUEST_FAILED, result));
}

void CDlgFax::OnConnect(long result, std::wstring, short, bool, std::wstring)
{
    if (result == 1) {
        SetStatus(LoadResString(IDS_FAX_CONNECTED));
        // The login is made from the timer, after this handler has returned, and not from inside
        // the control's event.
        SetTimer(kLoginTimer, kTimerDelayMs);
    } else {
        SetStatus(LoadResString(IDS_FAX_CONNECT_FAILED));
    }
}

void CDlgFax::OnLogin(long result, long, long, std::wstring, std::wstring, long, std::wstring, std::wstring)
{
    if (result == 1) {
        SetStatus(LoadResString(IDS_FAX_LOGGED_IN));
        SetTimer(kSendTimer, kTimerDelayMs);
    } else {
        SetStatus(LoadResString(IDS_FAX_LOGIN_FAILED));
    }
}

void CDlgFax::OnJobResult(long result, std::wstring jobId, short, long, long, long, std::wstring, std::wstring, long,
                          long)
{
    if (result == 1) {
        SetStatus(LoadResString(IDS_FAX_SENT));
        // The answer to this request arrives in OnJobReport.
        CallControl(kJobReport, jobId.c_str());
    } else {
        SetStatus(Formatted(IDS_FAX_IN_PROGRESS, result));
    }
}

void CDlgFax::OnJobReport(long result, std::wstring, std::wstring reportFile)
{
    CStringW text;
    if (result == 1)
        text.Format(LoadResString(IDS_FAX_REPORT_DONE), reportFile.c_str());
    else
        text = Formatted(IDS_FAX_REPORT_FAILED, result);
    SetStatus(text);
}

// The one place that ends the dialog with IDOK, so the caller of RunFaxDialog can tell an accepted
// task from a cancelled one.
void CDlgFax::OnJobSend(long result, long regId, std::wstring jobId)
{
    if (result != 1) {
        SetStatus(Formatted(IDS_FAX_SEND_FAILED, result));
        return;
    }
    CStringW text;
    text.Format(LoadResString(IDS_FAX_SEND_DONE), regId, jobId.c_str());
    SetStatus(text);
    EndDialog(IDOK);
}

INT_PTR RunFaxDialog(const wchar_t* filePath, CWnd* parent)
{
    CDlgFax dialog(filePath, parent);
    return dialog.DoModal();
}
