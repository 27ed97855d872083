// What the main program's window tests share: the log oracle (the Logger
// stand-in's file), a message-box recorder and a recording module starter.
// Included by the tests only.
#pragma once

#include <windows.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "classlib/window/MessageBox.h"
#include "conference/ModuleStarter.h"
#include "foundation/AppGlobals.h"
#include "foundation/LoggerBinding.h"

namespace brivant_test {

// Drops the last two parts of the running program's path, so it holds only for a program one
// folder below the program folder: C:\bin\tests\a.exe gives C:\bin.
inline std::wstring ProgramFolder()
{
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, n);
    folder = folder.substr(0, folder.find_last_of(L'\\'));   // bin\tests
    return folder.substr(0, folder.find_last_of(L'\\'));     // bin
}

// One record of the Logger stand-in: "time|level|thread id|text".
struct LogLine {
    DWORD thread;
    std::wstring text;
};

// Sends this process's log to a fresh file and loads Logger.dll from the
// program folder.
class LogCapture
{
public:
    explicit LogCapture(const wchar_t* name)
    {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        m_path = std::wstring(temp) + name;
        // The old file goes first, so that lines of an earlier run cannot answer a test. The
        // variable is set before the load, so that it is in place when the library starts.
        DeleteFileW(m_path.c_str());
        SetEnvironmentVariableW(L"OUTSIDE_LOGGER_FILE", m_path.c_str());
        LoadLoggerLibrary(ProgramFolder().c_str());
    }
    ~LogCapture()
    {
        // The library is let go before the file is deleted, since DeleteFileW can fail on a file
        // that is still open.
        FreeLoggerLibrary();
        SetEnvironmentVariableW(L"OUTSIDE_LOGGER_FILE", nullptr);
        DeleteFileW(m_path.c_str());
    }
    bool Loaded() const { return g_hLogger != 0; }

    // Reads the file anew on each call; a file that cannot be opened gives an empty list. Lines
    // with fewer than three bars are skipped.
    std::vector<LogLine> Lines() const
    {
        std::ifstream in(m_path.c_str(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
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
            // Only the first three bars separate fields, so the text may contain more: in
            // "12:00|0|42|a|b" they are at 5, 7 and 10, giving thread 42 and text "a|b". After a
            // miss, npos + 1 wraps to 0 and the search starts over, so c can be found although b
            // was not; hence all three are tested.
            size_t a = line.find('|'), b = line.find('|', a + 1), c = line.find('|', b + 1);
            if (a == std::string::npos || b == std::string::npos || c == std::string::npos)
                continue;
            LogLine record;
            record.thread = static_cast<DWORD>(std::stoul(line.substr(b + 1, c - b - 1)));
            std::string text = line.substr(c + 1);
            // The first call only counts. The byte length is passed, so no terminator is counted,
            // and an empty text gives 0 and stays empty.
            int chars = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
            record.text.resize(static_cast<size_t>(chars));
            MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &record.text[0], chars);
            lines.push_back(record);
        }
        return lines;
    }
    std::vector<LogLine> Starting(const std::wstring& prefix) const
    {
        std::vector<LogLine> found;
        for (const LogLine& line : Lines())
            if (line.text.compare(0, prefix.size(), prefix) == 0)
                found.push_back(line);
        return found;
    }
    // The position is among the parsed records, so two results can be compared to see which line
    // was logged first.
    int IndexOf(const std::wstring& part) const
    {
        std::vector<LogLine> lines = Lines();
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].text.find(part) != std::wstring::npos)
                return static_cast<int>(i);
        return -1;
    }
    bool Contains(const std::wstring& part) const { return IndexOf(part) != -1; }

private:
    std::wstring m_path;
};

// Every message box of the process is answered here while an object lives.
class BoxRecorder
{
public:
    explicit BoxRecorder(int answer = IDOK)
    {
        Instance() = this;
        m_answer = answer;
        m_previous = SetMessageBoxHandler(&BoxRecorder::Record);
    }
    ~BoxRecorder()
    {
        SetMessageBoxHandler(m_previous);
        Instance() = nullptr;
    }
    std::vector<std::wstring> texts;
    std::vector<UINT> types;

private:
    // The handler is a plain function without an object, so Record finds the recorder through this
    // one pointer. Only one recorder may live at a time: the destructor clears the pointer instead
    // of bringing back an earlier one.
    static BoxRecorder*& Instance()
    {
        static BoxRecorder* instance = nullptr;
        return instance;
    }
    static int Record(HWND, const wchar_t* text, const wchar_t*, UINT type)
    {
        BoxRecorder* self = Instance();
        if (self == nullptr)
            return IDCANCEL;
        self->texts.push_back(text);
        self->types.push_back(type);
        return self->m_answer;
    }
    int m_answer;
    MessageBoxHandler m_previous;
};

// Records the module calls in order (also into the log, so they can be
// ordered against other log lines), and whether the conference window still
// existed at the first release.
class RecordingStarter : public CModuleStarter
{
public:
    // Nested starters must end in reverse order, since each puts back the one it replaced. The
    // camera queries are not overridden, so the base class answers them.
    RecordingStarter() { m_previous = SetModuleStarter(this); }
    ~RecordingStarter() override { SetModuleStarter(m_previous); }

    std::vector<std::wstring> calls;
    bool conferenceWindowAtRelease = false;
    HWND videoWindow = nullptr;

    int ProxyInit(unsigned short port, int socketType) override
    {
        Note(L"ProxyInit " + std::to_wstring(port) + L" " + std::to_wstring(socketType));
        return 1;
    }
    void ProxyRelease() override { Note(L"ProxyRelease"); }
    int VideoInit(HWND window, int mode, int langId) override
    {
        videoWindow = window;
        Note(L"VideoInit " + std::to_wstring(mode));
        return 1;
    }
    void VideoRelease() override
    {
        // Sampled in VideoRelease alone, not in the other releases, and overwritten by each
        // further call.
        conferenceWindowAtRelease = g_pConfceDlg != nullptr;
        Note(L"VideoRelease");
    }
    int AudioInit() override
    {
        Note(L"AudioInit");
        return 1;
    }
    void AudioRelease() override { Note(L"AudioRelease"); }

private:
    void Note(const std::wstring& call)
    {
        calls.push_back(call);
        LogWriteln(0, L"module %s", call.c_str());
    }
    CModuleStarter* m_previous;
};

}  // namespace brivant_test
