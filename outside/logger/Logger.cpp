// Logger.dll: appends one UTF-8 record per call to a text file.
//
// The file is opened for appending around each record instead of staying
// open, so a test can change OUTSIDE_LOGGER_FILE between lines, read or
// delete the file at any time, and several processes can share one file.
#include <windows.h>

#include <stdarg.h>
#include <stdio.h>
#include <wchar.h>

#include <string>
#include <vector>

#include "classlib/String.h"
#include "classlib/Sync.h"
#include "interfaces/logger.h"

namespace {

// Formatted with msvcrt's semantics, any length.
std::wstring FormatText(const wchar_t* format, va_list args)
{
    CStringW text;
    text.FormatV(format, args);
    return std::wstring(text.GetString(), text.GetLength());
}

// A record is one line whatever the caller passes: the line break that
// system error texts end with is dropped, and inner ones become spaces.
void KeepOnOneLine(std::wstring& text)
{
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n'))
        text.pop_back();
    for (wchar_t& c : text) {
        if (c == L'\r' || c == L'\n')
            c = L' ';
    }
}

std::string ToUtf8(const std::wstring& text)
{
    if (text.empty())
        return std::string();
    int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    if (bytes <= 0)
        return std::string();
    std::string out(size_t(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), &out[0], bytes, nullptr, nullptr);
    return out;
}

std::wstring EnvironmentFile()
{
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        DWORD length = GetEnvironmentVariableW(L"OUTSIDE_LOGGER_FILE", buffer.data(), DWORD(buffer.size()));
        if (length == 0)
            return std::wstring();
        if (length < buffer.size())
            return std::wstring(buffer.data(), length);
        buffer.resize(length);
    }
}

bool AppendToFile(const std::wstring& path, const std::string& bytes)
{
    // FILE_APPEND_DATA alone makes every write land at the current end of
    // the file, also when another process appends to it at the same time.
    CHandle file(CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsValid())
        return false;
    DWORD written = 0;
    return WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr) && written == bytes.size();
}

class CLogFile
{
public:
    CLogFile() {}
    CLogFile(const CLogFile&) = delete;
    CLogFile& operator=(const CLogFile&) = delete;

    void UseFolder(bool on, const wchar_t* folder)
    {
        std::wstring kept = on && folder ? folder : L"";
        CCriticalSectionLock lock(m_lock);
        m_folder.swap(kept);
    }

    void Append(int level, std::wstring text)
    {
        KeepOnOneLine(text);
        std::string body = ToUtf8(text);
        std::wstring environmentFile = EnvironmentFile();

        CCriticalSectionLock lock(m_lock);
        SYSTEMTIME now;
        GetLocalTime(&now);
        std::wstring path = environmentFile;
        if (path.empty() && !m_folder.empty()) {
            wchar_t name[32];
            _snwprintf(name, 32, L"Logger_%04u%02u%02u.log", now.wYear, now.wMonth, now.wDay);
            name[31] = L'\0';
            path = m_folder;
            if (path.back() != L'\\' && path.back() != L'/')
                path += L'\\';
            path += name;
        }
        if (!path.empty()) {
            char head[96];
            _snprintf(head, sizeof head, "%04u-%02u-%02u %02u:%02u:%02u.%03u|%d|%lu|",
                      now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond,
                      now.wMilliseconds, level, GetCurrentThreadId());
            head[sizeof head - 1] = '\0';
            std::string record;
            record.reserve(sizeof head + body.size() + 2);
            record += head;
            record += body;
            record += "\r\n";
            AppendToFile(path, record);
        }
    }

private:
    CCriticalSection m_lock;  // guards m_folder and the order of records in the file
    std::wstring m_folder;    // folder of the dated log file; empty = none
};

CLogFile logFile;

void WriteRecord(int level, const wchar_t* format, va_list args)
{
    if (!format)
        return;
    // Nothing may escape into a caller that merely wanted a log line.
    try {
        logFile.Append(level, FormatText(format, args));
    } catch (...) {
    }
}

}  // namespace

OUTSIDE_API void Logger_Writeln(int level, const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    WriteRecord(level, format, args);
    va_end(args);
}

OUTSIDE_API void Logger_Write(int level, const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    WriteRecord(level, format, args);
    va_end(args);
}

// There is no console: records go to the file only.
OUTSIDE_API void Logger_UseConsole(int on, int width, int height)
{
}

// An empty or null folder, like on = 0, stops the dated file.
OUTSIDE_API void Logger_UseFile(int on, const wchar_t* folder)
{
    try {
        logFile.UseFolder(on != 0, folder);
    } catch (...) {
    }
}
