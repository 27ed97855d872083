#include "launcher/InstallDialog.h"

#include <algorithm>
#include <cwchar>
#include <map>
#include <memory>
#include <vector>

#include "classlib/window/MessageBox.h"
#include "foundation/AppUtils.h"
#include "launcher/CodeSignature.h"
#include "launcher/InstallGuard.h"
#include "launcher/InstallMove.h"
#include "launcher/LauncherSettings.h"
#include "launcher/LauncherUtils.h"
#include "launcher/PackageRules.h"
#include "launcher/ZipArchive.h"
#include "resources/RuvoRunResource.h"

namespace {

InstallDialog* g_current = nullptr;  // UI thread only

const wchar_t kNoCentralDirectory[] =
    L"The central directory was not found. If you're opening a multi-disk archive, make sure you have "
    L"inserted the last disk. Retry?";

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

// A package that brings a product record brings one the launcher's next
// start takes, read as the start reads it, and the client it names: one of
// the product's programs, never the launcher, whose file, from the package
// or already in the program folder, passes the signer check under its own
// name. Null when the package may go in, else why not.
const char* PackageRecordFault(const StagedFiles& files, const std::wstring& destination, std::wstring& client)
{
    const std::wstring* record = nullptr;
    for (const auto& file : files)
        if (EntryNameKey(file.second) == EntryNameKey(kProductRecordEntry))
            record = &file.first;
    if (record == nullptr)
        return nullptr;
    if (const char* fault = RecordFileFault(*record, client))
        return fault;
    for (const auto& file : files) {
        // A staged program was checked with the package's other programs.
        if (EntryNameKey(file.second) == EntryNameKey(client))
            return nullptr;
    }
    CVerifiedFile installed;
    if (installed.Verify((destination + L"\\" + client).c_str()) != kSignatureTrusted || !installed.IsSignedAs(client))
        return "a client that is not a trusted program of the product";
    return nullptr;
}

// The system's file calls, and a staged file's hold ends once it is in
// place: a new file the roll-back removes must go at once, not when its
// last handle closes.
class CHeldFileOps : public CSystemFileOps
{
public:
    explicit CHeldFileOps(std::map<std::wstring, CVerifiedFile*>& held) : m_held(held) {}
    bool MoveIn(const std::wstring& from, const std::wstring& to) override
    {
        if (!CSystemFileOps::MoveIn(from, to))
            return false;
        auto found = m_held.find(from);
        if (found != m_held.end())
            found->second->Release();
        return true;
    }

private:
    std::map<std::wstring, CVerifiedFile*>& m_held;
};

// The free bytes of the disk that holds path; 0 when unknown.
unsigned long long FreeBytes(const std::wstring& path)
{
    ULARGE_INTEGER available;
    return GetDiskFreeSpaceExW(path.c_str(), &available, nullptr, nullptr) ? available.QuadPart : 0;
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
    // Held until the package is in place or undone; another launcher's
    // install keeps its staging folder and journal to itself meanwhile.
    CInstallGuard guard(destination);
    if (!guard.IsHeld()) {
        WriteLauncherLog(L"archive %s not installed: another launcher is installing into %s", archivePath.c_str(),
                         destination.c_str());
        return 0;
    }
    DeleteFolderTree(staging.c_str());
    // An install that an earlier run left unfinished is finished or undone first.
    if (!RecoverInstall(m_hWnd, destination))
        return 0;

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
            if (e.cause == CZipException::kBadDirectory) {
                WriteLauncherLog(L"archive %s refused: its central directory cannot be read to its end",
                                 archivePath.c_str());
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

    // What the package would bring is judged before any of it is written.
    int count = zip.GetCount();
    std::vector<unsigned long long> sizes;
    for (int i = 0; i < count; ++i) {
        KindFault kind = CheckEntryKind(zip.GetName(i), zip.IsFolder(i));
        if (kind != KindFault::None) {
            WriteLauncherLog(L"archive %s refused: entry \"%s\" (%hs)", archivePath.c_str(),
                             Printable(zip.GetName(i)).c_str(), KindFaultText(kind));
            return 0;
        }
        sizes.push_back(zip.GetDeclaredSize(i));
    }
    size_t atFault = 0;
    unsigned long long room = std::min(FreeBytes(folder), FreeBytes(destination));
    SizeFault size = CheckDeclaredSizes(sizes, room, atFault);
    if (size != SizeFault::None) {
        std::wstring entry = atFault < sizes.size() ? Printable(zip.GetName(int(atFault))) : L"the whole package";
        WriteLauncherLog(L"archive %s refused: %s (%hs; %llu bytes free)", archivePath.c_str(), entry.c_str(),
                         SizeFaultText(size), room);
        return 0;
    }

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
        if (!IsShippedProgram(file.second))
            return refuse(file.second, "a program under a name the product does not ship");
        SignatureResult check = staged.Verify();
        if (check != kSignatureTrusted)
            return refuse(file.second, SignatureResultText(check));
        if (!staged.IsSignedAs(FileNameOf(file.second)))
            return refuse(file.second, "signed as another program");
    }
    std::wstring client;
    if (const char* fault = PackageRecordFault(files, destination, client))
        return refuse(client.empty() ? std::wstring(kProductRecordEntry) : L"the record's client \"" + client + L"\"", fault);

    std::vector<StagedEntry> moves;
    std::map<std::wstring, CVerifiedFile*> holds;
    for (size_t i = 0; i < files.size(); ++i) {
        moves.push_back(StagedEntry{files[i].first, files[i].second});
        holds[files[i].first] = held[i].get();
    }
    CHeldFileOps ops(holds);
    InstallMover mover(ops, destination);
    InstallOutcome outcome = mover.Install(folders, moves, kProductRecordEntry);
    ReportInstallOutcome(m_hWnd, L"archive " + archivePath, outcome);
    held.clear();
    DeleteFolderTree(staging.c_str());
    return outcome.installed ? 1 : 0;
}
