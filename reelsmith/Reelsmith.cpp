// Reelsmith: joins a recorded video stream and a WAV file into one AVI file.
//
// The starter passes the program path separately, so the command line is
// exactly the fields "video|wav|output|mode|precommand|language|". For now
// the program only appends that line, as UTF-8, to the file named by
// OUTSIDE_REELSMITH_LOG, or to Reelsmith.log beside itself, so that the
// recording's tests can read what they started.
#include <windows.h>

#include <string>
#include <vector>

#include "classlib/Handle.h"

namespace {

std::wstring Environment(const wchar_t* name)
{
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        DWORD length = GetEnvironmentVariableW(name, buffer.data(), DWORD(buffer.size()));
        if (length == 0)
            return std::wstring();
        if (length < buffer.size())
            return std::wstring(buffer.data(), length);
        buffer.resize(length);
    }
}

std::wstring LogBesideProgram()
{
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        DWORD length = GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size()));
        if (length == 0)
            return std::wstring();
        if (length < buffer.size()) {
            std::wstring path(buffer.data(), length);
            return path.substr(0, path.find_last_of(L'\\') + 1) + L"Reelsmith.log";
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::string ToUtf8(const wchar_t* text)
{
    int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 1)
        return std::string();
    std::string out(size_t(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], bytes, nullptr, nullptr);
    out.resize(size_t(bytes) - 1);
    return out;
}

// One record per start; several programs may append to the same file.
bool AppendLine(const std::wstring& path, const std::string& line)
{
    CHandle file;
    for (int attempt = 0; attempt < 50 && !file.IsValid(); ++attempt) {
        file.Attach(CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file.IsValid()) {
            if (GetLastError() != ERROR_SHARING_VIOLATION)
                return false;
            Sleep(20);
        }
    }
    if (!file.IsValid())
        return false;
    std::string record = line + "\r\n";
    DWORD written = 0;
    return WriteFile(file, record.data(), DWORD(record.size()), &written, nullptr) && written == record.size();
}

} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    std::wstring path = Environment(L"OUTSIDE_REELSMITH_LOG");
    if (path.empty())
        path = LogBesideProgram();
    if (path.empty())
        return 1;
    // A line break inside the line would read as two starts.
    std::string line = ToUtf8(GetCommandLineW());
    for (char& c : line) {
        if (c == '\r' || c == '\n')
            c = ' ';
    }
    return AppendLine(path, line) ? 0 : 1;
}
