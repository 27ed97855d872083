// What the launcher's tests share: product records, file times, and the
// launcher's folders pointed at a scratch tree. Included by the tests only.
#pragma once

#include <windows.h>

#include <string>

#include "classlib/Handle.h"
#include "foundation/AppUtils.h"
#include "launcher/InstallMove.h"
#include "launcher/LauncherSettings.h"
#include "launcher/LauncherUtils.h"
#include "testsupport/TestFolders.h"
#include "testsupport/UnixShell.h"

namespace launcher_test {

using testsupport::FileExists;
using testsupport::ProgramFolder;
using testsupport::ReadBytes;
using testsupport::ScratchFolder;
using testsupport::WriteBytes;

// A record file as the installer writes it: 465 bytes of its own, the record,
// and a tail the launcher never touches.
inline std::string RecordFile(const ProductRecord& record, size_t tail = 16)
{
    return std::string(ProductRecord::FileOffset, 'H') +
           std::string(reinterpret_cast<const char*>(record.Bytes()), ProductRecord::Size) + std::string(tail, 'T');
}

inline ProductRecord MakeRecord(const std::string& folder, const std::string& version, const std::string& server)
{
    ProductRecord record;
    record.SetText(ProductRecord::DisplayName, "Halvenix");
    record.SetText(ProductRecord::ProductFolder, folder);
    record.SetText(ProductRecord::InstalledVersion, version);
    record.SetText(ProductRecord::TitleVersion, "2.1");
    record.SetText(ProductRecord::ServerIP, server);
    return record;
}

inline void SetFileTimeSeconds(const std::wstring& path, LONGLONG secondsFromNow)
{
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER t;
    t.LowPart = now.dwLowDateTime;
    t.HighPart = now.dwHighDateTime;
    t.QuadPart += ULONGLONG(secondsFromNow * 10000000LL);
    FILETIME when = {t.LowPart, t.HighPart};
    CHandle file(
        CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    SetFileTime(file, nullptr, nullptr, &when);
}

// Points the launcher at a scratch tree: program\, appdata\, documents\.
inline void UseFolders(const ScratchFolder& root)
{
    LauncherFolders& folders = Folders();
    folders.program = CStringW(root.File(L"program").c_str());
    folders.localAppData = CStringW(root.File(L"appdata").c_str());
    folders.documents = CStringW(root.File(L"documents").c_str());
    CreateDirectoryTree(folders.program);
    CreateDirectoryTree(folders.localAppData);
    CreateDirectoryTree(folders.documents);
    LaunchArguments() = LaunchArgs();
    Settings() = LauncherSettings();
}

// Links are made and removed on the host's side (docs/platform.md, "Unix
// links under Wine 8"): a shell command of the host, run from root's
// folder, and its exit code; a path as its argument.
inline int RunOnHost(const ScratchFolder& root, const std::string& command)
{
    return testsupport::RunUnixCommand(command, root.File(L"unix.result"), 20000);
}
inline std::string HostArgument(const std::wstring& path) { return "'" + testsupport::UnixPath(path) + "'"; }

// The real file calls until a given step, after which the process is gone:
// nothing more is done, not even the roll-back. dieAfterMoveInto: the
// process is gone once a file was moved into that path instead.
class DyingFileOps : public CSystemFileOps
{
public:
    explicit DyingFileOps(int dieAt, const std::wstring& dieAfterMoveInto = std::wstring())
        : m_left(dieAt), m_dieAfter(dieAfterMoveInto)
    {
    }
    bool died() const { return m_left < 0; }

    bool MoveAside(const std::wstring& from, const std::wstring& to) override
    {
        return Live() && CSystemFileOps::MoveAside(from, to);
    }
    bool MoveIn(const std::wstring& from, const std::wstring& to) override
    {
        if (!Live() || !CSystemFileOps::MoveIn(from, to))
            return false;
        if (to == m_dieAfter)
            m_left = 0;
        return true;
    }
    bool RemoveFile(const std::wstring& path) override { return Live() && CSystemFileOps::RemoveFile(path); }
    bool MakeFolder(const std::wstring& path) override { return Live() && CSystemFileOps::MakeFolder(path); }
    bool RemoveFolder(const std::wstring& path) override { return Live() && CSystemFileOps::RemoveFolder(path); }
    bool AppendJournal(const std::wstring& path, const std::wstring& line) override
    {
        return Live() && CSystemFileOps::AppendJournal(path, line);
    }

private:
    bool Live() { return m_left-- > 0; }
    int m_left;
    std::wstring m_dieAfter;
};

}  // namespace launcher_test
