#include "foundation/HeapWatch.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "classlib/Handle.h"
#include "testsupport/TestFolders.h"

namespace {

class HeapWatchTest : public testing::Test
{
protected:
    std::vector<std::wstring> m_lines;
    CHeapWatch m_watch{[this](const std::wstring& line) { m_lines.push_back(line); }};

    bool Reported(const std::wstring& part) const
    {
        for (const std::wstring& line : m_lines)
            if (line.find(part) != std::wstring::npos)
                return true;
        return false;
    }
};

TEST_F(HeapWatchTest, SoundHeapsPassEveryPassWithoutAWord)
{
    for (int pass = 0; pass < 3; ++pass)
        EXPECT_TRUE(m_watch.ValidateAll());
    EXPECT_TRUE(m_lines.empty());
}

TEST_F(HeapWatchTest, AHeapWrittenOverFailsThePassAndIsReported)
{
    // A write past the end of one block into the records of the next, the
    // damage a stale pointer does to memory the heap has handed out again.
    HANDLE heap = HeapCreate(0, 0, 0);
    ASSERT_NE(nullptr, heap);
    uint8_t* first = static_cast<uint8_t*>(HeapAlloc(heap, 0, 32));
    uint8_t* second = static_cast<uint8_t*>(HeapAlloc(heap, 0, 32));
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    ASSERT_TRUE(m_watch.ValidateAll());
    uint8_t kept[16];
    memcpy(kept, second - sizeof(kept), sizeof(kept));
    memset(second - sizeof(kept), 0x5A, sizeof(kept));
    const bool passed = m_watch.ValidateAll();
    memcpy(second - sizeof(kept), kept, sizeof(kept));
    HeapDestroy(heap);

    EXPECT_FALSE(passed);
    ASSERT_FALSE(m_lines.empty());
    EXPECT_TRUE(Reported(L"failed its validation")) << m_lines[0];
    EXPECT_TRUE(Reported(L"found by thread " + std::to_wstring(GetCurrentThreadId()) + L" ")) << m_lines[0];
    EXPECT_TRUE(m_watch.ValidateAll());
}

TEST_F(HeapWatchTest, StartsOnlyWhenTheEnvironmentAsks)
{
    SetEnvironmentVariableW(L"VISTELLE_HEAPCHECK", nullptr);
    EXPECT_FALSE(m_watch.StartIfAsked());
    SetEnvironmentVariableW(L"VISTELLE_HEAPCHECK", L"0");
    EXPECT_FALSE(m_watch.StartIfAsked());
    EXPECT_TRUE(m_lines.empty());

    SetEnvironmentVariableW(L"VISTELLE_HEAPCHECK", L"1");
    EXPECT_TRUE(m_watch.StartIfAsked());
    SetEnvironmentVariableW(L"VISTELLE_HEAPCHECK", nullptr);
    // The start says how it watches, and whether freed blocks are filled here.
    EXPECT_TRUE(Reported(L"heap check: watching every heap"));
    EXPECT_EQ(CHeapWatch::FreeCheckingOn(), Reported(L"freed blocks filled"));
    Sleep(400);
    m_watch.Stop();
}

// With free checking on, Wine's free writes the fill of a block it holds back
// before it takes the heap's lock, and a validation that meets it half
// written fails though nothing wrote there. The probe (heapfreerace.exe)
// runs with GlobalFlag 0x20 set for it alone (Image File Execution Options):
// it frees blocks in one thread, validates in another, and runs the watch.
TEST(HeapWatchFill, AFillWineIsStillWritingIsNoWriteAndAStaleWriteStillFails)
{
    const wchar_t* kOptions =
        L"Software\\Microsoft\\Windows NT\\CurrentVersion\\Image File Execution Options\\heapfreerace.exe";
    CRegKey options;
    ASSERT_EQ(ERROR_SUCCESS, options.Create(HKEY_LOCAL_MACHINE, kOptions, KEY_SET_VALUE));
    const DWORD freeCheck = 0x20;
    ASSERT_EQ(ERROR_SUCCESS, options.SetValue(L"GlobalFlag", REG_DWORD, &freeCheck, sizeof(freeCheck)));

    const std::wstring result = testsupport::TempPath(L"heapfreerace-" + std::to_wstring(GetCurrentProcessId()) + L".txt");
    DeleteFileW(result.c_str());
    std::wstring line = L"\"" + testsupport::TestFolder() + L"\\heapfreerace.exe\" \"" + result + L"\"";
    std::vector<wchar_t> commandLine(line.begin(), line.end());
    commandLine.push_back(0);
    CProcess probe;
    const bool started = probe.Create(nullptr, commandLine.data());
    DWORD code = STILL_ACTIVE;
    if (started && probe.Wait(120000) == WAIT_OBJECT_0)
        probe.GetExitCode(&code);
    else if (started)
        probe.Terminate(1);
    options.DeleteValue(L"GlobalFlag");
    ASSERT_TRUE(started);
    ASSERT_EQ(0u, code);

    std::map<std::string, long> values;
    std::istringstream text(testsupport::ReadBytes(result));
    std::string name;
    long value = 0;
    while (text >> name >> value)
        values[name] = value;
    DeleteFileW(result.c_str());
    ASSERT_EQ(1, values["free_checking"]) << "GlobalFlag 0x20 did not reach the probe";
    // How often Wine's own fill was met half written depends on the machine;
    // each one met was whole again while the heap was held, and the watch
    // passed over every one.
    std::printf("Wine's fill met half written: %ld of %ld free cycles (%ld by the watch)\n",
                values["validations_failed"], values["free_cycles"], values["watch_fills_in_progress"]);
    EXPECT_EQ(values["validations_failed"], values["whole_again_with_heap_held"]);
    EXPECT_EQ(0, values["watch_failed"]);
    // A fill half written on purpose and finished while the watch holds the
    // heap is passed over, and counted; a write into a held-back block fails.
    EXPECT_EQ(1, values["forced_fill_passed"]) << "validations: " << values["forced_fill_validations"];
    EXPECT_EQ(1, values["forced_fills_met"]);
    EXPECT_GE(values["forced_fill_validations"], 3);
    EXPECT_EQ(1, values["stale_write_fails_watch"]);
}

}  // namespace
