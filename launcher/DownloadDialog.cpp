/*
 * Fetches one URL into a new local file on a worker thread while a modal window shows the
 * progress. A one-shot timer starts the worker; the worker downloads, closes the file and posts
 * WM_DOWNLOAD_DONE, and the window's handler turns the result into IDOK or IDCANCEL. The worker
 * uses the dialog object until that message, and moves the progress bar by posted messages, so it
 * does not wait for the window's thread.
 */
#include "launcher/DownloadDialog.h"

#include <commctrl.h>
#include <wininet.h>

#include <cstring>

#include "launcher/LauncherSettings.h"
#include "launcher/LauncherUtils.h"
#include "launcher/PackageName.h"
#include "resources/RuvoRunResource.h"

namespace {

const DWORD kChunk = 4096;

// Closes a WinINet handle when the scope ends.
struct InternetHandle
{
    HINTERNET handle;
    ~InternetHandle() { Reset(nullptr); }
    // The new handle is already open when it is passed in, so on a redirect the previous answer is
    // closed only after the next request was made.
    void Reset(HINTERNET other)
    {
        if (handle != nullptr)
            InternetCloseHandle(handle);
        handle = other;
    }
};

const int kMaxRedirects = 5;

bool IsRedirect(DWORD status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// WinINet converts the header to a number itself; false when the answer does not carry it, such as
// a body sent without Content-Length.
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

// The thread holds a bare pointer to this object, so the members must outlive it. There is nothing
// to wait for when the timer never started one.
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
        // A timer repeats until it is killed, and one tick is enough. If the thread cannot be
        // created the window has to end itself here: OnOK and OnCancel do nothing, and no done
        // message would come.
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
    // The file was opened without sharing, so it must be closed before the message lets DoModal
    // return; until then the caller could not open it.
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
    // Redirects are followed here, and only on the server that was asked.
    const DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_PRAGMA_NOCACHE |
                        INTERNET_FLAG_TRANSFER_BINARY | INTERNET_FLAG_NO_AUTO_REDIRECT;
    std::wstring url = m_url;
    InternetHandle resource{nullptr};
    DWORD status = 0;
    for (int hops = 0;; ++hops) {
        resource.Reset(InternetOpenUrlW(session.handle, url.c_str(), nullptr, 0, flags, 1));
        if (resource.handle == nullptr) {
            WriteLauncherLog(L"download %s: cannot open (%lu)", url.c_str(), GetLastError());
            return 0;
        }
        // A failed status query leaves the loop too. The status is then still 0 or the last
        // redirect's code, so the test for 200 below refuses it.
        if (!QueryNumber(resource.handle, HTTP_QUERY_STATUS_CODE, status) || !IsRedirect(status))
            break;
        wchar_t location[2048] = {};
        DWORD size = sizeof(location);
        std::wstring next;
        // hops counts the redirects already followed: with 0 to 4 another one may be taken, with 5
        // it is refused, which makes six requests at most. The target is judged against the
        // address of the current hop, not against m_url.
        if (hops >= kMaxRedirects ||
            !HttpQueryInfoW(resource.handle, HTTP_QUERY_LOCATION, location, &size, nullptr) ||
            !FollowOnSameServer(url, location, next)) {
            WriteLauncherLog(L"download %s: redirect to \"%s\" not followed", url.c_str(), location);
            return 0;
        }
        url = next;
    }
    // Only a whole answer of 200 counts; an error page is never a package.
    DWORD length = 0;
    if (status != 200 ||
        !QueryNumber(resource.handle, HTTP_QUERY_CONTENT_LENGTH, length)) {
        WriteLauncherLog(L"download %s: status %lu, no usable length", m_url.c_str(), status);
        return 0;
    }
    HWND progress = GetDlgItem(IDC_DOWNLOAD_PROGRESS);
    // Rounded down to whole chunks: 10,000 bytes give 10,000 / 4,096 = 2. This only scales the
    // bar; whether the download is complete is decided by the byte count at the end.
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
        // A chunk that begins with "MZ", 0x90 and a zero byte gives a text of 3 characters; one
        // without a zero byte is searched whole.
        std::string text(chunk, zero ? size_t(static_cast<const char*>(zero) - chunk) : size_t(read));
        if (text.find("Not Found") != std::string::npos) {
            WriteLauncherLog(L"download %s: \"Not Found\" in the data", m_url.c_str());
            return 0;
        }
        // The file is created with the first data, so a refusal before that leaves nothing on the
        // disk.
        if (!m_file.IsValid()) {
            // A new file in the folder emptied for the download: a file
            // already there was put there by someone else.
            m_file.Attach(CreateFileW(m_localPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
            if (!m_file.IsValid()) {
                WriteLauncherLog(L"download %s: %s cannot be created new (%lu)", m_url.c_str(), m_localPath.c_str(),
                                 GetLastError());
                return 0;
            }
        }
        ::PostMessageW(progress, PBM_SETPOS, ++m_chunks, 0);
        DWORD written = 0;
        if (!WriteFile(m_file, chunk, read, &written, nullptr) || written != read)
            return 0;
        total += read;
    }
    // A read of zero bytes says only that the data ended, not that all of it came: 9,000 bytes of
    // an announced 10,000 fail here.
    if (total != length) {
        WriteLauncherLog(L"download %s: %lu of %lu bytes", m_url.c_str(), total, length);
        return 0;
    }
    return 1;
}
