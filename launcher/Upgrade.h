// The upgrade step: fetches the package the update server names into the
// user's Upgrade folder and applies it (a program is run, anything else is
// unpacked over the program folder), then removes the folder again.
#pragma once

#include <windows.h>

#include "classlib/String.h"
#include "launcher/PackageName.h"

// The system's version, read once at start; a test sets another.
SystemVersion& RunningSystem();

// 1 when the package was applied; 0 when the client runs, the name is not a
// plain file name, or the download, the check or the installation failed.
// owner: the window that owns its message box.
int RunUpgrade(HWND owner, const CStringW& serverAddress, const CStringW& packageName);

// Removes the Upgrade folder with all it holds and creates it afresh, so an
// installer never runs beside files that someone placed there.
bool PrepareUpgradeFolder();
