/*
 * Runs CMngrProcess against a real helper program: waits for it, finds it by path and by name,
 * kills it, and checks the helpers for file names and error texts. The process tests pass the
 * helper's path and, separately, a command line that repeats this path as its first argument. The
 * helper must lie in the test folder, or the tests that start it fail at their first assertion.
 */
#include "foundation/MngrProcess.h"
#include "testsupport/TestFolders.h"

#include <gtest/gtest.h>

#include <string>

#include "classlib/Handle.h"

namespace {

// The helper program lies beside the test.
std::wstring ChildPath()
{
    return testsupport::TestFolder() + L"\\procmgrchild.exe";
}

std::wstring Command(const wchar_t* arguments)
{
    // The quotes keep a folder name with spaces in one argument: "C:\my dir\procmgrchild.exe"
    // sleep 300.
    return L"\"" + ChildPath() + L"\" " + arguments;
}

TEST(RunAndWait, WaitsForTheProgramToEnd)
{
    CMngrProcess manager;
    ASSERT_EQ(1, manager.RunAndWait(ChildPath().c_str(), Command(L"sleep 300").c_str()));
    // Ended: no such program is running any more.
    CMngrProcess finder;
    EXPECT_EQ(0, finder.FindProcess(ChildPath().c_str()));
    EXPECT_EQ(0, manager.HasProcess());  // RunAndWait keeps no id
    // Exit code 3 still gives 1: the result tells that the program ran, not how it ended.
    EXPECT_EQ(1, manager.RunAndWait(ChildPath().c_str(), Command(L"exit 3").c_str()));
}

TEST(RunAndWait, ReturnsZeroWhenTheProgramCannotBeStarted)
{
    CMngrProcess manager;
    EXPECT_EQ(0, manager.RunAndWait(L"C:\\no\\such\\program.exe", L"program.exe"));
    EXPECT_EQ(0, manager.Run(L"C:\\no\\such\\program.exe", L"program.exe"));
    EXPECT_EQ(0, manager.HasProcess());
}

TEST(Run, FindAndKill)
{
    CMngrProcess manager;
    ASSERT_EQ(1, manager.Run(ChildPath().c_str(), Command(L"sleep 60000").c_str()));
    ASSERT_EQ(1, manager.HasProcess());
    DWORD started = manager.GetProcessId();
    // Opened before Kill, because an open handle keeps the process object alive: the end can be
    // waited for and the exit code read afterwards.
    CHandle process(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, started));
    ASSERT_TRUE(process.IsValid());

    // By path, any case; by exact name.
    CMngrProcess finder;
    std::wstring upper = ChildPath();
    for (wchar_t& ch : upper)
        ch = towupper(ch);
    EXPECT_EQ(1, finder.FindProcess(upper.c_str()));
    EXPECT_EQ(started, finder.GetProcessId());
    EXPECT_EQ(started, finder.GetProcessIdByName(L"procmgrchild.exe"));
    EXPECT_EQ(0u, finder.GetProcessIdByName(L"PROCMGRCHILD.EXE"));

    manager.Kill();
    EXPECT_EQ(0, manager.HasProcess());
    EXPECT_EQ(WAIT_OBJECT_0, process.Wait(10000));
    // Starts as a value other than 0, so a failed query cannot pass for exit code 0.
    DWORD code = STILL_ACTIVE;
    EXPECT_TRUE(GetExitCodeProcess(process, &code));
    EXPECT_EQ(0u, code);

    manager.KillProcess(0);  // nothing to do
}

TEST(MngrProcessTexts, FileNameAndErrorText)
{
    EXPECT_STREQ(L"a.exe", CMngrProcess::GetFileName(L"C:\\dir\\a.exe"));
    EXPECT_STREQ(L"a.exe", CMngrProcess::GetFileName(L"a.exe"));
    EXPECT_STREQ(L"", CMngrProcess::GetFileName(L"C:\\dir\\"));

    struct Case { const wchar_t* text; const wchar_t* trimmed; };
    // Expected: the text stops at the line break and loses the dots and spaces before it, while a
    // tab inside stays.
    const Case cases[] = {
        {L"Access denied.\r\n", L"Access denied"},
        {L"File not found. . \r\nmore", L"File not found"},
        {L"tab\tkept", L"tab\tkept"},
        {L"", L""},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(c.trimmed, CMngrProcess::TrimErrorText(c.text)) << c.text;
    std::wstring longText(400, L'x');
    // 400 characters go in and 256 come out, the longest result expected.
    EXPECT_EQ(256, CMngrProcess::TrimErrorText(longText.c_str()).GetLength());
}

}  // namespace
