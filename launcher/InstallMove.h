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
    JournalState ReadJournal(const std::wstring& path, std::vector<std::wstring>& lines) override;
    bool EmptyFolder(const std::wstring& path) override;
    bool MayMoveBack(const std::wstring& aside, const std::wstring& relative) override;
    std::wstring RecordClientOf(const std::wstring& path) override;
    unsigned long LastError() override { return m_lastError; }

private:
    bool Done(BOOL succeeded);

    DWORD m_lastError = 0;
};

// What an install refuses in a product record file, null when nothing: a
// record the launcher's start would not take (too short to read, a product
// folder or a client it refuses) or one naming the running launcher as its
// client. client: the client it names, once read.
const char* RecordFileFault(const std::wstring& path, std::wstring& client);

// Called on the installing thread once each journal line is on the disk
// and the journal closed; null for none. Tests act through it at a chosen
// line of a real install.
typedef void (*JournalLineHook)(const std::wstring& line);
void SetJournalLineHook(JournalLineHook hook);

// Logs the outcome's problems; what a roll-back passed over is also shown,
// step by step in the program's language (owner: the box's owner). what:
// "archive <path>" or the like.
void ReportInstallOutcome(HWND owner, const std::wstring& what, const InstallOutcome& outcome);

// Finishes or undoes the journal an earlier install left in the program
// folder, holding the folder's install guard (InstallGuard.h); a journal
// that fails its checks is set aside and logged, and does nothing. An undo
// step that cannot be taken (one through a link among them) is passed over,
// logged and shown with what is left, once: the journal is set aside. A
// journal another program holds open is left as it is, and the user told
// that the last update could not be checked yet; a link in the launcher's
// folders that the system cannot remove is named in a box. False when
// another launcher holds the guard, or when the journal could not be read,
// ended or set aside, or a link stands in the install folder: nothing is to
// be installed into the folder until a later start has, but the program that
// is there may still start.
bool RecoverInstall(HWND owner, const std::wstring& programFolder);
