// The launcher's daily log and its folder functions.
#pragma once

#include <windows.h>

#include "classlib/String.h"

// Removes the folder with everything below it; read-only files go too.
// 0 when something could not be deleted (what could not stays).
int DeleteFolderTree(const wchar_t* path);

// "<documents>\<product folder>\Log".
CStringW LauncherLogFolder();
// One line "[RUVORUN] " + the formatted text (msvcrt's wide rules), at most
// 4,095 characters, into "RUVORUN_YYYYMMDD.log" of the log folder.
void WriteLauncherLog(const wchar_t* format, ...);
