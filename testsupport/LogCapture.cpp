/*
 * Points the process's log at a temporary file through an environment variable and parses that
 * file back into records. LogFile owns the path and the variable; LogCapture adds the loaded
 * library and the queries. Each query reads and parses the file anew, so it covers what had been
 * written by that call.
 */
#include "testsupport/LogCapture.h"

#include "foundation/LoggerBinding.h"
#include "testsupport/TestFolders.h"

namespace testsupport {

namespace {

const wchar_t kLogFileVariable[] = L"OUTSIDE_LOGGER_FILE";

std::wstring Wide(const std::string& text)
{
    // The first call only measures. Empty text yields 0, which skips the second call.
    int chars = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring wide(size_t(chars), L'\0');
    if (chars > 0)
        MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), &wide[0], chars);
    return wide;
}

}  // namespace

LogFile::LogFile(const std::wstring& name) : m_path(TempPath(name))
{
    DeleteFileW(m_path.c_str());
    SetEnvironmentVariableW(kLogFileVariable, m_path.c_str());
}

LogFile::~LogFile()
{
    Stop();
    DeleteFileW(m_path.c_str());
}

void LogFile::Stop()
{
    SetEnvironmentVariableW(kLogFileVariable, nullptr);
}

std::string LogFile::Bytes() const
{
    return ReadBytes(m_path);
}

// The base constructor runs first, so the variable already names the file when the library loads.
// Destruction reverses this: the library is freed before the base clears the variable and deletes
// the file.
LogCapture::LogCapture(const std::wstring& name) : LogFile(name)
{
    LoadLoggerLibrary(ProgramFolder().c_str());
}

LogCapture::~LogCapture()
{
    FreeLoggerLibrary();
}

bool LogCapture::Loaded() const
{
    return g_hLogger != 0;
}

std::vector<LogLine> LogCapture::Lines() const
{
    std::string bytes = Bytes();
    std::vector<LogLine> lines;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos)
            end = bytes.size();
        std::string line = bytes.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        start = end + 1;
        // Only the first three bars separate fields: "t|1|42|a|b" gives thread 42 and text "a|b".
        // Lines with fewer bars are dropped and don't count in IndexOf.
        size_t a = line.find('|'), b = line.find('|', a + 1), c = line.find('|', b + 1);
        if (a == std::string::npos || b == std::string::npos || c == std::string::npos)
            continue;
        LogLine record;
        record.thread = static_cast<DWORD>(std::stoul(line.substr(b + 1, c - b - 1)));
        record.text = Wide(line.substr(c + 1));
        lines.push_back(record);
    }
    return lines;
}

std::vector<LogLine> LogCapture::Starting(const std::wstring& prefix) const
{
    std::vector<LogLine> found;
    for (const LogLine& line : Lines())
        if (line.text.compare(0, prefix.size(), prefix) == 0)
            found.push_back(line);
    return found;
}

int LogCapture::IndexOf(const std::wstring& part) const
{
    std::vector<LogLine> lines = Lines();
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].text.find(part) != std::wstring::npos)
            return static_cast<int>(i);
    return -1;
}

}  // namespace testsupport
