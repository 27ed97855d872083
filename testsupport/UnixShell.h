// Runs a shell command line of the host from a program under Wine. A Unix
// program started with CreateProcess gets no process handle, so the command
// runs inside /bin/sh, which writes its exit code to a file that the caller
// waits for. For benchmarks and tests that compare with native tools.
#pragma once

#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "classlib/Handle.h"

namespace testsupport {

// The host's path of a Windows path; empty when Wine cannot map it.
inline std::string UnixPath(const std::wstring& path)
{
    using UnixFileName = char*(CDECL*)(const wchar_t*);
    UnixFileName convert = reinterpret_cast<UnixFileName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (convert == nullptr)
        return std::string();
    char* unix = convert(path.c_str());
    if (unix == nullptr)
        return std::string();
    std::string result(unix);
    HeapFree(GetProcessHeap(), 0, unix);
    return result;
}

// Runs command (a /bin/sh command line whose paths are host paths, quoted
// with '') and waits up to timeoutMs for it to end. Its exit code, or -1
// when it could not start or did not end in time. resultFile is a Windows
// path the shell may write.
inline int RunUnixCommand(const std::string& command, const std::wstring& resultFile, DWORD timeoutMs)
{
    std::string result = UnixPath(resultFile);
    if (result.empty())
        return -1;
    DeleteFileW(resultFile.c_str());
    std::string script = "( " + command + " ) >/dev/null 2>&1; echo $? > '" + result + ".tmp'; mv '" + result +
                         ".tmp' '" + result + "'";
    std::wstring line = L"/bin/sh -c \"" + std::wstring(script.begin(), script.end()) + L"\"";
    std::vector<wchar_t> buffer(line.begin(), line.end());
    buffer.push_back(L'\0');
    // The shell writes the result file; nothing else of the process is read.
    if (!CProcess().Create(L"Z:\\bin\\sh", buffer.data()))
        return -1;
    for (DWORD waited = 0; waited < timeoutMs; waited += 20) {
        CHandle file(CreateFileW(resultFile.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
        if (file.IsValid()) {
            char text[16] = {};
            DWORD read = 0;
            ReadFile(file, text, sizeof text - 1, &read, nullptr);
            file.Close();
            DeleteFileW(resultFile.c_str());
            return atoi(text);
        }
        Sleep(20);
    }
    return -1;
}

}  // namespace testsupport
