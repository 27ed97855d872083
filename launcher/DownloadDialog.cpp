#include "launcher/DownloadDialog.h"

#include <commctrl.h>
#include <wininet.h>

#include <cstring>

#include "launcher/LauncherSettings.h"
#include "launcher/LauncherUtils.h"
#include "resources/RuvoRunResource.h"

namespace {

const DWORD kChunk = 4096;

// Closes a WinINet handle when the scope ends.
struct InternetHandle
{
    HINTERNET handle;
    ~InternetHandle()
    {
        if (handle != nullptr)
            InternetCloseHandle(handle);
    }
};

bool QueryNumber(HINTERNET request, DWORD query, DWORD& value)
{
    DWORD size = sizeof(value);
    return HttpQueryInfoW(request, query | HTTP_QUERY_FLAG_NUMBER, &value, &size, nullptr) != FALSE;
}

}  // namespace

DownloadDialog::DownloadDialog(const std::wstring& url, const std::wstring& localPath)
    : CDialog(IDD_DOWNLOAD), m_url(url), m_localPath(localPath)
{
}

DownloadDialog::~DownloadDialog()
{
    if (m_thread.IsValid())
        m_thread.Wait();
}

BOOL DownloadDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    CenterWindow(GetDesktopWindow());
    CStringW text;
    text.Format(L"%s 다운로드 중입니다. \n잠시만 기다려 주십시오.", Settings().title);
    SetDlgItemText(IDC_MESSAGE_TEXT, text);
    SetTimer(0, 500);
    return TRUE;
}

bool DownloadDialog::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    switch (message) {
    case WM_TIMER:
        KillTimer(0);
        if (!m_thread.IsValid())
            m_thread.Attach(CreateThread(nullptr, 0, DownloadThread, this, 0, nullptr));
        if (!m_thread.IsValid())
            EndDialog(IDCANCEL);
        result = 0;
        return true;
    case WM_DOWNLOAD_DONE:
        EndDialog(lParam ? IDOK : IDCANCEL);
        result = 0;
        return true;
    }
    return CDialog::OnMessage(message, wParam, lParam, result);
}

DWORD WINAPI DownloadDialog::DownloadThread(void* self)
{
    DownloadDialog* dialog = static_cast<DownloadDialog*>(self);
    int ok = dialog->Download();
    dialog->m_file.Close();
    // The last touch of the dialog: it may end as soon as this arrives.
    ::PostMessageW(dialog->m_hWnd, WM_DOWNLOAD_DONE, 0, ok);
    return 0;
}

int DownloadDialog::Download()
{
    InternetHandle session{InternetOpenW(nullptr, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0)};
    if (session.handle == nullptr)
        return 0;
    const DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_PRAGMA_NOCACHE |
                        INTERNET_FLAG_TRANSFER_BINARY;
    InternetHandle resource{InternetOpenUrlW(session.handle, m_url.c_str(), nullptr, 0, flags, 1)};
    if (resource.handle == nullptr) {
        WriteLauncherLog(L"download %s: cannot open (%lu)", m_url.c_str(), GetLastError());
        return 0;
    }
    // Only a whole answer of 200 counts; an error page is never a package.
    DWORD status = 0;
    DWORD length = 0;
    if (!QueryNumber(resource.handle, HTTP_QUERY_STATUS_CODE, status) || status != 200 ||
        !QueryNumber(resource.handle, HTTP_QUERY_CONTENT_LENGTH, length)) {
        WriteLauncherLog(L"download %s: status %lu, no usable length", m_url.c_str(), status);
        return 0;
    }
    HWND progress = GetDlgItem(IDC_DOWNLOAD_PROGRESS);
    m_progressUpper = int(length / kChunk);
    ::PostMessageW(progress, PBM_SETRANGE32, 0, m_progressUpper);

    char chunk[kChunk];
    DWORD total = 0;
    for (;;) {
        DWORD read = 0;
        if (!InternetReadFile(resource.handle, chunk, kChunk, &read)) {
            WriteLauncherLog(L"download %s: read failed (%lu)", m_url.c_str(), GetLastError());
            return 0;
        }
        if (read == 0)
            break;
        // The chunk as text up to its first zero byte.
        const void* zero = memchr(chunk, 0, read);
        std::string text(chunk, zero ? size_t(static_cast<const char*>(zero) - chunk) : size_t(read));
        if (text.find("Not Found") != std::string::npos) {
            WriteLauncherLog(L"download %s: \"Not Found\" in the data", m_url.c_str());
            return 0;
        }
        if (!m_file.IsValid()) {
            m_file.Attach(CreateFileW(m_localPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
            if (!m_file.IsValid())
                return 0;
        }
        ::PostMessageW(progress, PBM_SETPOS, ++m_chunks, 0);
        DWORD written = 0;
        if (!WriteFile(m_file, chunk, read, &written, nullptr) || written != read)
            return 0;
        total += read;
    }
    if (total != length) {
        WriteLauncherLog(L"download %s: %lu of %lu bytes", m_url.c_str(), total, length);
        return 0;
    }
    return 1;
}
