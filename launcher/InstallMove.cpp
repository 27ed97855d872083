#include "launcher/InstallMove.h"

#include "classlib/Handle.h"
#include "classlib/window/MessageBox.h"
#include "launcher/CodeSignature.h"
#include "launcher/LauncherSettings.h"
#include "launcher/LauncherUtils.h"
#include "launcher/PackageRules.h"
#include "launcher/PlainName.h"

namespace {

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
    CHandle file(CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr));
    if (!Done(file.IsValid()))
        return false;
    std::wstring text = line + L"\n";
    DWORD size = DWORD(text.size() * sizeof(wchar_t));
    DWORD written = 0;
    return Done(WriteFile(file, text.data(), size, &written, nullptr) && written == size && FlushFileBuffers(file));
}

bool CSystemFileOps::ReadJournal(const std::wstring& path, std::vector<std::wstring>& lines)
{
    lines.clear();
    CHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsValid()) {
        // Only where nothing stands is there no journal; one that cannot be
        // read is no journal to act on, and is refused as one without a line.
        DWORD error = GetLastError();
        return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
    }
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file, &size) || size.QuadPart > (4 << 20))
        return true;  // larger than an install writes: refused as a journal without a line
    std::wstring text(size_t(size.QuadPart) / sizeof(wchar_t), L'\0');
    DWORD read = 0;
    if (!text.empty() && !ReadFile(file, &text[0], DWORD(text.size() * sizeof(wchar_t)), &read, nullptr))
        return true;
    text.resize(read / sizeof(wchar_t));
    size_t start = 0;
    for (size_t end = text.find(L'\n'); end != std::wstring::npos; end = text.find(L'\n', start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return true;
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
            text += CStringW((L"\n" + problem.what).c_str());
        ShowMessageBox(owner, text, Settings().title, MB_OK | MB_ICONERROR);
    }
}

bool RecoverInstall(HWND owner, const std::wstring& programFolder)
{
    CSystemFileOps ops;
    InstallMover mover(ops, programFolder);
    bool hadJournal = false;
    InstallOutcome outcome = mover.Recover(hadJournal);
    if (!hadJournal) {
        // Old files an earlier install could not remove yet.
        std::wstring work = programFolder + L"\\" + kInstallWorkFolder;
        if (GetFileAttributesW(work.c_str()) != INVALID_FILE_ATTRIBUTES)
            DeleteFolderTree(work.c_str());
        return true;
    }
    std::wstring what = L"unfinished install in " + programFolder;
    if (!outcome.refused.empty()) {
        // Not the journal of an install: it does nothing, and blocks nothing.
        WriteLauncherLog(L"%s: journal refused (%s); set aside as %s, nothing done by it", what.c_str(), outcome.refused.c_str(),
                         kRefusedWorkFolder);
        for (const InstallProblem& problem : outcome.leftover)
            WriteLauncherLog(L"%s: %s failed (%lu)", what.c_str(), problem.what.c_str(), problem.code);
        return true;
    }
    WriteLauncherLog(L"%s: %s", what.c_str(), outcome.installed ? L"finished" : L"undone");
    ReportInstallOutcome(owner, what, outcome);
    return outcome.installed || !outcome.JournalKept();
}
