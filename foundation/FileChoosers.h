// The shell's folder browser and the file-open dialog, as the options pages
// use them.
#pragma once

#include <windows.h>

#include "classlib/String.h"

// 1 and the chosen folder in folder when the user confirms; 0 on cancel, with
// folder unchanged. The browser starts at initialFolder.
int BrowseForFolder(HWND owner, const wchar_t* initialFolder, const wchar_t* title, CStringW& folder);

// 1 and the chosen full path in path; 0 on cancel. The third argument is not read.
int ChooseFileToOpen(HWND parent, CStringW& path, const wchar_t* unused, const wchar_t* filter);
