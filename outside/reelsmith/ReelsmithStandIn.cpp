// Reelsmith.exe stand-in, in the test programs' "files" folder, where the
// recordings the tests make start the assembling program.
//
// With OUTSIDE_REELSMITH_LOG set it appends the line it was given (UTF-8,
// one line a start) to that transcript and ends without touching a file, so
// that the starter's files stay for the test to read. Without it, it hands
// the line to the program folder's Reelsmith.exe (two folders up, in
// "files") and waits for it: the starter's recording is joined for real.
#include <windows.h>

#include <string>
#include <vector>

#include "classlib/Handle.h"
#include "classlib/String.h"
#include "outside/include/transcript.h"

namespace {

void AppendToTranscript(const std::wstring& path)
{
    std::string record = CStringW(GetCommandLineW()).ToCodePage(CP_UTF8).Str();
    for (char& c : record) {
        if (c == '\r' || c == '\n')
            c = ' ';  // one start, one line
    }
    record += "\r\n";
    CHandle file;
    for (int attempt = 0; attempt < 50 && !file.IsValid(); ++attempt) {
        file.Attach(CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file.IsValid() && GetLastError() == ERROR_SHARING_VIOLATION)
            Sleep(20);  // another start is writing its line
        else if (!file.IsValid())
            break;
    }
    DWORD written = 0;
    if (file.IsValid())
        WriteFile(file, record.data(), DWORD(record.size()), &written, nullptr);
}

// <program folder>\files\Reelsmith.exe, from <program folder>\tests\files\Reelsmith.exe.
std::wstring ProgramBeside()
{
    std::vector<wchar_t> buffer(MAX_PATH);
    DWORD length = 0;
    while ((length = GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size()))) >= buffer.size())
        buffer.resize(buffer.size() * 2);
    std::wstring path(buffer.data(), length);
    for (int up = 0; up < 3; ++up) {
        size_t slash = path.find_last_of(L'\\');
        if (slash == std::wstring::npos)
            return std::wstring();
        path.resize(slash);
    }
    return path + L"\\files\\Reelsmith.exe";
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    std::wstring transcript = TranscriptPathFromEnv(L"OUTSIDE_REELSMITH_LOG");
    if (!transcript.empty()) {
        AppendToTranscript(transcript);
        return 0;
    }
    std::wstring line = GetCommandLineW();
    std::vector<wchar_t> buffer(line.begin(), line.end());
    buffer.push_back(L'\0');
    CProcess program;
    if (!program.Create(ProgramBeside().c_str(), buffer.data(), DETACHED_PROCESS))
        return 1;
    program.Wait(INFINITE);
    DWORD code = 1;
    program.GetExitCode(&code);
    return int(code);
}
