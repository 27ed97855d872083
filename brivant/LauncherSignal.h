// The start signal to the launcher RuvoRun, which starts the program with
// its comma-separated parameters and waits for a datagram on local UDP port
// 8152 whose first byte is 1 before it ends.
#pragma once

#include <string>

// True when the command line carries the launcher's parameters after the
// program's own name (a text with commas, "Halvenix,Orvel,<folder>,").
bool StartedByLauncher(const std::wstring& commandLine);

// Sends the signal when the program was started by the launcher; a program
// started otherwise sends nothing, so that it never ends another launcher's
// wait. Returns whether a signal went out.
bool SignalLauncherIfStartedByIt();
