// A small process tool: start a program (and wait for its end), find running
// programs by executable name, terminate them, list window titles, and print
// process, module and thread lists for diagnosis.
#pragma once

#include <windows.h>

#include "classlib/Array.h"
#include "classlib/Sync.h"
#include "classlib/String.h"

class CMngrProcess
{
public:
    CMngrProcess();
    virtual ~CMngrProcess();

    // 1 when started (its id is then held), else 0.
    int Run(const wchar_t* application, const wchar_t* commandLine);
    // Blocks without processing window messages until the program ends; 1
    // when it ran, 0 when it could not be started.
    int RunAndWait(const wchar_t* application, const wchar_t* commandLine);

    void Kill();
    void KillProcess(DWORD processId);
    int HasProcess() const { return m_processId != 0 ? 1 : 0; }
    DWORD GetProcessId() const { return m_processId; }

    static CStringW GetFileName(const wchar_t* path);
    // Holds the first running process of that executable name (any case) that
    // can be opened with full access; 1 when one was found.
    int FindProcess(const wchar_t* path);
    DWORD GetProcessIdByName(const wchar_t* executableName);
    static HWND FindWindowOfProcess(DWORD processId);
    // Appends the title of the first top-level window of every process that has one.
    int GetWindowTitles(CArray<CStringW>& titles);

    void DumpProcesses();
    void DumpModules(DWORD processId);
    void DumpThreads(DWORD processId);
    void PrintError(const wchar_t* operation);
    // The system text of an error, cut at its first control character other
    // than a tab, without trailing blanks and full stops; at most 256 characters.
    static CStringW TrimErrorText(const wchar_t* text);

private:
    static unsigned __stdcall WaitThreadProc(void* object);
    // The first process whose executable name passes the comparison and that
    // can be opened with full access; 0 when none.
    DWORD FindByName(const wchar_t* name, bool ignoreCase);

    DWORD m_processId;
    CEvent m_waitEvent;  // set by the wait thread once the program has ended
    STARTUPINFOW m_startupInfo;
    PROCESS_INFORMATION m_processInfo;
};
