// The processes a test started without a handle of its own (a program its
// library starts detached, and what that one starts in turn), so that a
// failing case can end them instead of leaving them holding ctest's output
// until its time-out. Each is held by a handle from the snapshot that first
// saw it, so that its id is never taken for a later process's; a child is
// seen while its parent, or a process already held, is its creator.
//
//   Descendants started;
//   PumpUntil([&] { started.Look(); return Done(); }, 120000);
//   started.EndAfter(10000);
#pragma once

#include "classlib/Handle.h"

#include <windows.h>
#include <tlhelp32.h>

#include <string>
#include <utility>
#include <vector>

namespace testsupport {

class Descendants
{
public:
    Descendants() = default;
    Descendants(const Descendants&) = delete;
    Descendants& operator=(const Descendants&) = delete;

    // Takes the children of this process and of those already held.
    void Look()
    {
        for (bool more = true; more;) {
            more = false;
            CHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
            if (static_cast<HANDLE>(snapshot) == INVALID_HANDLE_VALUE)
                return;
            PROCESSENTRY32W entry = {};
            entry.dwSize = sizeof(entry);
            for (BOOL found = Process32FirstW(snapshot, &entry); found; found = Process32NextW(snapshot, &entry)) {
                if (Held(entry.th32ProcessID) || !(entry.th32ParentProcessID == GetCurrentProcessId() ||
                                                   Held(entry.th32ParentProcessID)))
                    continue;
                CHandle process(OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION,
                                            FALSE, entry.th32ProcessID));
                if (!process.IsValid() || IsTheSystems(process))
                    continue;
                m_held.push_back(Process{ entry.th32ProcessID, std::move(process), entry.szExeFile });
                more = true;  // its own children may be listed before it
            }
        }
    }

    // Waits up to waitMs for every process held to end, then ends those
    // still running; how many it ended (Ended() names them).
    int EndAfter(DWORD waitMs)
    {
        m_ended.clear();
        Look();
        const DWORD start = GetTickCount();
        int ended = 0;
        for (const Process& process : m_held) {
            const DWORD spent = GetTickCount() - start;
            if (WaitForSingleObject(process.handle, spent < waitMs ? waitMs - spent : 0) == WAIT_TIMEOUT) {
                TerminateProcess(process.handle, 1);
                WaitForSingleObject(process.handle, 5000);
                ++ended;
                m_ended += (m_ended.empty() ? "" : ", ") + std::string(process.name.begin(), process.name.end()) +
                           " (" + std::to_string(process.id) + ")";
            }
        }
        return ended;
    }

    // The processes the last EndAfter ended, by name and id.
    const std::string& Ended() const { return m_ended; }

private:
    struct Process
    {
        DWORD id;
        CHandle handle;
        std::wstring name;
    };

    // Wine starts its own programs (the desktop's explorer.exe, services) as
    // children of the process that first needs them: a program from the
    // Windows folder is the system's, not one the test started.
    static bool IsTheSystems(HANDLE process)
    {
        wchar_t image[MAX_PATH] = {}, windows[MAX_PATH] = {};
        DWORD size = MAX_PATH;
        const UINT length = GetWindowsDirectoryW(windows, MAX_PATH);
        if (!QueryFullProcessImageNameW(process, 0, image, &size) || length == 0 || length >= MAX_PATH - 1)
            return false;
        lstrcatW(windows, L"\\");
        return CompareStringOrdinal(image, static_cast<int>(length + 1), windows, static_cast<int>(length + 1), TRUE) ==
               CSTR_EQUAL;
    }

    bool Held(DWORD id) const
    {
        for (const Process& process : m_held)
            if (process.id == id)
                return true;
        return false;
    }

    std::vector<Process> m_held;
    std::string m_ended;
};

}  // namespace testsupport
