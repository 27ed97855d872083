// Brivant.exe as a user starts it: the start line is logged, the folders are
// made, the hook time-out is set, a second start shows the single-instance
// message and leaves the first undisturbed, and closing the main dialog
// destroys the conference window before the modules are released in order.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "classlib/Handle.h"
#include "testsupport/LogCapture.h"
#include "testsupport/TestFolders.h"

namespace {

using testsupport::ProgramFolder;

std::wstring ShellFolder(int csidl)
{
    wchar_t path[MAX_PATH] = {};
    SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path);
    return path;
}

bool DirectoryExists(const std::wstring& path)
{
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

DWORD ReadHooksTimeout()
{
    DWORD value = 0, size = sizeof(value);
    if (RegGetValueW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", L"LowLevelHooksTimeout", RRF_RT_REG_DWORD,
                     nullptr, &value, &size) != ERROR_SUCCESS)
        return 0;
    return value;
}

void WriteHooksTimeout(DWORD value)
{
    RegSetKeyValueW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", L"LowLevelHooksTimeout", REG_DWORD, &value,
                    sizeof(value));
}

struct Search {
    DWORD process;
    std::vector<HWND> found;
};

BOOL CALLBACK CollectDialog(HWND window, LPARAM context)
{
    auto* s = reinterpret_cast<Search*>(context);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    wchar_t className[64] = {};
    GetClassNameW(window, className, 64);
    if (owner == s->process && wcscmp(className, L"#32770") == 0 && IsWindowVisible(window))
        s->found.push_back(window);
    return TRUE;
}

// Visible top-level dialog windows of one process.
std::vector<HWND> DialogsOf(DWORD process)
{
    Search search{process, {}};
    EnumWindows(CollectDialog, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Polls until the condition holds or the time runs out.
template <class Condition>
bool WaitFor(Condition condition, DWORD timeoutMs)
{
    for (DWORD waited = 0; waited < timeoutMs; waited += 100) {
        if (condition())
            return true;
        Sleep(100);
    }
    return condition();
}

class Program
{
public:
    bool Start()
    {
        std::wstring path = ProgramFolder() + L"\\Brivant.exe";
        std::wstring commandLine = L"\"" + path + L"\"";
        return m_process.Create(path.c_str(), &commandLine[0], 0, ProgramFolder().c_str());
    }
    ~Program()
    {
        if (m_process.IsValid() && m_process.Wait(0) == WAIT_TIMEOUT)
            m_process.Terminate(99);
    }
    DWORD Id() const { return m_process.m_processId; }
    bool Ended(DWORD timeoutMs) const { return m_process.Wait(timeoutMs) == WAIT_OBJECT_0; }
    DWORD ExitCode() const
    {
        DWORD code = 0;
        m_process.GetExitCode(&code);
        return code;
    }

private:
    CProcess m_process;
};

std::wstring Text(HWND window)
{
    wchar_t text[1024] = {};
    GetWindowTextW(window, text, 1024);
    return text;
}

BOOL CALLBACK KeepLongestStatic(HWND child, LPARAM context)
{
    wchar_t className[32] = {};
    GetClassNameW(child, className, 32);
    if (_wcsicmp(className, L"Static") == 0) {
        std::wstring own = Text(child);
        auto* longest = reinterpret_cast<std::wstring*>(context);
        if (own.size() > longest->size())
            *longest = own;
    }
    return TRUE;
}

// The message text of a system message box (its longest static control).
std::wstring BoxText(HWND box)
{
    std::wstring text;
    EnumChildWindows(box, KeepLongestStatic, reinterpret_cast<LPARAM>(&text));
    return text;
}

size_t Find(const std::wstring& log, const wchar_t* part)
{
    return log.find(part);
}

TEST(Startup, StartSecondInstanceAndShutdown)
{
    testsupport::LogFile logFile(L"startup.log");

    std::wstring documents = ShellFolder(CSIDL_PERSONAL) + L"\\Vistelle";
    std::wstring common = ShellFolder(CSIDL_COMMON_APPDATA) + L"\\Vistelle";
    // Only empty leaf folders are removed: other tests of the run share the
    // prefix, and the configuration folder holds the user file.
    for (const std::wstring& folder : {documents + L"\\download", documents + L"\\record",
                                       common + L"\\Board Files", ShellFolder(CSIDL_PERSONAL) + L"\\Tamsell"})
        RemoveDirectoryW(folder.c_str());
    WriteHooksTimeout(1);

    Program first;
    ASSERT_TRUE(first.Start());
    // Up once the conference window, owned by the hidden main dialog, is shown.
    // The conference window owns windows of its own: the main dialog is the
    // owner at the root of the chain.
    HWND mainDialog = nullptr;
    ASSERT_TRUE(WaitFor(
        [&] {
            for (HWND window : DialogsOf(first.Id())) {
                if (GetWindow(window, GW_OWNER) != nullptr)
                    mainDialog = GetAncestor(window, GA_ROOTOWNER);
            }
            return mainDialog != nullptr;
        },
        60000))
        << "the conference window did not appear";

    std::wstring log = testsupport::ReadUtf8(logFile.Path());
    EXPECT_NE(std::wstring::npos, Find(log, L"CTLVideoConfenceApp load")) << log;
    EXPECT_EQ(10000u, ReadHooksTimeout());
    for (const std::wstring& folder : {documents + L"\\download", documents + L"\\record",
                                       common + L"\\Board Files", common + L"\\config",
                                       ShellFolder(CSIDL_PERSONAL) + L"\\Tamsell"})
        EXPECT_TRUE(DirectoryExists(folder)) << std::string(folder.begin(), folder.end());

    // A second start shows the message and exits.
    Program second;
    ASSERT_TRUE(second.Start());
    HWND box = nullptr;
    ASSERT_TRUE(WaitFor(
        [&] {
            std::vector<HWND> boxes = DialogsOf(second.Id());
            box = boxes.empty() ? nullptr : boxes.front();
            return box != nullptr;
        },
        60000))
        << "no second-instance message";
    std::wstring caption = Text(box);
    std::wstring message = BoxText(box);
    EXPECT_FALSE(caption.empty());
    EXPECT_EQ(0u, message.find(caption)) << "text 152 begins with the title";
    EXPECT_TRUE(message.find(L"Task Manager") != std::wstring::npos ||
                message.find(L"작업관리자") != std::wstring::npos);
    // MB_TOPMOST cannot be read back here: Wine's box does not carry WS_EX_TOPMOST.
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(second.Ended(30000));
    EXPECT_FALSE(first.Ended(0)) << "the first instance is undisturbed";
    EXPECT_TRUE(IsWindow(mainDialog));

    // Closing the main dialog ends the program.
    PostMessageW(mainDialog, WM_CLOSE, 0, 0);
    ASSERT_TRUE(first.Ended(60000));
    EXPECT_EQ(0u, first.ExitCode());
    EXPECT_EQ(10000u, ReadHooksTimeout()) << "the time-out is never restored";

    log = testsupport::ReadUtf8(logFile.Path());
    size_t destroyed = Find(log, L"CDlgConfceEx : destroyed");
    size_t video = Find(log, L"RuvoVideo_Release");
    size_t audio = Find(log, L"RuvoAudio_Release");
    size_t proxy = Find(log, L"RuvoRUDProxy_Release");
    ASSERT_NE(std::wstring::npos, destroyed) << log;
    ASSERT_NE(std::wstring::npos, video) << log;
    ASSERT_NE(std::wstring::npos, audio) << log;
    ASSERT_NE(std::wstring::npos, proxy) << log;
    EXPECT_LT(destroyed, video);
    EXPECT_LT(video, audio);
    EXPECT_LT(audio, proxy);
    // Only the first instance got as far as the modules.
    EXPECT_EQ(log.find(L"RuvoAudio_Init"), log.rfind(L"RuvoAudio_Init"));
}

}  // namespace
