#include "foundation/AppUtils.h"

#include <shellapi.h>
#include <shlwapi.h>

#include <gtest/gtest.h>

#include <string>

#include "testsupport/TestFolders.h"

namespace {

// Clears what an earlier run left and creates the root itself, so that missing levels are counted
// from just below it.
std::wstring TempRoot(const wchar_t* name)
{
    std::wstring root = testsupport::TempPath(name);
    testsupport::RemoveTree(root);
    CreateDirectoryW(root.c_str(), nullptr);
    return root;
}

// Five levels take 9 of the 10 attempts: four failures up to level 1, then five creations down.
TEST(CreateDirectoryTree, FiveMissingLevelsAreCreated)
{
    std::wstring root = TempRoot(L"vistelle_tree5");
    std::wstring path = root + L"\\1\\2\\3\\4\\5";
    EXPECT_TRUE(CreateDirectoryTree(path.c_str()));
    EXPECT_TRUE(PathIsDirectoryW(path.c_str()));
    EXPECT_TRUE(CreateDirectoryTree(path.c_str()));  // existing: TRUE at once
    // The trailing backslash costs extra attempts: the full text and "a\b" fail, "a" and "a\b" are
    // created, and the full text is then found to exist.
    EXPECT_TRUE(CreateDirectoryTree((root + L"\\a\\b\\").c_str()));  // trailing backslash
    EXPECT_TRUE(PathIsDirectoryW((root + L"\\a\\b").c_str()));
}

TEST(CreateDirectoryTree, SixMissingLevelsFailAfterTenAttempts)
{
    std::wstring root = TempRoot(L"vistelle_tree6");
    std::wstring path = root + L"\\1\\2\\3\\4\\5\\6";
    EXPECT_FALSE(CreateDirectoryTree(path.c_str()));
    // The tenth attempt creates level 5, so a failed call still leaves the parents behind.
    EXPECT_TRUE(PathIsDirectoryW((root + L"\\1\\2\\3\\4\\5").c_str()));
    EXPECT_FALSE(PathIsDirectoryW(path.c_str()));
}

TEST(CreateDirectoryTree, Refusals)
{
    EXPECT_FALSE(CreateDirectoryTree(nullptr));
    EXPECT_FALSE(CreateDirectoryTree(L""));
    // Longer than MAX_PATH, so it is refused before any directory call.
    std::wstring tooLong = L"C:\\" + std::wstring(300, L'x');
    EXPECT_FALSE(CreateDirectoryTree(tooLong.c_str()));
}

TEST(GetShellFolder, DocumentsAndCommonConfig)
{
    wchar_t path[MAX_PATH] = {};
    EXPECT_TRUE(SUCCEEDED(GetShellFolder(CSIDL_PERSONAL, path, TRUE)));
    EXPECT_TRUE(PathIsDirectoryW(path));
    CStringW config = GetCommonConfigFolder();
    EXPECT_NE(-1, config.Find(L"\\Tamsell\\Config"));
    EXPECT_TRUE(PathIsDirectoryW(config));
}

TEST(StringCopies, WideAndAnsi)
{
    wchar_t buffer[6];
    EXPECT_EQ(5, WideCopy(L"hello", buffer, 6));
    EXPECT_STREQ(L"hello", buffer);
    EXPECT_EQ(0, WideCopy(L"hello!", buffer, 6));  // does not fit with its terminator
    WideCopyTruncated(L"hello!", buffer, 6);
    EXPECT_STREQ(L"hello", buffer);
    EXPECT_EQ(3, AnsiToWideCopy("abc", buffer, 6));
    EXPECT_STREQ(L"abc", buffer);
    // Eight characters and a terminator need 9 places; the conversion fails in 6 and reports 0.
    EXPECT_EQ(0, AnsiToWideCopy("abcdefgh", buffer, 6));
}

const wchar_t kKey[] = L"SOFTWARE\\VistelleTest\\AppUtils";

class RegistryTest : public ::testing::Test
{
protected:
    // Runs after a failed ASSERT too, and removes the parent of kKey with everything below it.
    void TearDown() override { RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\VistelleTest"); }
};

TEST_F(RegistryTest, TextRoundTripsAndIsChecked)
{
    const wchar_t group[] = L"Sales";
    ASSERT_EQ(0, RegWriteValue(kKey, L"Group", group, sizeof(group), REG_SZ));
    wchar_t buffer[100] = {};
    DWORD size = sizeof(buffer);
    ASSERT_EQ(0, RegReadValue(kKey, L"Group", buffer, &size));
    EXPECT_STREQ(L"Sales", buffer);
    // Five characters and the terminator at 2 bytes each: 12 bytes.
    EXPECT_EQ(sizeof(group), size);

    // Another type is not a text.
    DWORD number = 5;
    ASSERT_EQ(0, RegWriteValue(kKey, L"Number", &number, sizeof(number), REG_DWORD));
    // The last successful read left 12 in size, so the full capacity is set again before the next
    // call.
    size = sizeof(buffer);
    EXPECT_EQ(-1, RegReadValue(kKey, L"Number", buffer, &size));
    DWORD read = 0;
    size = sizeof(read);
    EXPECT_EQ(0, RegReadValue(kKey, L"Number", &read, &size, REG_DWORD));
    EXPECT_EQ(5u, read);

    // A text stored without its terminator is terminated; one that fills the
    // buffer with no room for a terminator is refused.
    const wchar_t bare[3] = {L'a', L'b', L'c'};
    ASSERT_EQ(0, RegWriteValue(kKey, L"Bare", bare, sizeof(bare), REG_SZ));
    wchar_t small[4];
    // Filler characters make a missing terminator show up in the comparison below.
    wmemset(small, L'#', 4);
    size = sizeof(small);
    EXPECT_EQ(0, RegReadValue(kKey, L"Bare", small, &size));
    EXPECT_STREQ(L"abc", small);
    // The 6 stored bytes fit exactly, so the query succeeds and the refusal comes from the
    // terminator check.
    wchar_t exact[3];
    size = sizeof(exact);
    EXPECT_EQ(-1, RegReadValue(kKey, L"Bare", exact, &size));
    // With its terminator the text takes 202 bytes against a buffer of 200, so here the query
    // itself fails.
    std::wstring longText(100, L'g');
    ASSERT_EQ(0, RegWriteValue(kKey, L"Long", longText.c_str(), DWORD((longText.size() + 1) * 2), REG_SZ));
    size = sizeof(buffer);
    EXPECT_EQ(-1, RegReadValue(kKey, L"Long", buffer, &size));

    size = sizeof(buffer);
    EXPECT_EQ(-1, RegReadValue(kKey, L"Missing", buffer, &size));
    // A key that does not exist gives the same -1 as a missing value.
    EXPECT_EQ(-1, RegReadValue(L"SOFTWARE\\VistelleTest\\NoSuchKey", L"Group", buffer, &size));
}

}  // namespace
