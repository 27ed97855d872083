// Runs a downloaded installer program and waits until it has ended.
#pragma once

#include <windows.h>

class CInstallerRunner
{
public:
    // 1 when the program was handed to the shell (and, when the shell gave
    // a process, ran to its end); 0 when its signature or signer was refused
    // and nothing ran. The file stays open, denying writers, from the
    // verification until the process has started. Messages of the calling
    // thread are pumped while it waits.
    static int RunAndWait(const wchar_t* path);
};
