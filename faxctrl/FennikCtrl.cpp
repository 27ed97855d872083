#include "faxctrl/FennikCtrl.h"

#include <olectl.h>
#include <shlwapi.h>
#include <wininet.h>

#include <cstring>
#include <system_error>
#include <thread>

#include "classlib/Sync.h"
#include "classlib/com/ClassFactory.h"
#include "classlib/com/PropertyPage.h"
#include "classlib/com/Registration.h"
#include "classlib/window/MessageBox.h"
#include "faxctrl/FennikCtrlResource.h"
#include "faxctrl/JobFiles.h"
#include "foundation/AppUtils.h"
#include "foundation/PathUtils.h"

// {B053F059-4D49-48D4-9A51-034EFAE1924A}
static const CLSID CLSID_FennikCtrlPropPage = {
    0xb053f059, 0x4d49, 0x48d4, {0x9a, 0x51, 0x03, 0x4e, 0xfa, 0xe1, 0x92, 0x4a}};

namespace {

const DWORD kMiscStatus = OLEMISC_ACTIVATEWHENVISIBLE | OLEMISC_SETCLIENTSITEFIRST | OLEMISC_INSIDEOUT |
                          OLEMISC_CANTLINKINSIDE | OLEMISC_RECOMPOSEONRESIZE;   // 0x20191
const UINT_PTR kKeepAliveTimer = 1;
const UINT kKeepAliveMs = 300000;
const DWORD kConnectTimeoutMs = 10000;
const DWORD kTransferTimeoutMs = 30000;

// Method arguments (and the module's own paths) in the thread's code page.
std::string Narrow(const wchar_t* text)
{
    if (text == nullptr || *text == L'\0')
        return std::string();
    int n = WideCharToMultiByte(CP_THREAD_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1)
        return std::string();
    std::string out(size_t(n), '\0');
    WideCharToMultiByte(CP_THREAD_ACP, 0, text, -1, &out[0], n, nullptr, nullptr);
    out.resize(size_t(n - 1));
    return out;
}

// The folder of the control's own module file with its final '\'; empty
// when the path has none.
std::string ModuleFolder()
{
    std::string module = Narrow(ThisModulePath().c_str());
    size_t slash = module.find_last_of('\\');
    return slash == std::string::npos ? std::string() : module.substr(0, slash + 1);
}

std::string LocalTime(const char* format)
{
    time_t now = time(nullptr);
    char text[32] = {};
    const tm* local = localtime(&now);
    if (local != nullptr)
        strftime(text, sizeof(text), format, local);
    return text;
}

bool PathExists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The folder, created when missing; false when it cannot be (a file in its
// place included).
bool MakeFolder(const std::string& folder)
{
    DWORD attributes = GetFileAttributesA(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return CreateDirectoryA(folder.c_str(), nullptr) != FALSE;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Contents must name a file longer than 0 bytes.
bool HasContents(const std::string& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (path.empty() || !GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data))
        return false;
    return !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && (data.nFileSizeHigh != 0 || data.nFileSizeLow != 0);
}

// A WinINet handle closed when it goes.
class CInternetHandle
{
public:
    explicit CInternetHandle(HINTERNET handle) : m_handle(handle) {}
    ~CInternetHandle()
    {
        if (m_handle != nullptr)
            InternetCloseHandle(m_handle);
    }
    CInternetHandle(const CInternetHandle&) = delete;
    CInternetHandle& operator=(const CInternetHandle&) = delete;
    operator HINTERNET() const { return m_handle; }

private:
    HINTERNET m_handle;
};

// Downloads the report at url into path: 1 when the service answered
// (written tells whether with a report), 0 when it did not or a file or
// network error came between.
long DownloadReport(const std::string& url, const std::string& path, bool& written)
{
    written = false;
    CInternetHandle session(InternetOpenA("FennikCtrl", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
    if (session == nullptr)
        return 0;
    DWORD connectTimeout = kConnectTimeoutMs;
    DWORD transferTimeout = kTransferTimeoutMs;
    InternetSetOptionA(session, INTERNET_OPTION_CONNECT_TIMEOUT, &connectTimeout, sizeof(connectTimeout));
    InternetSetOptionA(session, INTERNET_OPTION_SEND_TIMEOUT, &transferTimeout, sizeof(transferTimeout));
    InternetSetOptionA(session, INTERNET_OPTION_RECEIVE_TIMEOUT, &transferTimeout, sizeof(transferTimeout));
    const DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_TRANSFER_BINARY | INTERNET_FLAG_NO_CACHE_WRITE;
    CInternetHandle download(InternetOpenUrlA(session, url.c_str(), nullptr, 0, flags, 0));
    if (download == nullptr)
        return 0;
    {
        // The service announces the report's length; an answer without one is no report.
        CInternetHandle probe(InternetOpenUrlA(session, url.c_str(), nullptr, 0, flags, 0));
        char length[32] = {};
        DWORD size = sizeof(length);
        if (probe == nullptr || !HttpQueryInfoA(probe, HTTP_QUERY_CONTENT_LENGTH, length, &size, nullptr))
            return 0;
    }
    char block[1024];
    DWORD read = 0;
    if (!InternetReadFile(download, block, sizeof(block), &read))
        return 0;
    if (!IsJobReport(block, read))
        return 1;
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr)
        return 0;
    bool ok = true;
    while (ok && read > 0) {
        ok = fwrite(block, 1, read, file) == read;
        if (ok)
            ok = InternetReadFile(download, block, sizeof(block), &read) != FALSE;
    }
    ok = fclose(file) == 0 && ok;
    if (!ok) {
        DeleteFileA(path.c_str());
        return 0;
    }
    written = true;
    return 1;
}

class CFennikCtrlPropPage : public CBasePropertyPage
{
public:
    CFennikCtrlPropPage() : CBasePropertyPage(L"General", IDD_FENNIKCTRL_PROPPAGE, SIZE{250, 62}) {}
};

INT_PTR CALLBACK AboutProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    if (message == WM_INITDIALOG)
        return TRUE;
    if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        EndDialog(dialog, LOWORD(wParam));
        return TRUE;
    }
    return FALSE;
}

} // namespace

CFennikCtrl::CFennikCtrl()
    : CComControl(CLSID_FennikCtrl, DIID__DFennikCtrlEvents, kMiscStatus),
      CDispatchImpl<IFennikCtrl>(DIID__DFennikCtrl),
      m_link(*this, [this](std::function<void()> news) {
          return PostToOwner([this, news]() { Deliver(news); });
      }),
      m_lastFrameTime(time(nullptr))
{
}

CFennikCtrl::~CFennikCtrl()
{
    // Before the owner thread's queue goes: the network thread posts to it.
    m_link.Stop();
    CloseAddressFile();
}

void CFennikCtrl::Deliver(std::function<void()> news)
{
    // A host waiting in JobReport hears nothing else before OnJobReport, as
    // when the download held its thread; what comes meanwhile keeps its order.
    if (m_reportWaits > 0 || !m_held.empty()) {
        m_held.push_back(std::move(news));
        return;
    }
    // The host may let the control go in an event handler.
    AddRef();
    news();
    Release();
}

void CFennikCtrl::DeliverHeld()
{
    AddRef();
    while (m_reportWaits == 0 && !m_held.empty()) {
        std::function<void()> news = std::move(m_held.front());
        m_held.pop_front();
        news();
    }
    Release();
}

HRESULT CFennikCtrl::QueryOwnInterface(REFIID iid, void** object)
{
    if (iid == IID_IDispatch || iid == IID_IFennikCtrl || iid == DIID__DFennikCtrl)
        return GiveInterface(static_cast<IFennikCtrl*>(this), object);
    return QueryControlInterface(iid, object);
}

std::vector<CLSID> CFennikCtrl::PropertyPages() const
{
    return {CLSID_FennikCtrlPropPage};
}

void CFennikCtrl::OnDraw(HDC dc, const RECT& bounds)
{
    FillRect(dc, &bounds, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    Ellipse(dc, bounds.left, bounds.top, bounds.right, bounds.bottom);
}

bool CFennikCtrl::OnWindowMessage(UINT message, WPARAM wParam, LPARAM, LRESULT&)
{
    if (message == WM_TIMER && wParam == kKeepAliveTimer) {
        time_t minutes = (time(nullptr) - m_lastFrameTime) / 60;
        if (minutes >= 10 && m_link.IsOpen(CJobLink::JobConnection) && m_connected)
            SendRequest(BuildKeepAlive(m_loginInfo.userId));
    } else if (message == WM_DESTROY) {
        KillTimer(GetControlWindow(), kKeepAliveTimer);
        m_link.Stop();
        m_sent.Clear();
    }
    return false;
}

STDMETHODIMP CFennikCtrl::GetInterfaceSafetyOptions(REFIID iid, DWORD* supported, DWORD* enabled)
{
    if (supported == nullptr || enabled == nullptr)
        return E_POINTER;
    *supported = 0;
    *enabled = 0;
    ComPtr<IUnknown> asked;
    return QueryInterface(iid, reinterpret_cast<void**>(asked.AsOut()));
}

STDMETHODIMP CFennikCtrl::SetInterfaceSafetyOptions(REFIID iid, DWORD mask, DWORD)
{
    ComPtr<IUnknown> asked;
    if (FAILED(QueryInterface(iid, reinterpret_cast<void**>(asked.AsOut()))))
        return E_NOINTERFACE;
    return mask == 0 ? S_OK : E_FAIL;
}

void CFennikCtrl::CloseAddressFile()
{
    if (m_addressFile != nullptr) {
        fclose(m_addressFile);
        m_addressFile = nullptr;
    }
}

long CFennikCtrl::Check(int count) const
{
    if (m_loginInfo.userId.empty())
        return 12;
    if (m_loginInfo.password.empty())
        return 13;
    if (count >= 3 && (!m_link.IsOpen(CJobLink::JobConnection) || !m_connected))
        return 3;
    if (count >= 4 && !m_loggedIn)
        return 6;
    return 0;
}

long CFennikCtrl::SendRequest(const JobBytes& frame)
{
    return m_link.Send(CJobLink::JobConnection, frame) ? 1 : 3;
}

void CFennikCtrl::NewPendingJob()
{
    m_pending = PendingJob();
    ++m_pendingSequence;
}

std::string CFennikCtrl::FolderOr(const std::string& set, const char* defaultName) const
{
    if (!set.empty())
        return set;
    // Below the module's own folder, without changing the process's current folder.
    std::string module = ModuleFolder();
    if (module.empty())
        return std::string();
    std::string folder = module + defaultName;
    return MakeFolder(folder) ? folder : std::string();
}

std::string CFennikCtrl::ContentsPath(const std::string& conts) const
{
    std::string path = m_contentsFolder.empty() ? conts : m_contentsFolder + "\\" + conts;
    if (path.empty() || !PathIsRelativeA(path.c_str()))
        return path;
    // A relative name is taken from the module's folder, without making it
    // the process's current folder.
    return ModuleFolder() + path;
}

std::string CFennikCtrl::ReportHost() const
{
    CStringW config = GetCommonConfigFolder();
    CStringW host;
    if (!config.IsEmpty() && ReadProfileText(config + L"\\config.ini", L"FAX", L"ReportHost", host))
        return Narrow(host);
    return m_connectHost;
}

STDMETHODIMP CFennikCtrl::Connect(BSTR strIP, LONG nPort, LONG* result)
{
    if (result == nullptr)
        return E_POINTER;
    if ((*result = Check(2)) != 0)
        return S_OK;
    if (!m_link.Start() || !m_link.Open(CJobLink::LoginConnection)) {
        ShowMessageBox(GetControlWindow(), L"소켓 생성 오류 ", L"FennikCtrl", MB_OK | MB_ICONERROR);
        *result = 3;
        return S_OK;
    }
    m_connectHost = Narrow(strIP);
    if (nPort <= 0 || nPort > 65535) {
        // The attempt fails at once: the host hears it as it hears a refused connection.
        m_link.Close(CJobLink::LoginConnection);
        PostEvent(1, 2L, "", short(0), false, "");
    } else {
        m_link.Connect(CJobLink::LoginConnection, m_connectHost, static_cast<unsigned short>(nPort));
    }
    *result = 1;
    return S_OK;
}

STDMETHODIMP CFennikCtrl::Close(LONG* result)
{
    if (result == nullptr)
        return E_POINTER;
    if (m_link.IsOpen(CJobLink::JobConnection)) {
        m_link.Close(CJobLink::JobConnection);
        m_sent.Clear();
        m_connected = 0;
        m_loggedIn = 0;
    }
    *result = 1;
    return S_OK;
}

STDMETHODIMP CFennikCtrl::SetUserInfo(BSTR strID, BSTR strPWD, SHORT nUseResult, SHORT nUseRecvFax, LONG* result)
{
    if (result == nullptr)
        return E_POINTER;
    m_loginInfo.userId = FitJobField(Narrow(strID), JOB_USER_ID_FIELD);
    m_loginInfo.password = FitJobField(Narrow(strPWD), JOB_PASSWORD_FIELD);
    m_loginInfo.useResult = nUseResult;
    m_loginInfo.useRecvFax = nUseRecvFax;
    *result = m_loginInfo.userId.empty() || m_loginInfo.password.empty() ? 2 : 1;
    return S_OK;
}

STDMETHODIMP CFennikCtrl::Login(LONG* result)
{
    if (result == nullptr)
        return E_POINTER;
    if ((*result = Check(3)) == 0)
        *result = SendRequest(BuildJobLogin(m_loginInfo.userId, m_loginInfo.password));
    return S_OK;
}

STDMETHODIMP CFennikCtrl::Logout(LONG* result)
{
    if (result == nullptr)
        return E_POINTER;
    *result = 1;
    return S_OK;
}

STDMETHODIMP CFennikCtrl::JobCancel(SHORT nSvcType, BSTR strJobID, LONG* result)
{
    if (result == nullptr)
        return E_POINTER;
    if ((*result = Check(4)) == 0)
        *result = SendRequest(BuildJobCancel(nSvcType, m_loginInfo.userId, Narrow(strJobID)));
    return S_OK;
}

STDMETHODIMP CFennikCtrl::JobResult(SHORT nSvcType, BSTR strJobID, LONG* result)
{
    if (result == nullptr)
        return E_POINTER;
    if ((*result = Check(4)) == 0)
        *result = SendRequest(BuildJobResultRequest(nSvcType, m_loginInfo.userId, Narrow(strJobID)));
    return S_OK;
}

STDMETHODIMP CFennikCtrl::JobResend(SHORT nSvcType, SHORT nSendType, BSTR strJobID, BSTR strStartTime, LONG* result)
{
    if (result == nullptr)
        return E_POINTER;
    if ((*result = Check(4)) == 0)
        *result = SendRequest(BuildJobResend(nSvcType, nSendType, Narrow(strJobID), Narrow(strStartTime)));
    return S_OK;
}

STDMETHODIMP CFennikCtrl::JobInit(SHORT nSvcType, LONG nRegID, BSTR strSubject, BSTR strStartTime, BSTR strFrom,
                                  SHORT nContsType, BSTR strConts, BSTR strReplace, SHORT, LONG* result)
{
    if (result == nullptr)
        return E_POINTER;
    if ((*result = Check(4)) != 0)
        return S_OK;
    std::string conts = Narrow(strConts);
    if (conts.empty()) {
        *result = 37;
        return S_OK;
    }
    std::string folder = FolderOr(m_addressFolder, "FennikAddrs");
    if (folder.empty()) {
        *result = 31;
        return S_OK;
    }
    std::string contents = conts;
    if (nSvcType != 3) {
        contents = ContentsPath(conts);
        if (!HasContents(contents)) {
            *result = 37;
            return S_OK;
        }
    }
    // A job still being prepared is left on disk, unsent.
    CloseAddressFile();
    NewPendingJob();
    std::string start = Narrow(strStartTime);
    if (start.empty())
        start = LocalTime("%Y-%m-%d %H:%M:%S");
    m_pending.regId = nRegID;
    m_pending.serviceType = nSvcType;
    m_pending.contentsType = nContsType;
    // The texts of the address file's job line, as it holds them: the
    // request then says the same.
    m_pending.from = AddressFileText(FitJobField(Narrow(strFrom), JOB_SEND_TEXT_FIELD));
    m_pending.replace = AddressFileText(FitJobField(Narrow(strReplace), JOB_SEND_TEXT_FIELD));
    m_pending.subject = AddressFileText(FitJobField(Narrow(strSubject), JOB_SEND_TEXT_FIELD));
    m_pending.startTime = AddressFileText(FitJobField(start, JOB_START_TIME_FIELD));
    // A path is kept whole (it never goes on the wire); a text is cut to its field.
    m_pending.contents = nSvcType == 3 ? FitJobField(contents, JOB_SEND_TEXT_FIELD) : contents;

    std::string name = NewAddressFileName(folder, LocalTime("%Y%m%d%H%M%S"), PathExists);
    FILE* file = name.empty() ? nullptr : fopen(name.c_str(), "wb");
    if (file == nullptr) {
        *result = 30;
        return S_OK;
    }
    m_addressFile = file;
    m_pending.addressFileName = name;
    std::string head = AddressFileHead(m_loginInfo.userId, m_pending.subject, m_pending.from, m_pending.replace,
                                       m_pending.startTime);
    fwrite(head.data(), 1, head.size(), m_addressFile);
    fflush(m_addressFile);
    *result = 1;
    return S_OK;
}

STDMETHODIMP CFennikCtrl::JobData(BSTR strTo, BSTR strRef1, BSTR strRef2, BSTR strRef3, BSTR strRef4, LONG* result)
{
    if (result == nullptr)
        return E_POINTER;
    if (m_addressFile == nullptr) {
        *result = 35;
        return S_OK;
    }
    std::string word = JobTypeWord(m_pending.serviceType);
    if (word.empty()) {
        *result = 39;
        return S_OK;
    }
    std::string line =
        AddressFileRecipient(word, Narrow(strTo), Narrow(strRef1), Narrow(strRef2), Narrow(strRef3), Narrow(strRef4));
    fwrite(line.data(), 1, line.size(), m_addressFile);
    fflush(m_addressFile);
    *result = ++m_pending.recipientCount;
    return S_OK;
}

STDMETHODIMP CFennikCtrl::JobSend(LONG* result)
{
    if (result == nullptr)
        return E_POINTER;
    if (m_addressFile == nullptr) {
        *result = 35;
        return S_OK;
    }
    CloseAddressFile();
    if ((*result = Check(4)) != 0)
        return S_OK;
    JobSendFields fields = PendingSendFields();
    if (m_pending.serviceType == 3) {
        *result = SendRequest(BuildTextJobSend(fields));
    } else {
        fields.replace = m_pending.replace;
        *result = SendRequest(BuildJobSend(fields));
    }
    if (*result == 1)
        RememberSent(m_pending.serviceType == 3 ? JOB_CMD_TEXT_JOB_SEND : JOB_CMD_JOB_SEND);
    return S_OK;
}

void CFennikCtrl::RememberSent(uint32_t command)
{
    SentJob sent;
    sent.sequence = m_pendingSequence;
    sent.command = command;
    sent.regId = m_pending.regId;
    sent.serviceType = m_pending.serviceType;
    sent.contentsType = m_pending.contentsType;
    sent.addressFileName = m_pending.addressFileName;
    sent.contents = m_pending.contents;
    m_sent.Add(sent);
}

JobSendFields CFennikCtrl::PendingSendFields() const
{
    JobSendFields fields;
    fields.serviceType = m_pending.serviceType;
    fields.regId = m_pending.regId;
    fields.recipientCount = m_pending.recipientCount;
    fields.userId = m_loginInfo.userId;
    fields.startTime = m_pending.startTime;
    fields.subject = m_pending.subject;
    fields.from = m_pending.from;
    if (m_pending.serviceType == 3)
        fields.contentsText = m_pending.contents;
    else
        fields.typeWord = ContentsTypeWord(m_pending.contents);
    return fields;
}

long CFennikCtrl::SendTask(SHORT nSvcType, LONG nRegID, BSTR strSubject, BSTR strStartTime, BSTR strFrom, BSTR strTo,
                           SHORT nContsType, BSTR strConts, const std::string refs[4], const std::string& replace)
{
    long checked = Check(4);
    if (checked != 0)
        return checked;
    std::string contents = Narrow(strConts);
    if (nSvcType != 3) {
        contents = ContentsPath(contents);
        if (!HasContents(contents))
            return 37;
    }
    NewPendingJob();
    m_pending.regId = nRegID;
    m_pending.serviceType = nSvcType;
    m_pending.contentsType = nContsType;
    m_pending.from = FitJobField(Narrow(strFrom), JOB_SEND_TEXT_FIELD);
    m_pending.subject = FitJobField(Narrow(strSubject), JOB_SEND_TEXT_FIELD);
    m_pending.startTime = FitJobField(Narrow(strStartTime), JOB_START_TIME_FIELD);
    m_pending.contents = nSvcType == 3 ? FitJobField(contents, JOB_SEND_TEXT_FIELD) : contents;
    m_pending.replace = FitJobField(replace, JOB_SEND_TEXT_FIELD);

    JobSendFields fields = PendingSendFields();
    fields.recipientCount = 1;
    fields.replace = m_pending.replace;
    fields.to = Narrow(strTo);
    for (int i = 0; i < 4; ++i)
        fields.refs[i] = refs[i];
    long sent = SendRequest(nSvcType == 3 ? BuildTextTaskSend(fields) : BuildTaskSend(fields));
    if (sent == 1)
        RememberSent(nSvcType == 3 ? JOB_CMD_TEXT_TASK_SEND : JOB_CMD_TASK_SEND);
    return sent;
}

STDMETHODIMP CFennikCtrl::TaskSend(SHORT nSvcType, LONG nRegID, BSTR strSubject, BSTR strStartTime, BSTR strFrom,
                                   BSTR strTo, SHORT nContsType, BSTR strConts, LONG* result)
{
    if (result == nullptr)
        return E_POINTER;
    const std::string none[4];
    *result = SendTask(nSvcType, nRegID, strSubject, strStartTime, strFrom, strTo, nContsType, strConts, none, "");
    return S_OK;
}

STDMETHODIMP CFennikCtrl::TaskRefSend(SHORT nSvcType, LONG nRegID, BSTR strSubject, BSTR strStartTime, BSTR strFrom,
                                      BSTR strTo, SHORT nContsType, BSTR strConts, BSTR strRef1, BSTR strRef2,
                                      BSTR strRef3, BSTR strRef4, BSTR strReplace, LONG* result)
{
    if (result == nullptr)
        return E_POINTER;
    const std::string refs[4] = {Narrow(strRef1), Narrow(strRef2), Narrow(strRef3), Narrow(strRef4)};
    *result = SendTask(nSvcType, nRegID, strSubject, strStartTime, strFrom, strTo, nContsType, strConts, refs,
                       Narrow(strReplace));
    return S_OK;
}

STDMETHODIMP CFennikCtrl::JobReport(BSTR strJobID, LONG* result)
{
    if (result == nullptr)
        return E_POINTER;
    if ((*result = Check(4)) != 0)
        return S_OK;
    std::string jobId = Narrow(strJobID);
    // The id comes from the service: it names a file here and a path there.
    if (!IsSafeJobId(jobId)) {
        *result = 0;
        return S_OK;
    }
    std::string folder = FolderOr(m_reportFolder, "FennikReport");
    if (folder.empty()) {
        *result = 31;
        return S_OK;
    }
    std::string path = ReportFilePath(folder, jobId);
    bool written = false;
    // The host may let the control go while its messages run meanwhile.
    AddRef();
    ++m_reportWaits;
    *result = WaitForReport(ReportUrl(ReportHost(), jobId), path, written);
    if (*result == 1)
        FireEvent(8, long(written ? 1 : 2), jobId.c_str(), path.c_str());
    if (--m_reportWaits == 0 && !m_held.empty())
        PostToOwner([this]() { DeliverHeld(); });
    Release();
    return S_OK;
}

long CFennikCtrl::WaitForReport(const std::string& url, const std::string& path, bool& written)
{
    long downloaded = 0;
    bool got = false;
    CManualResetEvent done;
    std::thread download;
    try {
        download = std::thread([&] {
            downloaded = DownloadReport(url, path, got);
            done.Set();
        });
    } catch (const std::system_error&) {
        return 0;
    }
    // The host's window answers meanwhile. A quit request is handed on to
    // the loop outside, once the download has ended by itself.
    bool quit = false;
    WPARAM exitCode = 0;
    for (;;) {
        MSG message;
        while (!quit && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                quit = true;
                exitCode = message.wParam;
                break;
            }
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        if (quit) {
            done.Wait();
            break;
        }
        // Anything but new messages: the download ended (or cannot be waited
        // for, and the join below waits).
        if (MsgWaitForMultipleObjects(1, &done.m_handle, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0 + 1)
            break;
    }
    download.join();
    if (quit)
        PostQuitMessage(int(exitCode));
    written = got;
    return downloaded;
}

STDMETHODIMP CFennikCtrl::GetSendConts(SHORT, BSTR, LONG* result)
{
    if (result == nullptr)
        return E_POINTER;
    *result = Check(4);
    return S_OK;
}

STDMETHODIMP CFennikCtrl::GetRecvFaxFile(BSTR, LONG* result)
{
    if (result == nullptr)
        return E_POINTER;
    *result = Check(4);
    return S_OK;
}

STDMETHODIMP CFennikCtrl::SetReport(BSTR strPath, LONG* result)
{
    if (result == nullptr)
        return E_POINTER;
    m_reportFolder = Narrow(strPath);
    *result = 1;
    return S_OK;
}

STDMETHODIMP CFennikCtrl::SetContents(BSTR strPath, LONG* result)
{
    if (result == nullptr)
        return E_POINTER;
    m_contentsFolder = Narrow(strPath);
    *result = 1;
    return S_OK;
}

STDMETHODIMP CFennikCtrl::SetAddress(BSTR strPath, LONG* result)
{
    if (result == nullptr)
        return E_POINTER;
    m_addressFolder = Narrow(strPath);
    *result = 1;
    return S_OK;
}

STDMETHODIMP CFennikCtrl::GetBalance(BSTR, LONG* result)
{
    if (result == nullptr)
        return E_POINTER;
    *result = 0;
    return S_OK;
}

STDMETHODIMP CFennikCtrl::GetUnitCost(SHORT, BSTR, LONG* result)
{
    if (result == nullptr)
        return E_POINTER;
    *result = 0;
    return S_OK;
}

STDMETHODIMP CFennikCtrl::AboutBox()
{
    DialogBoxParamW(ThisModule(), MAKEINTRESOURCEW(IDD_FENNIKCTRL_ABOUT), GetControlWindow(), AboutProc, 0);
    return S_OK;
}

void CFennikCtrl::OnJobConnect(CJobLink::Kind kind, int error)
{
    if (kind == CJobLink::LoginConnection) {
        if (error != 0) {
            m_link.Close(CJobLink::LoginConnection);
            FireEvent(1, 2L, "", short(0), false, "");
        } else if (!m_loginInfo.userId.empty() && !m_loginInfo.password.empty()) {
            m_link.Send(CJobLink::LoginConnection, BuildServerRequest(m_loginInfo.userId));
        }
        return;
    }
    if (error == 0) {
        m_connected = 1;
        if (HWND window = GetControlWindow()) {
            KillTimer(window, kKeepAliveTimer);
            SetTimer(window, kKeepAliveTimer, kKeepAliveMs, nullptr);
        }
    } else {
        m_link.Close(CJobLink::JobConnection);
    }
    // A job server that cannot be reached is a failed connection.
    FireEvent(1, long(error == 0 ? 1 : 2), m_loginInfo.jobServerAddress.c_str(),
              short(m_loginInfo.jobServerPort), false, "");
}

void CFennikCtrl::OnJobFrame(CJobLink::Kind kind, const JobFrame& frame)
{
    m_lastFrameTime = time(nullptr);
    switch (frame.command) {
    case JOB_CMD_SERVER_REQUEST: {
        JobServerReply reply = ReadJobServerReply(frame.body);
        if (reply.result != 1 || kind != CJobLink::LoginConnection)
            return;
        m_loginInfo.jobServerAddress = reply.jobAddress;
        m_loginInfo.jobServerPort = int32_t(reply.jobPort);
        m_loginInfo.secondAddress = reply.secondAddress;
        m_loginInfo.secondPort = int32_t(reply.secondPort);
        // What the login connection still brings is dropped from here on.
        m_link.Close(CJobLink::LoginConnection);
        m_link.Close(CJobLink::JobConnection);
        m_sent.Clear();
        m_connected = 0;
        m_loggedIn = 0;
        if (reply.jobPort == 0 || reply.jobPort > 65535 || !m_link.Open(CJobLink::JobConnection)) {
            m_link.Close(CJobLink::JobConnection);
            FireEvent(1, 2L, reply.jobAddress.c_str(), short(reply.jobPort), false, "");
            return;
        }
        m_link.Connect(CJobLink::JobConnection, reply.jobAddress, static_cast<unsigned short>(reply.jobPort));
        return;
    }
    case JOB_CMD_LOGIN: {
        JobLoginReply reply = ReadJobLoginReply(frame.body);
        if (reply.result == 1)
            m_loggedIn = 1;
        FireEvent(3, long(reply.result), long(reply.useStat), long(reply.billType), reply.userName.c_str(),
                  reply.startTime.c_str(), long(reply.useRecvFax), reply.recvNum.c_str(), reply.recvTime.c_str());
        return;
    }
    case JOB_CMD_RESULT: {
        JobResultReply reply = ReadJobResultReply(frame.body);
        FireEvent(7, long(reply.result), reply.jobId.c_str(), short(0), long(reply.total), long(reply.success),
                  long(reply.failure), reply.startTime.c_str(), reply.endTime.c_str(), long(reply.charge),
                  long(reply.pages));
        return;
    }
    default: {
        JobAnswer answer;
        if (ReadJobAnswer(frame.command, frame.body, answer))
            OnJobAnswer(frame.command, answer);
        return;
    }
    }
}

void CFennikCtrl::OnJobAnswer(uint32_t command, const JobAnswer& answer)
{
    const long result = long(answer.result);
    const char* jobId = answer.jobId.c_str();
    auto sent = [this, &answer, jobId](long code) { FireEvent(9, code, long(answer.regId), jobId); };
    switch (command) {
    case JOB_CMD_JOB_SEND:
    case JOB_CMD_JOB_REFUSED:
    case JOB_CMD_TEXT_JOB_SEND:
    case JOB_CMD_TASK_SEND:
        break;
    case JOB_CMD_TEXT_TASK_SEND: {
        // The text went with the request: the answer is the task's last word.
        SentJob task;
        m_sent.Take(command, answer.regId, task);
        sent(result);
        return;
    }
    case JOB_CMD_RESEND:
        FireEvent(6, result, jobId);
        return;
    case JOB_CMD_CANCEL:
        FireEvent(5, result, jobId, short(answer.jobStatus));
        return;
    default:   // 16, 23: the service's last word on a job or task
        sent(result);
        return;
    }
    // The answer belongs to the oldest request of its kind and id. A job the
    // host has replaced since (or one never sent) uploads nothing: it was
    // not sent, and its address file goes.
    SentJob job;
    const bool known = m_sent.Take(command, answer.regId, job);
    if (!known || job.sequence != m_pendingSequence) {
        sent(result == 1 ? long(JOB_RESULT_REPLACED) : result);
        if (known && !job.addressFileName.empty())
            DeleteFileA(job.addressFileName.c_str());
        return;
    }
    const bool task = command == JOB_CMD_TASK_SEND;
    if (result != 1) {
        sent(result);
        if (!task)
            DeleteFileA(job.addressFileName.c_str());
        return;
    }
    JobUpload upload;
    upload.sequence = job.sequence;
    upload.command = command;
    upload.serviceType = job.serviceType;
    upload.regId = job.regId;
    upload.jobId = answer.jobId;
    upload.addressFileName = job.addressFileName;
    if (!task) {
        JobUploadFile address;
        address.command = job.serviceType == 3 ? JOB_CMD_TEXT_ADDRESS_CHUNK : JOB_CMD_ADDRESS_CHUNK;
        address.path = job.addressFileName;
        upload.files.push_back(address);
    }
    if (command != JOB_CMD_TEXT_JOB_SEND) {
        JobUploadFile contents;
        contents.command = JOB_CMD_CONTENTS_CHUNK;
        contents.contentsType = job.contentsType;
        // Text contents travel as one chunk.
        contents.isText = job.serviceType == 3 && job.contentsType == 0;
        (contents.isText ? contents.text : contents.path) = job.contents;
        upload.files.push_back(contents);
    }
    m_link.Upload(upload);
}

void CFennikCtrl::OnJobUploaded(const JobUpload& upload, size_t failed, long result)
{
    if (result != JOB_RESULT_OK)
        FireEvent(9, result, long(upload.regId), upload.jobId.c_str());
    // A job whose address file could not go up keeps it for another try.
    const bool addressFailed = failed == 0 && upload.command != JOB_CMD_TASK_SEND;
    if (upload.addressFileName.empty() || (addressFailed && upload.command != JOB_CMD_TEXT_JOB_SEND))
        return;
    DeleteFileA(upload.addressFileName.c_str());
}

namespace {

const ComControlKeys kControlKeys = {kMiscStatus, 1, true};

const ComClassEntry kClasses[] = {
    {L"FennikCtrl Control", &CLSID_FennikCtrl, &CreateInstance<CFennikCtrl>, L"FENNIKCTRL.FennikCtrlCtrl.1",
     L"Apartment", &kControlKeys},
    {L"FennikCtrl Property Page", &CLSID_FennikCtrlPropPage, &CreateInstance<CFennikCtrlPropPage>,
     L"FENNIKCTRL.FennikCtrlPropPage.1", L"Apartment"},
};

const ComServer kServer = {kClasses, sizeof(kClasses) / sizeof(kClasses[0]), true};

} // namespace

const ComServer& ThisComServer()
{
    return kServer;
}
