// What the tests and benchmarks that run peer processes through the relay
// server share: where the programs are, the peers' output files, and the
// peer processes themselves. Included by tests and benchmarks only.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "classlib/Handle.h"
#include "testsupport/TestFolders.h"

namespace peer_test {

// The lines of a peer's output file, without line ends.
inline std::vector<std::string> Lines(const std::wstring& path)
{
    std::ifstream in(path.c_str());
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Creates one of a peer's signal files (.go, .stop).
inline void Touch(const std::wstring& path)
{
    std::ofstream(path.c_str()) << "x";
}

// Waits for the first line of a peer's output that starts with prefix and
// returns it; empty when none came within waitMs.
inline std::string WaitForLineStarting(const std::wstring& path, const std::string& prefix, DWORD waitMs = 60000)
{
    for (DWORD waited = 0;; waited += 50) {
        for (const std::string& line : Lines(path))
            if (line.compare(0, prefix.size(), prefix) == 0)
                return line;
        if (waited >= waitMs)
            return std::string();
        Sleep(50);
    }
}

// Waits until a peer's output holds exactly this line; false after waitMs.
inline bool WaitForLine(const std::wstring& path, const std::string& wanted, DWORD waitMs = 60000)
{
    for (DWORD waited = 0;; waited += 50) {
        for (const std::string& line : Lines(path))
            if (line == wanted)
                return true;
        if (waited >= waitMs)
            return false;
        Sleep(50);
    }
}

// Winsock, a fresh folder for the peers' files, and the peer processes,
// which are waited for (then ended) when the run closes. Each run of a
// program gets a folder that it made itself (testsupport::ScratchFolder), so
// that a peer never finds the files of an earlier run, whatever process id
// Wine gave that run; the folder goes when the run is opened again or ends.
class PeerRun
{
public:
    void Open(const wchar_t* name)
    {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        m_folder.reset();
        m_folder.reset(new testsupport::ScratchFolder(name));
    }

    bool Launch(std::wstring command)
    {
        CProcess process;
        if (!process.Create(nullptr, &command[0]))
            return false;
        m_processes.push_back(std::move(process));
        return true;
    }

    void Close(DWORD waitMs)
    {
        for (CProcess& process : m_processes)
            if (process.Wait(waitMs) != WAIT_OBJECT_0)
                process.Terminate(1);
        m_processes.clear();
        WSACleanup();
    }

    const std::wstring& Folder() const { return m_folder->Path(); }
    std::wstring File(const std::wstring& id, const wchar_t* suffix) const { return Folder() + L"\\" + id + suffix; }

private:
    std::unique_ptr<testsupport::ScratchFolder> m_folder;
    std::vector<CProcess> m_processes;
};

}  // namespace peer_test
