/*
 * Starts programs, finds and ends them by executable name, and prints process, module and thread
 * lists to standard output. One process id is the state that links the calls: Run and FindProcess
 * store it on success, and Kill uses it up. RunAndWait leaves that id alone and shares its process
 * information and an event with a helper thread until the program has ended. The searches and the
 * title list walk a system snapshot through one visitor loop, while the dump methods have loops of
 * their own that print errors as they go.
 */
#include "foundation/MngrProcess.h"

#include <process.h>
#include <stdio.h>
#include <tlhelp32.h>
#include <wchar.h>

#include <vector>

#include "classlib/Handle.h"

CMngrProcess::CMngrProcess()
    : m_processId(0), m_startupInfo(), m_processInfo()
{
    // Windows needs the structure's size here; the remaining fields stay zero, so no start option
    // is requested.
    m_startupInfo.cb = sizeof(m_startupInfo);
}

CMngrProcess::~CMngrProcess()
{
}

namespace {

// CreateProcessW may write into the command line.
std::vector<wchar_t> WritableCopy(const wchar_t* text)
{
    // Null gives an empty vector, which the callers pass on as a null command line. An empty
    // string still gives one element, its terminator.
    if (!text)
        return std::vector<wchar_t>();
    return std::vector<wchar_t>(text, text + wcslen(text) + 1);
}

// Calls visit for each process of a snapshot until it returns false; false when the snapshot failed.
template <class Visit>
bool ForEachProcess(Visit visit)
{
    CHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot.IsValid())
        return false;
    PROCESSENTRY32W entry = {};
    // Process32FirstW fails unless dwSize is set beforehand.
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
        if (!visit(entry))
            break;
    return true;
}

// Asks for the same access as KillProcess, so a process that passes could be opened for
// termination at that moment.
bool CanOpenFully(DWORD processId)
{
    return CHandle(OpenProcess(PROCESS_ALL_ACCESS, FALSE, processId)).IsValid();
}

}  // namespace

int CMngrProcess::Run(const wchar_t* application, const wchar_t* commandLine)
{
    std::vector<wchar_t> line = WritableCopy(commandLine);
    // Only the id is kept; nothing reads the handle.
    CProcess started;
    // A failed start returns before the id is stored, so an id held from earlier survives.
    if (!started.Create(application, line.empty() ? nullptr : line.data(), DETACHED_PROCESS))
        return 0;
    m_processId = started.m_processId;
    return 1;
}

// Starts the program, then blocks on an event that the helper thread sets. The id that Kill uses
// is not changed here.
int CMngrProcess::RunAndWait(const wchar_t* application, const wchar_t* commandLine)
{
    std::vector<wchar_t> line = WritableCopy(commandLine);
    ZeroMemory(&m_processInfo, sizeof(m_processInfo));
    if (!CreateProcessW(application, line.empty() ? nullptr : line.data(), nullptr, nullptr, FALSE,
                        DETACHED_PROCESS, nullptr, nullptr, &m_startupInfo, &m_processInfo))
        return 0;

    CHandle startedThread(m_processInfo.hThread);
    // The helper thread reads the raw process handle from m_processInfo, so that structure must
    // stay intact until the thread has returned.
    CHandle startedProcess(m_processInfo.hProcess);
    CHandle waiter;
    if (m_waitEvent.Create(true, false))
        waiter.Attach(reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, WaitThreadProc, this, 0, nullptr)));
    // Without the event or the thread, the wait falls back to the process handle itself.
    if (waiter.IsValid()) {
        m_waitEvent.Wait();
        // The thread only returns after setting the event.
        waiter.Wait();
    } else {
        startedProcess.Wait();
    }
    m_waitEvent.Close();
    // Clears the handle values only now, when no thread reads them any more.
    ZeroMemory(&m_processInfo, sizeof(m_processInfo));
    return 1;
}

// Polls the exit code every 10 ms and stops once it is no longer STILL_ACTIVE or the query fails.
// Either way the event is set, so a failed query does not leave RunAndWait blocked.
unsigned __stdcall CMngrProcess::WaitThreadProc(void* object)
{
    CMngrProcess* self = static_cast<CMngrProcess*>(object);
    DWORD code = 0;
    while (GetExitCodeProcess(self->m_processInfo.hProcess, &code) && code == STILL_ACTIVE)
        Sleep(10);
    self->m_waitEvent.Set();
    return 1;
}

void CMngrProcess::Kill()
{
    if (m_processId == 0)
        return;
    KillProcess(m_processId);
    // Forgetting the id makes a second Kill do nothing; Windows may reuse the number for an
    // unrelated process.
    m_processId = 0;
}

void CMngrProcess::KillProcess(DWORD processId)
{
    if (processId == 0)
        return;
    // A process that cannot be opened is left running without any report. One that is terminated
    // ends with exit code 0.
    CHandle process(OpenProcess(PROCESS_ALL_ACCESS, FALSE, processId));
    if (process.IsValid())
        TerminateProcess(process, 0);
}

CStringW CMngrProcess::GetFileName(const wchar_t* path)
{
    if (!path)
        return CStringW();
    // Only a backslash separates: "C:\Tools\app.exe" gives "app.exe", and a path that ends in a
    // backslash gives an empty name.
    const wchar_t* slash = wcsrchr(path, L'\\');
    return CStringW(slash ? slash + 1 : path);
}

DWORD CMngrProcess::FindByName(const wchar_t* name, bool ignoreCase)
{
    DWORD found = 0;
    ForEachProcess([&](const PROCESSENTRY32W& entry) {
        bool same = ignoreCase ? _wcsicmp(entry.szExeFile, name) == 0 : wcscmp(entry.szExeFile, name) == 0;
        // A process with the right name that cannot be opened does not end the search; a later one
        // of the same name may still match.
        if (same && CanOpenFully(entry.th32ProcessID)) {
            found = entry.th32ProcessID;
            return false;
        }
        return true;
    });
    // Still 0 when nothing matched or the snapshot failed; callers cannot tell the two apart.
    return found;
}

int CMngrProcess::FindProcess(const wchar_t* path)
{
    CStringW name = GetFileName(path);
    DWORD found = FindByName(name, true);
    // Without a match the id held before is kept.
    if (found == 0)
        return 0;
    m_processId = found;
    return 1;
}

DWORD CMngrProcess::GetProcessIdByName(const wchar_t* executableName)
{
    // Case matters here, unlike in FindProcess, and the held id is not touched.
    return executableName ? FindByName(executableName, false) : 0;
}

HWND CMngrProcess::FindWindowOfProcess(DWORD processId)
{
    // Walks the top-level windows from the top of the Z order down, hidden ones included, so the
    // result is the uppermost window of the process.
    for (HWND window = GetTopWindow(nullptr); window; window = GetWindow(window, GW_HWNDNEXT)) {
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner == processId)
            return window;
    }
    return nullptr;
}

int CMngrProcess::GetWindowTitles(CArray<CStringW>& titles)
{
    return ForEachProcess([&](const PROCESSENTRY32W& entry) {
               HWND window = FindWindowOfProcess(entry.th32ProcessID);
               if (window) {
                   // Room for 512 characters and the terminator; longer titles are cut. A window
                   // without a title adds an empty string.
                   wchar_t title[513] = {};
                   GetWindowTextW(window, title, 513);
                   titles.Add(CStringW(title));
               }
               return true;
           })
               ? 1
               : 0;
}

CStringW CMngrProcess::TrimErrorText(const wchar_t* text)
{
    if (!text)
        return CStringW();
    int length = 0;
    // The length test comes first, so nothing past 256 characters is read. "Access is denied."
    // followed by a line break stops at the carriage return, and the next loop removes the full
    // stop, leaving "Access is denied".
    while (length < 256 && text[length] && (text[length] >= 0x20 || text[length] == L'\t'))
        ++length;
    while (length > 0 && (text[length - 1] == L' ' || text[length - 1] == L'.'))
        --length;
    return CStringW(text, length);
}

void CMngrProcess::PrintError(const wchar_t* operation)
{
    // Must come first, because later calls can overwrite the error code. For the same reason
    // callers call PrintError directly after the failure.
    DWORD error = GetLastError();
    // Zero-filled, so the printed text is simply empty when no system message is found.
    wchar_t system[257] = {};
    // No arguments are supplied, so placeholders inside a system message must be left unexpanded.
    FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                   MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), system, 256, nullptr);
    wprintf(L"\n  WARNING: %s failed with error %d (%s)", operation, int(error), TrimErrorText(system).GetString());
}

void CMngrProcess::DumpProcesses()
{
    CHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot.IsValid()) {
        PrintError(L"CreateToolhelp32Snapshot (of processes)");
        return;
    }
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof(entry);
    // Reported here, whereas ForEachProcess treats a failing first step as an empty list.
    if (!Process32FirstW(snapshot, &entry)) {
        PrintError(L"Process32First");
        return;
    }
    do {
        wprintf(L"\n\n=====================================================");
        wprintf(L"\nPROCESS NAME:  %s", entry.szExeFile);
        wprintf(L"\n-------------------------------------------------------");
        // Stays 0 when the process cannot be opened or queried; the priority class line is then
        // left out, but the snapshot's figures are still printed.
        DWORD priorityClass = 0;
        CHandle process(OpenProcess(PROCESS_ALL_ACCESS, FALSE, entry.th32ProcessID));
        if (!process.IsValid()) {
            PrintError(L"OpenProcess");
        } else {
            priorityClass = GetPriorityClass(process);
            if (!priorityClass)
                PrintError(L"GetPriorityClass");
        }
        wprintf(L"\n  Process ID        = 0x%08lX", entry.th32ProcessID);
        wprintf(L"\n  Thread count      = %lu", entry.cntThreads);
        wprintf(L"\n  Parent process ID = 0x%08lX", entry.th32ParentProcessID);
        wprintf(L"\n  Priority base     = %ld", entry.pcPriClassBase);
        if (priorityClass)
            wprintf(L"\n  Priority class    = %lu", priorityClass);
        DumpModules(entry.th32ProcessID);
        DumpThreads(entry.th32ProcessID);
    } while (Process32NextW(snapshot, &entry));
    fflush(stdout);
}

void CMngrProcess::DumpModules(DWORD processId)
{
    CHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, processId));
    if (!snapshot.IsValid()) {
        PrintError(L"CreateToolhelp32Snapshot (of modules)");
        return;
    }
    MODULEENTRY32W entry = {};
    entry.dwSize = sizeof(entry);
    if (!Module32FirstW(snapshot, &entry)) {
        PrintError(L"Module32First");
        return;
    }
    do {
        wprintf(L"\n\n     MODULE NAME:     %s", entry.szModule);
        wprintf(L"\n     Executable     = %s", entry.szExePath);
        wprintf(L"\n     Process ID     = 0x%08lX", entry.th32ProcessID);
        wprintf(L"\n     Ref count (g)  = 0x%04lX", entry.GlblcntUsage);
        wprintf(L"\n     Ref count (p)  = 0x%04lX", entry.ProccntUsage);
        wprintf(L"\n     Base address   = 0x%p", static_cast<void*>(entry.modBaseAddr));
        wprintf(L"\n     Base size      = %lu", entry.modBaseSize);
    } while (Module32NextW(snapshot, &entry));
}

void CMngrProcess::DumpThreads(DWORD processId)
{
    // A thread snapshot covers the whole system whatever id is passed, hence the owner test in the
    // loop.
    CHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    if (!snapshot.IsValid())
        return;
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof(entry);
    if (!Thread32First(snapshot, &entry)) {
        PrintError(L"Thread32First");
        return;
    }
    do {
        if (entry.th32OwnerProcessID == processId) {
            wprintf(L"\n\n     THREAD ID      = 0x%08lX", entry.th32ThreadID);
            wprintf(L"\n     Base priority  = %ld", entry.tpBasePri);
            wprintf(L"\n     Delta priority = %ld", entry.tpDeltaPri);
        }
    } while (Thread32Next(snapshot, &entry));
}
