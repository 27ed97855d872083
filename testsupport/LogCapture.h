// The log oracle of the tests: the Logger stand-in writes every line of the
// process (of the program's own binding and of every library in it that
// loads Logger.dll) to the file that OUTSIDE_LOGGER_FILE names.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace testsupport {

// Points OUTSIDE_LOGGER_FILE at a fresh file, name in the temporary folder,
// from construction until Stop; the file is deleted when the object goes.
class LogFile
{
public:
    explicit LogFile(const std::wstring& name);
    virtual ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    // Lines written from now on go nowhere; what was written stays readable.
    void Stop();
    const std::wstring& Path() const { return m_path; }
    // What was written so far, UTF-8 as the stand-in writes it.
    std::string Bytes() const;

private:
    std::wstring m_path;
};

// One record of the Logger stand-in: "time|level|thread id|text".
struct LogLine {
    DWORD thread;
    std::wstring text;
};

// A LogFile that also loads Logger.dll from the program folder into this
// process's binding (g_hLogger) and frees it when it goes.
class LogCapture : public LogFile
{
public:
    explicit LogCapture(const std::wstring& name);
    ~LogCapture() override;

    bool Loaded() const;
    std::vector<LogLine> Lines() const;
    // The lines whose text starts with prefix.
    std::vector<LogLine> Starting(const std::wstring& prefix) const;
    // The index of the first line holding part, -1 without one.
    int IndexOf(const std::wstring& part) const;
    bool Contains(const std::wstring& part) const { return IndexOf(part) != -1; }
};

// What was logged while action ran, into a file of that name.
template <typename Action>
std::string LoggedWhile(const std::wstring& name, Action action)
{
    LogFile log(name);
    action();
    log.Stop();
    return log.Bytes();
}

}  // namespace testsupport
