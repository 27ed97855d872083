// The one road of every message box of the suite.
//
// Windows call ShowMessageBox instead of the system's MessageBoxW. A test
// installs a handler that records the text and returns a scripted answer,
// so no box ever waits for a person during a test run.
#pragma once

#include <windows.h>

typedef int (*MessageBoxHandler)(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type);

// Shows the box through the installed handler, or the system's box when none
// is installed. Returns the button chosen (IDOK, IDYES, ...), 0 on failure.
int ShowMessageBox(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type);

// Installs a handler for every thread of the process; null restores the
// system's box. Returns the handler that was installed before.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);
