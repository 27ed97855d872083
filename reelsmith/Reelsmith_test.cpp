#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "classlib/Handle.h"
#include "testsupport/TestFolders.h"

namespace {

using testsupport::TestFolder;

// The program folder's "files" subfolder, beside the test folder.
std::wstring ProgramPath()
{
    return testsupport::ProgramFolder() + L"\\files\\Reelsmith.exe";
}

std::string ReadText(const std::wstring& path)
{
    std::ifstream in(path.c_str(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Started as the recording starts it: the program path apart from the line.
DWORD Start(const std::wstring& line)
{
    std::wstring program = ProgramPath();
    std::vector<wchar_t> buffer(line.begin(), line.end());
    buffer.push_back(L'\0');
    CProcess process;
    if (!process.Create(program.c_str(), buffer.data(), DETACHED_PROCESS))
        return ::GetLastError() | 0x80000000u;
    process.Wait(30000);
    DWORD code = 1;
    process.GetExitCode(&code);
    return code;
}

class Reelsmith : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_log = TestFolder() + L"\\reelsmith_test.log";
        ::DeleteFileW(m_log.c_str());
        ::SetEnvironmentVariableW(L"OUTSIDE_REELSMITH_LOG", m_log.c_str());
    }
    void TearDown() override
    {
        ::SetEnvironmentVariableW(L"OUTSIDE_REELSMITH_LOG", nullptr);
        ::DeleteFileW(m_log.c_str());
    }
    std::wstring m_log;
};

TEST_F(Reelsmith, AppendsEachCommandLineAsOneUtf8Line)
{
    const std::wstring first =
        L"C:\\rec\\video.avi|C:\\ProgramData\\Tamsell\\RecordTemp.wav|C:\\녹화\\out.avi|0|"
        L"\"C:\\Program Files\\Vistelle\\files\\avc2avi.exe\" -f 30.000000 -i \"a b.H264\" -o \"v.avi\"|1|";
    const std::wstring second = L"v|w|o|0||0|";
    ASSERT_EQ(Start(first), 0u);
    ASSERT_EQ(Start(second), 0u);
    EXPECT_EQ(ReadText(m_log),
              "C:\\rec\\video.avi|C:\\ProgramData\\Tamsell\\RecordTemp.wav|C:\\\xEB\x85\xB9\xED\x99\x94\\out.avi|0|"
              "\"C:\\Program Files\\Vistelle\\files\\avc2avi.exe\" -f 30.000000 -i \"a b.H264\" -o \"v.avi\"|1|\r\n"
              "v|w|o|0||0|\r\n");
}

TEST_F(Reelsmith, WritesBesideItselfWithoutTheVariable)
{
    ::SetEnvironmentVariableW(L"OUTSIDE_REELSMITH_LOG", nullptr);
    std::wstring program = ProgramPath();
    std::wstring beside = program.substr(0, program.find_last_of(L'\\')) + L"\\Reelsmith.log";
    ::DeleteFileW(beside.c_str());
    ASSERT_EQ(Start(L"a|b|c|"), 0u);
    EXPECT_EQ(ReadText(beside), "a|b|c|\r\n");
    ::DeleteFileW(beside.c_str());
}

} // namespace
