// The launcher's daily log and its folder functions.
#pragma once

#include <windows.h>

#include <string>

#include "classlib/String.h"

// Removes the folder with everything below it; read-only files go too.
// 0 when something could not be deleted (what could not stays). A link
// (a reparse point: junction, symbolic link, mount point), the folder itself
// or anything below it, is removed as the link, never entered: what it
// points to stays as it is, and where the system offers no way to remove
// the link itself it stays too.
int DeleteFolderTree(const wchar_t* path);

// Whether path names a link: a reparse point, or a name that the system
// opens at another place than its own (a Unix link that Wine does not mark
// as a reparse point). False when nothing is there.
bool IsLinkPath(const wchar_t* path);
// Removes the file or the link at path under its own name, never what a
// link points to; 0 when it cannot (the error is the system's last error).
int RemoveOwnName(const wchar_t* path);
// The first link at path or below it (IsLinkPath), found without entering
// one; empty when there is none.
std::wstring FindLink(const wchar_t* path);
// Where the system finds path, links followed (GetFinalPathNameByHandle:
// "\\?\C:\..."); empty when nothing is there.
std::wstring FinalPathOf(const wchar_t* path);

// "<documents>\<product folder>\Log".
CStringW LauncherLogFolder();
// One line "[RUVORUN] " + the formatted text (msvcrt's wide rules), at most
// 4,095 characters, into "RUVORUN_YYYYMMDD.log" of the log folder.
void WriteLauncherLog(const wchar_t* format, ...);
