// mspaint.exe stand-in: the picture editor the program opens a snapshot in
// (UI type 2). Appends its command line and whether the named file exists to
// the file named by OUTSIDE_MSPAINT_LOG (UTF-8, one line a start):
//   <command line>|exists    or    <command line>|missing
#include <windows.h>
#include <shellapi.h>

#include <string>

#include "outside/include/transcript.h"

namespace {

std::string Utf8(const wchar_t* text)
{
    int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? size_t(n) : 1, '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], n, nullptr, nullptr);
    out.resize(strlen(out.c_str()));
    return out;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    const wchar_t* line = GetCommandLineW();
    int count = 0;
    wchar_t** args = CommandLineToArgvW(line, &count);
    bool exists = args != nullptr && count >= 2 && GetFileAttributesW(args[1]) != INVALID_FILE_ATTRIBUTES;
    if (args != nullptr)
        LocalFree(args);
    AppendTranscriptLineToEnv(L"OUTSIDE_MSPAINT_LOG", "%s|%s", Utf8(line).c_str(), exists ? "exists" : "missing");
    return 0;
}
