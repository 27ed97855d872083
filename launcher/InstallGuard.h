// One launcher at a time writes into a program folder. While one downloads,
// unpacks, moves a package in or undoes an install, another start (a second
// double-click, the launcher of another session) touches neither the
// journal nor the staging folders. The guard is a named mutex keyed by the
// program folder as the file system finds it (its final path, links and
// short names resolved, letter case folded as the launcher's name key
// folds it), held for as long as a step writes into the folder. The thread
// that holds it may take it again: the start holds it across the install.
#pragma once

#include <string>

#include "classlib/Handle.h"

class CInstallGuard
{
public:
    explicit CInstallGuard(const std::wstring& programFolder);
    ~CInstallGuard() { Release(); }
    CInstallGuard(const CInstallGuard&) = delete;
    CInstallGuard& operator=(const CInstallGuard&) = delete;

    // False while another launcher, or another thread, holds the folder's guard.
    bool IsHeld() const { return m_held; }
    // Gives the guard back before the object goes.
    void Release();

private:
    CHandle m_mutex;
    bool m_held = false;
};

// The name of a program folder's guard.
std::wstring InstallGuardName(const std::wstring& programFolder);
