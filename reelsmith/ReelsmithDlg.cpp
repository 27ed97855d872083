#include "reelsmith/ReelsmithDlg.h"

#include <commctrl.h>

#include <vector>

#include "classlib/String.h"
#include "classlib/window/Gdi.h"
#include "classlib/window/MessageBox.h"
#include "classlib/window/WinApp.h"
#include "reelsmith/ReelsmithResource.h"
#include "reelsmith/ReelsmithTexts.h"
#include "reelsmith/ToolLog.h"

namespace {

const wchar_t kFileClientProgId[] = L"bsFileClientSDK.FileClient";
// The control's outgoing dispinterface.
const IID kFileClientEvents = {0x99466507, 0x09B8, 0x49D6, {0x9B, 0xA5, 0x9F, 0xE6, 0x4D, 0x20, 0x81, 0xC0}};

const DISPID kOpenSession = 209;
const DISPID kCloseSession = 211;
const DISPID kUploadFile = 230;
const DISPID kSessionReset = 240;
const DISPID kOnSessionRejected = 201;
const DISPID kOnSessionOpened = 203;
const DISPID kOnSessionClosed = 207;
const DISPID kOnUploadResult = 228;
const DISPID kOnUploadProgress = 229;

// The worker's merge is over (wParam 1 when it succeeded): the after-merge
// step, and its timer, belong to the window's own thread.
const UINT WM_MERGE_DONE = WM_APP + 1;

// Timers: 1 and 2 delay the after-merge step (the mode's number); this one
// ends an upload whose server has gone silent.
const UINT_PTR kUploadTimer = 3;
// The control's code for a connection that broke; a silent server is taken as one.
const long kBrokenConnection = 101;

// Paths and commands come in the starter's ANSI code page.
CStringW AnsiText(const std::string& text)
{
    return CStringW::FromCodePage(text.data(), int(text.size()), CP_ACP);
}

}  // namespace

std::wstring LoadProgramString(UINT id)
{
    const wchar_t* text = nullptr;
    int length = LoadStringW(CWinApp::GetResourceHandle(), id, reinterpret_cast<wchar_t*>(&text), 0);
    return length > 0 && text != nullptr ? std::wstring(text, size_t(length)) : std::wstring();
}

CReelsmithDlg::CReelsmithDlg(const ReelsmithArgs& args, CWnd* parent)
    : CDialog(IDD_REELSMITH_DIALOG, parent), m_args(args)
{
    m_hIcon = LoadIconW(CWinApp::GetResourceHandle(), MAKEINTRESOURCEW(IDR_MAINFRAME));
}

CReelsmithDlg::~CReelsmithDlg()
{
    // A dialog that never ran its close handling still waits for its worker.
    if (m_worker.IsValid()) {
        m_closing = 1;
        m_stopEvent.Set();
        m_worker.Wait(INFINITE);
    }
}

BOOL CReelsmithDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    HMENU menu = GetSystemMenu(m_hWnd, FALSE);
    std::wstring about = LoadProgramString(IDS_ABOUTBOX);
    if (menu != nullptr && !about.empty()) {
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        AppendMenuW(menu, MF_STRING, IDM_ABOUTBOX, about.c_str());
    }
    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);
    ModifyStyleEx(0, WS_EX_TOPMOST);
    m_strStatus = LoadProgramString(IDS_MERGING);

    CreateFileClient();
    ::SendDlgItemMessageW(m_hWnd, IDC_PROGRESS, PBM_SETRANGE32, 0, 100);
    if (m_args.startMinimized != 0)
        ShowWindow(SW_MINIMIZE);

    WriteToolLogF("Name : %s", m_args.outputPath.c_str());
    WriteToolLogF("IP : %s", m_args.serverAddress.c_str());
    WriteToolLogF("Port : %d", m_args.serverPort);
    WriteToolLogF("Server Folder : %s", m_args.serverFolder.c_str());

    m_locale = GetThreadLocale();
    m_uiLanguage = GetThreadUILanguage();
    m_stopEvent.Reset();
    DWORD id = 0;
    m_worker.Attach(CreateThread(nullptr, 0, WorkerEntry, this, 0, &id));
    if (!m_worker.IsValid()) {
        WriteToolLogF("CReelsmithDlg::OnInitDialog : CreateThread failed (error %lu)", GetLastError());
        Finish(IDCANCEL);
    }
    return TRUE;
}

DWORD WINAPI CReelsmithDlg::WorkerEntry(void* self)
{
    static_cast<CReelsmithDlg*>(self)->ReelsmithWorker();
    return 1;
}

void CReelsmithDlg::ReelsmithWorker()
{
    // A new thread starts in the system's language; the texts of its boxes
    // are loaded here.
    SetThreadLocale(m_locale);
    SetThreadUILanguage(m_uiLanguage);
    bool merged = false;
    // Closed before the work began: nothing is joined, and the dialog still ends.
    if (m_stopEvent.Wait(1) != WAIT_OBJECT_0) {
        SetProgress(1);
        if (!m_args.preCommand.empty()) {
            std::wstring command = AnsiText(m_args.preCommand).Str();
            std::vector<wchar_t> line(command.begin(), command.end());
            line.push_back(L'\0');
            CProcess process;
            if (process.Create(nullptr, line.data(), DETACHED_PROCESS))
                process.Wait(INFINITE);
        }
        merged = RunMerge();
    }
    PostMessage(WM_MERGE_DONE, merged ? 1 : 0);
    m_stopEvent.Reset();
}

bool CReelsmithDlg::RunMerge()
{
    MergeFailure failure;
    MergeProgress progress = [this](int percent) {
        SetProgress(percent);
        return m_closing == 0;
    };
    if (MakeRecordedAvi(m_args, progress, failure))
        return true;
    const std::string& path = MergeFailureNamesAudio(failure) ? m_args.audioPath : m_args.videoPath;
    WriteToolLogF("Failed to make avi file(%c) : %s", MergeFailureLetter(failure), path.c_str());
    std::wstring kept;
    const UINT reasons[] = {0, IDS_PICTURES_NOT_OF_FORMAT, IDS_PICTURES_UNDECODED, IDS_VIDEO_NOT_ONE_PART,
                            IDS_SOUND_LENGTH_UNKNOWN, IDS_OUTPUT_IS_INPUT};
    if (failure.reason > 0 && size_t(failure.reason) < sizeof(reasons) / sizeof(reasons[0]))
        kept = L"\r\n" + LoadProgramString(reasons[failure.reason]);
    const bool joinedKept = failure.step == MergeFailure::MoveOutput && !failure.keptPath.empty();
    if (failure.step == MergeFailure::JoinedNotWhole || failure.step == MergeFailure::Save ||
        failure.reason != MergeFailure::NoReason || (failure.step == MergeFailure::MoveOutput && !joinedKept)) {
        // Nothing was joined: the user is told where the recording is.
        kept += L"\r\n" + LoadProgramString(IDS_INPUTS_KEPT);
        for (const std::string* input : {&m_args.videoPath, &m_args.audioPath, &m_args.h264Path}) {
            if (!input->empty())
                kept += L"\r\n" + AnsiText(*input).Str();
        }
    } else if (joinedKept) {
        // The output stands as it was: the user is told where the joined file is.
        kept = L"\r\n" + LoadProgramString(IDS_JOINED_KEPT) + L"\r\n" + AnsiText(failure.keptPath).Str();
    }
    ShowBox(IDS_SAVE_FAILED, MergeFailureSuffix(failure), kept);
    return false;
}

void CReelsmithDlg::SetProgress(int percent)
{
    // Posted: the window's thread may be waiting for this worker.
    ::PostMessageW(GetDlgItem(IDC_PROGRESS), PBM_SETPOS, WPARAM(percent), 0);
}

void CReelsmithDlg::OnMerged(bool succeeded)
{
    m_joined = succeeded;
    if (!succeeded) {
        // Nothing was joined: there is nothing to upload.
        Finish(IDCANCEL);
        return;
    }
    if (m_args.mode == 1 || m_args.mode == 2)
        SetTimer(UINT_PTR(m_args.mode), 1000);
    else
        AfterMergeStep();
}

int CReelsmithDlg::AfterMergeStep()
{
    if (m_args.upload != 0)
        StartUpload();
    else
        Finish(IDOK);
    return 1;
}

int CReelsmithDlg::ShowBox(UINT textId, const std::string& suffix, const std::wstring& more)
{
    std::wstring text = LoadProgramString(textId) + AnsiText(suffix).Str() + more;
    return ShowMessageBox(m_hWnd, text.c_str(), LoadProgramString(IDS_CAPTION).c_str(), MB_OK | MB_ICONWARNING);
}

void CReelsmithDlg::Finish(int result)
{
    if (result == IDOK)
        CDialog::OnOK();
    else
        CDialog::OnCancel();
}

// Upload through the file-client control.

int CReelsmithDlg::CreateFileClient()
{
    HRESULT hr = m_fileClient.CreateDispatch(kFileClientProgId);
    if (FAILED(hr)) {
        WriteToolLogF("Init Failed===> %d, %s, %d", m_args.upload, m_args.serverAddress.c_str(), m_args.serverPort);
        return 0;
    }
    CEventHandlers handlers;
    handlers.On(kOnSessionRejected, this, &CReelsmithDlg::OnSessionRejected)
        .On(kOnSessionOpened, this, &CReelsmithDlg::OnSessionOpened)
        .On(kOnSessionClosed, this, &CReelsmithDlg::OnSessionClosed)
        .On(kOnUploadResult, this, &CReelsmithDlg::OnUploadResult)
        .On(kOnUploadProgress, this, &CReelsmithDlg::OnUploadProgress);
    m_events.Connect(m_fileClient.Get(), kFileClientEvents, handlers);
    return 1;
}

void CReelsmithDlg::CloseFileClient()
{
    m_events.Disconnect();
    if (m_fileClient) {
        m_fileClient.Call(kCloseSession, nullptr);
        m_fileClient.ReleaseDispatch();
    }
}

void CReelsmithDlg::StartUpload()
{
    m_strStatus = LoadProgramString(IDS_UPLOADING);
    Invalidate();
    if (!m_fileClient) {
        // No control, so no event will ever come.
        WriteToolLogF("Failed to upload file(A) : %s", m_args.outputPath.c_str());
        WriteToolLogF("Failed to upload file(B) : %s", m_args.serverFolder.c_str());
        ShowBox(IDS_UPLOAD_FAILED, " (4-1)");
        Finish(IDCANCEL);
        return;
    }
    m_fileClient.SetProperty(kSessionReset, CVariant(0L));
    // The control never gives up on a server that accepts and then says
    // nothing: without an event for this long the upload ends.
    m_uploading = true;
    m_sessionOpened = false;
    SetTimer(kUploadTimer, m_uploadTimeout);
    const wchar_t* none = nullptr;
    m_fileClient.Call(kOpenSession, nullptr, m_args.serverAddress.c_str(), long(m_args.serverPort), none, none);
}

void CReelsmithDlg::EndUpload()
{
    KillTimer(kUploadTimer);
    m_uploading = false;
}

void CReelsmithDlg::OnUploadSilent()
{
    WriteToolLogF("Upload Timed Out : %s", m_args.outputPath.c_str());
    const bool opened = m_sessionOpened;
    // Closing the session stops the control; no event of it follows.
    CloseFileClient();
    if (opened)
        OnUploadResult(kBrokenConnection);
    else
        OnSessionRejected(kBrokenConnection);
}

void CReelsmithDlg::OnSessionRejected(long code)
{
    EndUpload();
    WriteToolLogF("Open Session Rejected : %s", FileClientErrorText(code));
    ShowBox(IDS_UPLOAD_FAILED, " (5-1)");
    Finish(IDCANCEL);
}

void CReelsmithDlg::OnSessionOpened()
{
    WriteToolLog(ToolLogText("Open Session Success").c_str());
    m_sessionOpened = true;
    SetTimer(kUploadTimer, m_uploadTimeout);
    CVariant accepted;
    HRESULT hr = m_fileClient.Call(kUploadFile, &accepted, m_args.outputPath.c_str(), m_args.serverFolder.c_str(), false);
    bool ok = SUCCEEDED(hr) && SUCCEEDED(VariantChangeType(&accepted, &accepted, 0, VT_I4)) && accepted.lVal != 0;
    if (ok)
        return;  // the result comes as an event
    EndUpload();
    WriteToolLogF("Failed to upload file(A) : %s", m_args.outputPath.c_str());
    WriteToolLogF("Failed to upload file(B) : %s", m_args.serverFolder.c_str());
    ShowBox(IDS_UPLOAD_FAILED, " (4-1)");
    Finish(IDCANCEL);
}

void CReelsmithDlg::OnSessionClosed(long code)
{
    EndUpload();
    WriteToolLogF("Session Closed : %s", FileClientErrorText(code));
    Finish(IDCANCEL);
}

void CReelsmithDlg::OnUploadResult(long code)
{
    EndUpload();
    if (code == 0) {
        WriteToolLogF("Success upload file : %s", m_args.outputPath.c_str());
        Finish(IDOK);
        return;
    }
    WriteToolLogF("Failed to upload file(ECode) : %s", FileClientErrorText(code));
    WriteToolLogF("Failed to upload file : %s", m_args.outputPath.c_str());
    Finish(IDCANCEL);
}

void CReelsmithDlg::OnUploadProgress(long sent, long, long total, long)
{
    if (m_uploading)
        SetTimer(kUploadTimer, m_uploadTimeout);
    // The control counts in 32 bits; the product is taken in 64.
    ::SendDlgItemMessageW(m_hWnd, IDC_PROGRESS, PBM_SETRANGE32, 0, 100);
    ::SendDlgItemMessageW(m_hWnd, IDC_PROGRESS, PBM_SETPOS,
                          WPARAM(UploadPercent(uint32_t(sent), uint32_t(total))), 0);
}

// Window messages.

void CReelsmithDlg::OnClose()
{
    m_closing = 1;
    if (m_worker.IsValid()) {
        m_stopEvent.Set();
        // The worker may be showing a box owned by this window: messages
        // sent to this thread go through while it is awaited.
        HANDLE worker = m_worker;
        while (MsgWaitForMultipleObjects(1, &worker, FALSE, 10, QS_SENDMESSAGE) != WAIT_OBJECT_0) {
            MSG msg;
            PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        }
        m_worker.Close();
        m_stopEvent.Close();
    }
    if (m_uploading) {
        // The user gives up on the upload: the control stops sending and the
        // joined file stays where it is.
        EndUpload();
        WriteToolLogF("Upload Cancelled : %s", m_args.outputPath.c_str());
        CloseFileClient();
        Finish(IDCANCEL);
    }
}

void CReelsmithDlg::OnPaint()
{
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(m_hWnd, &paint);
    HWND area = GetDlgItem(IDC_STATUS_AREA);
    if (area != nullptr) {
        RECT rect;
        ::GetWindowRect(area, &rect);
        MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&rect), 2);
        LOGFONTW logFont = {};
        GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof(logFont), &logFont);
        std::wstring face = LoadProgramString(IDS_STATUS_FONT);
        lstrcpynW(logFont.lfFaceName, face.c_str(), LF_FACESIZE);
        logFont.lfHeight = -MulDiv(10, GetDeviceCaps(dc, LOGPIXELSY), 72);
        logFont.lfWeight = FW_BOLD;
        CFont font;
        font.CreateFontIndirect(&logFont);
        HGDIOBJ old = SelectObject(dc, font);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(0, 0, 255));
        DrawTextW(dc, m_strStatus.c_str(), -1, &rect, DT_VCENTER);
        SelectObject(dc, old);
    }
    EndPaint(m_hWnd, &paint);
}

void CReelsmithDlg::OnSysCommand(WPARAM command, LPARAM lParam)
{
    if ((command & 0xFFF0) == IDM_ABOUTBOX) {
        CDialog about(IDD_ABOUTBOX, this);
        about.DoModal();
        return;
    }
    DefWindowProcW(m_hWnd, WM_SYSCOMMAND, command, lParam);
}

bool CReelsmithDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    switch (message) {
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == IDM_ABOUTBOX) {
            OnSysCommand(wParam, lParam);
            result = 0;
            return true;
        }
        break;
    case WM_PAINT:
        OnPaint();
        result = 0;
        return true;
    case WM_QUERYDRAGICON:
        result = reinterpret_cast<LRESULT>(m_hIcon);
        return true;
    case WM_DESTROY:
        CloseFileClient();
        break;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDC_HIDDEN_OK) {
            CDialog::OnOK();
            result = 0;
            return true;
        }
        break;
    case WM_TIMER:
        KillTimer(wParam);
        if (wParam == 1 || wParam == 2)
            AfterMergeStep();
        else if (wParam == kUploadTimer && m_uploading)
            OnUploadSilent();
        result = 0;
        return true;
    case WM_CLOSE:
        OnClose();
        break;  // the default close reaches the empty Cancel (an upload has ended already)
    case WM_MERGE_DONE:
        OnMerged(wParam != 0);
        result = 0;
        return true;
    }
    return CDialog::OnMessage(message, wParam, lParam, result);
}
