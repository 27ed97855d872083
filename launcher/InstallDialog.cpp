#include "launcher/InstallDialog.h"

#include <cwchar>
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

// The product record's entry as EntryNameKey spells it.
const wchar_t kRecordKey[] = L"CONFIG\\RUVO.DAT";

typedef std::vector<std::pair<std::wstring, std::wstring>> StagedFiles;  // staged path, relative name

// A name for the log line: control characters (a NUL too) as \xNN.
std::wstring Printable(const std::wstring& name)
{
    std::wstring text;
    for (wchar_t c : name) {
        if (c < 0x20 || c == 0x7F) {
            wchar_t escape[8];
            swprintf(escape, 8, L"\\x%02X", unsigned(c));
            text += escape;
        } else {
            text += c;
        }
    }
    return text;
}

// A package that brings a product record brings the client it names: a
// plain program name whose file, from the package or already in the program
// folder, passes the signer check. A record too short to read names nothing;
// the launcher's next start refuses it as damaged.
bool PackageClientIsTrusted(const StagedFiles& files, const std::wstring& destination, std::wstring& client)
{
    const std::wstring* record = nullptr;
    for (const auto& file : files)
        if (EntryNameKey(file.second) == kRecordKey)
            record = &file.first;
    ProductRecord values;
    if (record == nullptr || !ReadProductRecord(record->c_str(), values))
        return true;
    CStringW name = RecordText(values, ProductRecord::MainProgram);
    client = name.IsEmpty() ? kDefaultMainProgram : name.GetString();
    if (!IsPlainProgramName(client))
        return false;
    for (const auto& file : files) {
        // A staged ".exe" was checked with the package's other programs.
        if (EntryNameKey(file.second) == EntryNameKey(client))
            return true;
    }
    CVerifiedFile installed;
    return installed.Verify((destination + L"\\" + client).c_str()) == kSignatureTrusted;
}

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
            if (e.cause == CZipException::kBadName) {
                WriteLauncherLog(L"archive %s refused: entry \"%s\" (%hs)", archivePath.c_str(),
                                 Printable(e.entry).c_str(), e.reason);
                return 0;
            }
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
    StagedFiles files;
    std::vector<std::wstring> folders;  // relative names of folder entries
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
        if (e.cause == CZipException::kBadName)
            WriteLauncherLog(L"archive %s refused: entry \"%s\" (%hs)", archivePath.c_str(),
                             Printable(e.entry).c_str(), e.reason);
        else
            WriteLauncherLog(L"archive %s refused: entry %d failed (cause %d)", archivePath.c_str(), m_entriesDone,
                             e.cause);
        zip.Close();
        DeleteFolderTree(staging.c_str());
        return 0;
    }
    zip.Close();

    // Every staged file is held, denying writers, from its check until it is
    // in place. Held files may be moved: the launcher writes the program
    // folder with the user's own rights, so whoever could swap a staged file
    // could write the program folder as well (an installer, which may run
    // with more rights, is held in place instead).
    std::vector<std::unique_ptr<CVerifiedFile>> held;
    auto refuse = [&](const std::wstring& entry, const char* reason) {
        WriteLauncherLog(L"archive %s refused: %s (%hs)", archivePath.c_str(), Printable(entry).c_str(), reason);
        held.clear();
        DeleteFolderTree(staging.c_str());
        return 0;
    };
    for (const auto& file : files) {
        held.emplace_back(new CVerifiedFile);
        CVerifiedFile& staged = *held.back();
        if (!staged.Hold(file.first.c_str(), kHoldMovable))
            return refuse(file.second, "cannot be held");
        // A program is told by its content; a program's name without one is checked all the same.
        if (!staged.IsProgram() && !IsProgramFileName(file.second))
            continue;
        SignatureResult check = staged.Verify();
        if (check != kSignatureTrusted)
            return refuse(file.second, SignatureResultText(check));
    }
    std::wstring client;
    if (!PackageClientIsTrusted(files, destination, client))
        return refuse(L"the record's client \"" + client + L"\"", "not a plain program name, or not trusted");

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
