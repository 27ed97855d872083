// The application object of the assembling program: the parsed command line
// and the start-up, which runs the dialog and ends the program.
#pragma once

#include "classlib/window/WinApp.h"
#include "reelsmith/ReelsmithArgs.h"

class CReelsmithApp : public CWinApp
{
public:
    BOOL InitInstance() override;

    // Parses the process's ANSI command line into m_args; 0 (m_args
    // unchanged) with fewer than three fields.
    int ParseAviToolArgs();

    ReelsmithArgs m_args;
};
