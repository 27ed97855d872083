#include "foundation/HeapWatch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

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

}  // namespace
