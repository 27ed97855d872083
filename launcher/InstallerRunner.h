// Runs a downloaded installer program and waits until it has ended.
#pragma once

#include <windows.h>

#include <string>

#include "launcher/CodeSignature.h"

class CInstallerRunner
{
public:
    // Verifies the program and holds it open from then on, so that nobody
    // can write, rename or delete it until it has started.
    SignatureResult Check(const wchar_t* path);
    // Starts the checked program from the path that was checked and waits
    // for its end, pumping the calling thread's messages. 1 when the program
    // was handed to the shell (and, when the shell gave a process, ran to its
    // end); 0 when no program passed Check.
    int StartAndWait();

    // Check, then StartAndWait: 0 when the signature or the signer was
    // refused and nothing ran.
    static int RunAndWait(const wchar_t* path);

private:
    CVerifiedFile m_file;
    std::wstring m_path;
    bool m_checked = false;
};
