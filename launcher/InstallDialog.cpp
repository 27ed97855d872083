#include "launcher/InstallDialog.h"

#include <memory>
#include <vector>

#include "classlib/window/MessageBox.h"
#include "foundation/AppUtils.h"
#include "launcher/CodeSignature.h"
#include "launcher/LauncherSettings.h"
#include "launcher/LauncherUtils.h"
#include "launcher/ZipArchive.h"
#include "resources/RuvoRunResource.h"

namespace {

InstallDialog* g_current = nullptr;  // UI thread only

const wchar_t kNoCentralDirectory[] =
    L"The central directory was not found. If you're opening a multi-disk archive, make sure you have "
    L"inserted the last disk. Retry?";

}  // namespace

InstallDialog::InstallDialog(const std::wstring& archivePath, const std::wstring& destination,
                             const std::wstring& unused, int visible)
    : CDialog(IDD_INSTALL), m_archivePath(archivePath), m_destination(destination), m_unused(unused),
      m_visible(visible)
{
}

InstallDialog::~InstallDialog()
{
    if (g_current == this)
        g_current = nullptr;
}

InstallDialog* InstallDialog::Current() { return g_current; }

BOOL InstallDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    g_current = this;
    m_progress.CreateOver(*this, IDC_INSTALL_PROGRESS);
    SetWindowText(Settings().title);
    CStringW text;
    text.Format(L"%s 설치 중입니다. \n잠시만 기다려 주십시오.", Settings().title);
    SetDlgItemText(IDC_MESSAGE_TEXT, text);
    SetTimer(0, 1000);
    if (!m_visible) {
        MoveWindow(0, 0, 0, 0);
        ShowWindow(SW_HIDE);
    }
    return TRUE;
}

bool InstallDialog::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    if (message == WM_TIMER) {
        KillTimer(0);
        EndDialog(Extract(m_archivePath, m_destination) ? IDOK : IDCANCEL);
        result = 0;
        return true;
    }
    if (message == WM_DESTROY && g_current == this)
        g_current = nullptr;
    return CDialog::OnMessage(message, wParam, lParam, result);
}

bool InstallDialog::OnExtractProgress(void*)
{
    if (InstallDialog* dialog = Current())
        dialog->m_progress.SetPos(dialog->m_entriesDone);
    return true;
}

int InstallDialog::Extract(const std::wstring& archivePath, const std::wstring& destination)
{
    std::wstring folder = archivePath.substr(0, archivePath.find_last_of(L'\\'));
    std::wstring staging = folder + L"\\Staging";
    DeleteFolderTree(staging.c_str());

    CZipArchive zip;
    for (;;) {
        try {
            zip.Open(archivePath.c_str());
            break;
        } catch (const CZipException& e) {
            if (e.cause != CZipException::kCdirNotFound) {
                WriteLauncherLog(L"archive %s refused (cause %d)", archivePath.c_str(), e.cause);
                return 0;
            }
            if (ShowMessageBox(m_hWnd, kNoCentralDirectory, L"RuvoRun", MB_YESNO | MB_ICONSTOP) != IDYES)
                return 0;
        }
    }

    int count = zip.GetCount();
    if (count > 0)
        m_progress.ShowWithRange(count);
    m_entriesDone = 0;
    std::vector<std::pair<std::wstring, std::wstring>> files;  // staged path, relative name
    std::vector<std::wstring> folders;                          // relative names of folder entries
    try {
        for (int i = 0; i < count; ++i) {
            std::wstring staged = zip.ExtractFile(i, staging, OnExtractProgress, this);
            if (zip.IsFolder(i))
                folders.push_back(staged.substr(staging.size() + 1));
            else
                files.emplace_back(staged, staged.substr(staging.size() + 1));
            ++m_entriesDone;
        }
    } catch (const CZipException& e) {
        WriteLauncherLog(L"archive %s: entry %d failed (cause %d)", archivePath.c_str(), m_entriesDone, e.cause);
        zip.Close();
        DeleteFolderTree(staging.c_str());
        return 0;
    }
    zip.Close();

    // Every program file is held open, denying writers, from its check until it is in place.
    std::vector<std::unique_ptr<CVerifiedFile>> held;
    for (const auto& file : files) {
        if (!IsProgramFileName(file.second))
            continue;
        held.emplace_back(new CVerifiedFile);
        SignatureResult check = held.back()->Verify(file.first.c_str());
        if (check != kSignatureTrusted) {
            WriteLauncherLog(L"archive %s: %s refused (%hs)", archivePath.c_str(), file.second.c_str(),
                             SignatureResultText(check));
            held.clear();
            DeleteFolderTree(staging.c_str());
            return 0;
        }
    }
    int result = 1;
    for (const std::wstring& entry : folders)
        CreateDirectoryTree((destination + L"\\" + entry).c_str());
    for (const auto& file : files) {
        std::wstring target = destination + L"\\" + file.second;
        CreateDirectoryTree(target.substr(0, target.find_last_of(L'\\')).c_str());
        SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (!MoveFileExW(file.first.c_str(), target.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH)) {
            WriteLauncherLog(L"archive %s: %s not moved into place (%lu)", archivePath.c_str(), file.second.c_str(),
                             GetLastError());
            result = 0;
            break;
        }
    }
    held.clear();
    DeleteFolderTree(staging.c_str());
    return result;
}
