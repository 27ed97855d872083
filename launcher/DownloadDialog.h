// The download window: fetches one file over HTTP on a worker thread into a
// local path, showing progress in 4,096-byte chunks. It ends with IDOK only
// when the server answered 200 and every announced byte arrived.
#pragma once

#include <atomic>
#include <string>

#include "classlib/Handle.h"
#include "classlib/window/Dialog.h"

enum { WM_DOWNLOAD_DONE = WM_USER + 5 };

class DownloadDialog : public CDialog
{
public:
    DownloadDialog(const std::wstring& url, const std::wstring& localPath);
    ~DownloadDialog() override;

    int GetChunkCount() const { return m_chunks; }
    int GetProgressUpper() const { return m_progressUpper; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    static DWORD WINAPI DownloadThread(void* self);
    // The worker's whole job; 1 on a complete download.
    int Download();

    std::wstring m_url;
    std::wstring m_localPath;
    CHandle m_file;  // the worker's, until it ends
    CHandle m_thread;
    std::atomic<int> m_chunks{0};
    std::atomic<int> m_progressUpper{0};
};
