#include "launcher/InstallMove.h"

#include "classlib/Handle.h"
#include "classlib/window/MessageBox.h"
#include "launcher/CodeSignature.h"
#include "launcher/InstallGuard.h"
#include "launcher/LauncherSettings.h"
#include "launcher/LauncherUtils.h"
#include "launcher/PackageRules.h"
#include "launcher/PlainName.h"

namespace {

JournalLineHook g_journalLineHook = nullptr;  // set by tests before an install

// The running launcher's own file name.
std::wstring OwnProgramName()
{
    wchar_t path[MAX_PATH * 2] = {};
    DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH * 2);
    return FileNameOf(std::wstring(path, length));
}

}  // namespace

bool CSystemFileOps::Done(BOOL succeeded)
{
    if (!succeeded)
        m_lastError = GetLastError();
    return succeeded != FALSE;
}

PathKind CSystemFileOps::Look(const std::wstring& path)
{
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return PathKind::None;
    if (IsLinkPath(path.c_str()))
        return PathKind::Link;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? PathKind::Folder : PathKind::File;
}

// Wine 8 moves and removes what a link points to, not the link: a link is
// moved by no call here, and removed only as itself (RemoveOwnName).
bool CSystemFileOps::MoveAside(const std::wstring& from, const std::wstring& to)
{
    if (IsLinkPath(from.c_str())) {
        m_lastError = ERROR_CANT_RESOLVE_FILENAME;
        return false;
    }
    return Done(MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH));
}

bool CSystemFileOps::MoveIn(const std::wstring& from, const std::wstring& to)
{
    if (IsLinkPath(from.c_str())) {
        m_lastError = ERROR_CANT_RESOLVE_FILENAME;
        return false;
    }
    // The place is empty by now: what stood there was moved aside.
    return Done(MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH));
}

bool CSystemFileOps::RemoveFile(const std::wstring& path) { return Done(RemoveOwnName(path.c_str())); }

bool CSystemFileOps::MakeFolder(const std::wstring& path) { return Done(CreateDirectoryW(path.c_str(), nullptr)); }

bool CSystemFileOps::RemoveFolder(const std::wstring& path) { return Done(RemoveOwnName(path.c_str())); }

bool CSystemFileOps::AppendJournal(const std::wstring& path, const std::wstring& line)
{
    bool written = false;
    {
        CHandle file(CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr));
        if (!Done(file.IsValid()))
            return false;
        std::wstring text = line + L"\n";
        DWORD size = DWORD(text.size() * sizeof(wchar_t));
        DWORD bytes = 0;
        written = Done(WriteFile(file, text.data(), size, &bytes, nullptr) && bytes == size && FlushFileBuffers(file));
    }
    if (written && g_journalLineHook != nullptr)
        g_journalLineHook(line);
    return written;
}

JournalState CSystemFileOps::ReadJournal(const std::wstring& path, std::vector<std::wstring>& lines)
{
    lines.clear();
    // Without write sharing: a journal someone still writes is in use.
    CHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsValid()) {
        // Only where nothing stands is there no journal; one held by another
        // program is read at a later start; one that cannot be read for any
        // other reason is no journal to act on, and is refused as one
        // without a line.
        m_lastError = GetLastError();
        if (m_lastError == ERROR_FILE_NOT_FOUND || m_lastError == ERROR_PATH_NOT_FOUND)
            return JournalState::None;
        return m_lastError == ERROR_SHARING_VIOLATION || m_lastError == ERROR_LOCK_VIOLATION ? JournalState::InUse
                                                                                               : JournalState::Read;
    }
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file, &size) || size.QuadPart > (4 << 20))
        return JournalState::Read;  // larger than an install writes: refused as a journal without a line
    std::wstring text(size_t(size.QuadPart) / sizeof(wchar_t), L'\0');
    DWORD read = 0;
    if (!text.empty() && !ReadFile(file, &text[0], DWORD(text.size() * sizeof(wchar_t)), &read, nullptr)) {
        m_lastError = GetLastError();
        return m_lastError == ERROR_LOCK_VIOLATION ? JournalState::InUse : JournalState::Read;
    }
    text.resize(read / sizeof(wchar_t));
    size_t start = 0;
    for (size_t end = text.find(L'\n'); end != std::wstring::npos; end = text.find(L'\n', start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return JournalState::Read;
}

bool CSystemFileOps::EmptyFolder(const std::wstring& path)
{
    if (DeleteFolderTree(path.c_str()))
        return Done(CreateDirectoryW(path.c_str(), nullptr));
    m_lastError = GetLastError();
    // A link that stays is not emptied: what it points to is not the launcher's.
    if (IsLinkPath(path.c_str()))
        return false;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    bool empty = true;
    do {
        std::wstring name = found.cFileName;
        empty = name == L"." || name == L"..";
    } while (empty && FindNextFileW(search, &found));
    FindClose(search);
    return empty;
}

bool CSystemFileOps::MayMoveBack(const std::wstring& aside, const std::wstring& relative)
{
    std::wstring client;
    if (EntryNameKey(relative) == EntryNameKey(kProductRecordEntry))
        return RecordFileFault(aside, client) == nullptr;
    CVerifiedFile file;
    if (!file.Hold(aside.c_str(), kHoldMovable))
        return Done(FALSE);
    if (!file.IsProgram() && !IsProgramFileName(relative))
        return true;
    return file.Verify() == kSignatureTrusted && file.IsSignedAs(FileNameOf(relative));
}

std::wstring CSystemFileOps::RecordClientOf(const std::wstring& path)
{
    ProductRecord record;
    if (!ReadProductRecord(path.c_str(), record))
        return std::wstring();
    return RecordClient(record).Str();
}

const char* RecordFileFault(const std::wstring& path, std::wstring& client)
{
    ProductRecord values;
    if (!ReadProductRecord(path.c_str(), values))
        return "a product record too short to read";
    if (const char* fault = RecordFolderFault(values))
        return fault;
    CStringW name = RecordClient(values);
    client = name.Str();
    if (const char* fault = RecordClientFault(name))
        return fault;
    if (EntryNameKey(client) == EntryNameKey(OwnProgramName()))
        return "the launcher as the client";
    return nullptr;
}

void SetJournalLineHook(JournalLineHook hook) { g_journalLineHook = hook; }

namespace {

// An undo step that was passed over, as the user reads it.
CStringW UndoStepText(const InstallProblem& problem)
{
    const wchar_t* format = nullptr;
    switch (problem.step) {
    case UndoStep::RemoveNewFolder: format = L"새 폴더 삭제: %s"; break;
    case UndoStep::RemoveNewFile: format = L"새 파일 삭제: %s"; break;
    case UndoStep::MoveBack: format = L"이전 파일 복원: %s"; break;
    case UndoStep::ReadLine: format = L"설치 기록의 줄 읽기: %s"; break;
    case UndoStep::RemoveJournal: format = L"설치 기록 삭제: %s"; break;
    case UndoStep::None: break;
    }
    CStringW text;
    text.Format(format != nullptr ? format : L"%s", (format != nullptr ? problem.name : problem.what).c_str());
    if (!problem.link.empty()) {
        CStringW link;
        link.Format(L"\n    (%s 폴더가 링크라서 하지 않았습니다. 이 링크를 지워 주십시오.)", problem.link.c_str());
        text += link;
    }
    return text;
}

// A link the system cannot remove as itself (Wine removes none) is named:
// only a person can take it away.
void ShowLinkToRemove(HWND owner, const std::wstring& link)
{
    WriteLauncherLog(L"the link %s stands in the launcher's folders and cannot be removed; it is shown to the user",
                     link.c_str());
    CStringW text;
    text.Format(L"%s 업데이트 폴더에 지울 수 없는 링크가 있습니다.\n이 링크를 지워 주십시오.\n\n%s", Settings().title,
                link.c_str());
    ShowMessageBox(owner, text, Settings().title, MB_OK | MB_ICONWARNING);
}

}  // namespace

void ReportInstallOutcome(HWND owner, const std::wstring& what, const InstallOutcome& outcome)
{
    for (const InstallProblem& problem : outcome.failed)
        WriteLauncherLog(L"%s: %s failed (%lu)", what.c_str(), problem.what.c_str(), problem.code);
    for (const InstallProblem& problem : outcome.leftover)
        WriteLauncherLog(L"%s: %s failed (%lu); it is left for a later start", what.c_str(), problem.what.c_str(),
                         problem.code);
    for (const InstallProblem& problem : outcome.undoFailed)
        WriteLauncherLog(L"%s: %s failed (%lu); passed over, the journal is set aside as %s", what.c_str(),
                         problem.what.c_str(), problem.code, kRefusedWorkFolder);
    if (!outcome.installed && !outcome.failed.empty() && outcome.undoFailed.empty())
        WriteLauncherLog(L"%s: every step undone, the program folder is as it was", what.c_str());
    if (!outcome.installed && !outcome.undoFailed.empty()) {
        // Told once: the journal is set aside, no later start tries again.
        CStringW text;
        text.Format(L"%s 업그레이드를 모두 되돌리지 못했습니다.\n나머지는 되돌렸습니다.\n\n남은 것:", Settings().title);
        for (const InstallProblem& problem : outcome.undoFailed)
            text += L"\n" + UndoStepText(problem);
        ShowMessageBox(owner, text, Settings().title, MB_OK | MB_ICONERROR);
    }
}

bool RecoverInstall(HWND owner, const std::wstring& programFolder)
{
    // Another launcher that downloads, unpacks or undoes into this folder
    // owns its journal and staging folder until it is done.
    CInstallGuard guard(programFolder);
    if (!guard.IsHeld()) {
        WriteLauncherLog(L"another launcher is installing into %s; nothing done", programFolder.c_str());
        return false;
    }
    CSystemFileOps ops;
    InstallMover mover(ops, programFolder);
    bool hadJournal = false;
    InstallOutcome outcome = mover.Recover(hadJournal);
    std::wstring what = L"unfinished install in " + programFolder;
    std::wstring work = programFolder + L"\\" + kInstallWorkFolder;
    if (outcome.inUse) {
        // Not damaged: read again at the next start, when its holder may be gone.
        WriteLauncherLog(L"%s: the journal is in use by another program (%lu); nothing done, the next start reads it",
                         what.c_str(), ops.LastError());
        CStringW text;
        text.Format(L"%s 지난 업데이트를 아직 확인하지 못했습니다.\n다른 프로그램이 설치 기록을 사용하고 있습니다. "
                    L"다음 실행 때 다시 확인합니다.\n\n%s\\journal",
                    Settings().title, work.c_str());
        ShowMessageBox(owner, text, Settings().title, MB_OK | MB_ICONWARNING);
        return false;
    }
    bool installable = true;
    if (!hadJournal) {
        // Old files an earlier install could not remove yet.
        if (GetFileAttributesW(work.c_str()) != INVALID_FILE_ATTRIBUTES)
            DeleteFolderTree(work.c_str());
    } else if (!outcome.refused.empty()) {
        // Not the journal of an install: it does nothing, and blocks nothing.
        WriteLauncherLog(L"%s: journal refused (%s); set aside as %s, nothing done by it", what.c_str(), outcome.refused.c_str(),
                         kRefusedWorkFolder);
        for (const InstallProblem& problem : outcome.leftover)
            WriteLauncherLog(L"%s: %s failed (%lu)", what.c_str(), problem.what.c_str(), problem.code);
    } else {
        WriteLauncherLog(L"%s: %s", what.c_str(), outcome.installed ? L"finished" : L"undone");
        ReportInstallOutcome(owner, what, outcome);
        installable = outcome.installed || !outcome.JournalKept();
    }
    // A link in the install folder keeps every install out until a person
    // removes it; one in the folder a journal is set aside into keeps the
    // journal from being kept there.
    std::wstring workLink = FindLink(work.c_str());
    std::wstring link = workLink;
    if (link.empty() && hadJournal && (!outcome.refused.empty() || !outcome.undoFailed.empty()))
        link = FindLink((programFolder + L"\\" + kRefusedWorkFolder).c_str());
    if (!link.empty())
        ShowLinkToRemove(owner, link);
    return installable && workLink.empty();
}
