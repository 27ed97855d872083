// The outside programs the wizards start through the shell, not waiting for
// them: the system's sound settings and the camera troubleshooting program.
// The start goes through a replaceable function, so that tests see what
// would be started.
#pragma once

#include <windows.h>

// verb null: the default verb; parameters null: none.
typedef void (*WizardShellRun)(const wchar_t* verb, const wchar_t* file, const wchar_t* parameters, int show);
extern WizardShellRun g_wizardShellRun;

// "<system>\control.exe" with "mmsys.cpl sounds" on Vista or later, else
// "<system>\sndvol32.exe".
void RunSoundSettings();
// "<folder of the host program>\files\amcap.exe", empty parameters.
void RunCaptureProgram();
