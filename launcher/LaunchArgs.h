// The launcher's command line and the parameter text it gives the client.
#pragma once

#include <string>

#include "launcher/LauncherSettings.h"

// Splits the whole command line (program path included) at commas, with one
// comma appended: five fields or more select launched mode, fields 1 to 4
// being the client's path, the server address and two more fields.
LaunchArgs ParseLaunchArgsText(const std::wstring& commandLine);

// Normal mode: "Halvenix,Orvel,<program folder>,". Launched mode:
// ",<program folder>,<server>,<field 4>,<field 5>" and eight empty fields.
std::wstring BuildLaunchParameters(const LaunchArgs& args, const std::wstring& programFolder);
