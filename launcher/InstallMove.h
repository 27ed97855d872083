// The install journal (InstallJournal.h) on the system's file calls, and
// what the launcher does with its outcome: the log, and a box when a
// roll-back could not be finished.
#pragma once

#include <windows.h>

#include <string>

#include "launcher/InstallJournal.h"

class CSystemFileOps : public InstallFileOps
{
public:
    PathKind Look(const std::wstring& path) override;
    bool MoveAside(const std::wstring& from, const std::wstring& to) override;
    bool MoveIn(const std::wstring& from, const std::wstring& to) override;
    bool RemoveFile(const std::wstring& path) override;
    bool MakeFolder(const std::wstring& path) override;
    bool RemoveFolder(const std::wstring& path) override;
    bool AppendJournal(const std::wstring& path, const std::wstring& line) override;
    bool ReadJournal(const std::wstring& path, std::vector<std::wstring>& lines) override;
    unsigned long LastError() override { return m_lastError; }

private:
    bool Done(BOOL succeeded);

    DWORD m_lastError = 0;
};

// Logs the outcome's problems; a roll-back left unfinished is also shown
// (owner: the box's owner). what: "archive <path>" or the like.
void ReportInstallOutcome(HWND owner, const std::wstring& what, const InstallOutcome& outcome);

// Finishes or undoes the journal an earlier install left in the program
// folder. False when that could not be done (logged and shown): the folder
// may then be half updated, and nothing is to run from it or be installed
// into it until a later start has finished the journal.
bool RecoverInstall(HWND owner, const std::wstring& programFolder);
