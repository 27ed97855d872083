/*
 * Checks path splitting, profile access, config.ini and the daily log against real files and
 * folders. The splitters run from one table; the file tests use a fixture that gives each test an
 * empty folder and afterwards resets the log's clock and base folder, which are shared by the
 * whole process. Log tests replace the clock with TestClock, which hands out g_clock, so dates and
 * file names are known in advance and files can be compared byte for byte.
 */
#include "foundation/PathUtils.h"

#include <shellapi.h>

#include <gtest/gtest.h>

#include <string>

#include "foundation/AppUtils.h"
#include "testsupport/TestFolders.h"

namespace {

// One row of the splitting table. The splitters share one signature, so a row can carry the
// function it tests, and name tells the rows apart in a failure.
struct SplitCase
{
    CStringW (*function)(const wchar_t*);
    const char* name;
    const wchar_t* input;
    const wchar_t* expected;
};

TEST(FileNameSplitting, Table)
{
    // A program folder deeper than MAX_PATH: the folder is split off whole.
    const std::wstring longFolder = L"C:\\" + std::wstring(150, L'a') + L"\\" + std::wstring(150, L'b');
    // The folder has 3 + 150 + 1 + 150 = 304 characters, more than the 260 of MAX_PATH. Both
    // strings must outlive the table, which keeps pointers into them.
    const std::wstring longPath = longFolder + L"\\Brivant.exe";
    const SplitCase cases[] = {
        {GetFileExtension, "extension", L"C:\\a\\photo.jpg", L"jpg"},
        {GetFileExtension, "extension: only dot in a folder name", L"C:\\v1.2\\readme", L"2\\readme"},
        {GetFileExtension, "extension: no dot", L"C:\\a\\readme", L""},
        {GetFileTitleOfPath, "title: double extension", L"C:\\a\\backup.tar.gz", L"backup.tar"},
        {GetFileTitleOfPath, "title: no dot", L"C:\\a\\readme", L""},
        {GetFileTitleOfPath, "title: dot only in folder", L"C:\\v1.2\\readme", L""},
        {GetFileTitleOfPath, "title: no backslash", L"clip.avi", L"clip"},
        {GetFileTitleOfUrl, "url title", L"http://host/x.y/movie.mp4", L"movie"},
        {GetFileNameOfPath, "name", L"C:\\a\\photo.jpg", L"photo.jpg"},
        {GetFileNameOfPath, "name: no backslash", L"photo.jpg", L"photo.jpg"},
        {GetFileNameOfUrl, "url name", L"http://host/dir/file.zip", L"file.zip"},
        {GetFileNameOfUrl, "url name: no slash", L"file.zip", L"file.zip"},
        {GetFolderOfPath, "folder", L"C:\\a\\photo.jpg", L"C:\\a"},
        {GetFolderOfPath, "folder: no backslash", L"photo.jpg", L""},
        {GetFolderOfPath, "folder: trailing backslash", L"C:\\a\\", L"C:\\a"},
        {GetFolderOfPath, "folder: a program at the root", L"C:\\Brivant.exe", L"C:"},
        {GetFolderOfPath, "folder: long path", longPath.c_str(), longFolder.c_str()},
    };
    for (const SplitCase& c : cases)
        EXPECT_STREQ(c.expected, c.function(c.input)) << c.name;
}

TEST(FolderTexts, ModuleAndKnownFolders)
{
    // The expected folder is worked out separately, by ending the program's path at its last
    // backslash.
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    *wcsrchr(path, L'\\') = L'\0';
    EXPECT_STREQ(path, GetModuleFolderText());
    EXPECT_FALSE(GetKnownFolderText(CSIDL_COMMON_APPDATA).IsEmpty());
    // Holds while the test program is built under this file name.
    EXPECT_TRUE(FileExists(GetModuleFolderText() + L"\\pathutils_test.exe"));
    EXPECT_FALSE(FileExists(GetModuleFolderText()));  // a directory
    EXPECT_FALSE(FileExists(L"C:\\no\\such\\file"));
}

// Gives each test its own folder on disk, and puts the process-wide log settings back so that no
// test passes them on to the next.
class TempFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // The test's name is part of the folder name, so two tests of this fixture do not meet in
        // one folder. Widening it character by character is enough for ASCII names.
        m_folder = testsupport::TempPath(L"vistelle_pathutils_" + std::wstring(name, name + strlen(name)));
        // Clears what an interrupted earlier run may have left; old log files would otherwise be
        // appended to and break the comparisons.
        Remove();
        ASSERT_TRUE(CreateDirectoryTree(m_folder.c_str()));
    }
    void TearDown() override
    {
        // Null restores the system clock here and the default base folder in the next call.
        SetLogClock(nullptr);
        SetLogBaseFolder(nullptr);
        Remove();
    }
    void Remove() { testsupport::RemoveTree(m_folder); }
    std::string ReadFile(const std::wstring& path)
    {
        // Binary mode keeps CR LF as two bytes, which the log tests compare. A file that cannot be
        // opened gives a marker text, so it is not mistaken for an empty one.
        FILE* file = _wfopen(path.c_str(), L"rb");
        if (!file)
            return "<missing>";
        std::string bytes;
        char buffer[4096];
        size_t got;
        while ((got = fread(buffer, 1, sizeof(buffer), file)) > 0)
            bytes.append(buffer, got);
        fclose(file);
        return bytes;
    }
    std::wstring m_folder;
};

TEST_F(TempFolderTest, ProfileReadsAndWrites)
{
    std::wstring file = m_folder + L"\\test.ini";
    WriteProfileInt(file.c_str(), L"S", L"zero", 0);
    WriteProfileInt(file.c_str(), L"S", L"negative", -42);
    WriteProfileText(file.c_str(), L"S", L"letters", L"abc");
    WriteProfileText(file.c_str(), L"S", L"empty", L"");
    WriteProfileText(file.c_str(), L"S", L"mixed", L"  17 apples");
    // A stored 0 must differ from the -1 that stands for an absent or empty value.
    EXPECT_EQ(0, ReadProfileInt(file.c_str(), L"S", L"zero"));
    EXPECT_EQ(-42, ReadProfileInt(file.c_str(), L"S", L"negative"));
    EXPECT_EQ(-1, ReadProfileInt(file.c_str(), L"S", L"missing"));
    EXPECT_EQ(-1, ReadProfileInt(file.c_str(), L"S", L"empty"));
    // Text without digits counts as 0, not as absent, because the key does have a value.
    EXPECT_EQ(0, ReadProfileInt(file.c_str(), L"S", L"letters"));
    EXPECT_EQ(17, ReadProfileInt(file.c_str(), L"S", L"mixed"));

    // The starting text shows that a failed read leaves the caller's variable alone.
    CStringW text(L"unchanged");
    EXPECT_EQ(0, ReadProfileText(file.c_str(), L"S", L"empty", text));
    EXPECT_STREQ(L"unchanged", text);
    EXPECT_EQ(1, ReadProfileText(file.c_str(), L"S", L"letters", text));
    EXPECT_STREQ(L"abc", text);

    // A value arrives through a 260-character buffer.
    std::wstring longValue(400, L'x');
    WriteProfileText(file.c_str(), L"S", L"long", longValue.c_str());
    EXPECT_EQ(1, ReadProfileText(file.c_str(), L"S", L"long", text));
    // The 260 characters include the terminator, so 259 of the 400 written arrive.
    EXPECT_EQ(259, text.GetLength());
}

TEST(ConfigIni, LiesInTlvcUnderCommonAppData)
{
    CStringW expected = GetKnownFolderText(CSIDL_COMMON_APPDATA) + L"\\TLVC\\config.ini";
    EXPECT_STREQ(expected, GetConfigIniPath());
    // Writing a profile value creates a missing file but not a missing folder, so the folder has
    // to be there first.
    CreateDirectoryTree(GetKnownFolderText(CSIDL_COMMON_APPDATA) + L"\\TLVC");
    WriteProfileInt(GetConfigIniPath(), L"FAX", L"port", 6100);
    WriteProfileText(GetConfigIniPath(), L"FAX", L"host", L"10.0.0.9");
    EXPECT_EQ(6100, ReadConfigIniInt(L"FAX", L"port"));
    CStringW host;
    EXPECT_EQ(1, ReadConfigIniText(L"FAX", L"host", host));
    EXPECT_STREQ(L"10.0.0.9", host);
    DeleteFileW(GetConfigIniPath());
}

// The clock hook is a plain function pointer without a context argument, so the time reaches it
// through this variable. TestClock copies it at each call: changing it moves the log's time
// without setting the clock again.
SYSTEMTIME g_clock;
void TestClock(SYSTEMTIME* now) { *now = g_clock; }

SYSTEMTIME At(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second)
{
    // Zeroing also sets the weekday and the milliseconds, which the log formats do not use.
    SYSTEMTIME t = {};
    t.wYear = year;
    t.wMonth = month;
    t.wDay = day;
    t.wHour = hour;
    t.wMinute = minute;
    t.wSecond = second;
    return t;
}

TEST(LogFormat, FileNameAndLine)
{
    // Month, day, hour, minute and second all have one digit, which shows the padding to two.
    SYSTEMTIME t = At(2026, 3, 7, 9, 5, 1);
    EXPECT_STREQ(L"D:\\x\\Log\\KIRV_20260307.log", FormatLogFileName(L"D:\\x\\Log", t));
    EXPECT_STREQ(L"Main - [2026/03/07, 09:05:01] hello", FormatLogLine(L"hello", t));
}

TEST_F(TempFolderTest, LinesAcrossMidnightGoToTwoFiles)
{
    SetLogClock(TestClock);
    // One second before the new year; the next time set is the first second after it, so year,
    // month and day all change in the file name.
    g_clock = At(2026, 12, 31, 23, 59, 59);
    AppendLogLine(m_folder.c_str(), L"last of the year");
    g_clock = At(2027, 1, 1, 0, 0, 0);
    AppendLogLine(m_folder.c_str(), L"first of the year");
    // Goes to the same file as the line before it, which shows appending. Its three Korean
    // characters become nine bytes in UTF-8.
    AppendLogLine(m_folder.c_str(), L"카메라");
    EXPECT_EQ("Main - [2026/12/31, 23:59:59] last of the year\r\n", ReadFile(m_folder + L"\\KIRV_20261231.log"));
    EXPECT_EQ("Main - [2027/01/01, 00:00:00] first of the year\r\n"
              "Main - [2027/01/01, 00:00:00] \xEC\xB9\xB4\xEB\xA9\x94\xEB\x9D\xBC\r\n",
              ReadFile(m_folder + L"\\KIRV_20270101.log"));
}

TEST_F(TempFolderTest, WriteLogGoesToTheLogFolderOfTheBase)
{
    SetLogClock(TestClock);
    g_clock = At(2026, 5, 4, 12, 0, 0);
    // Neither "deep" nor "base" exists yet, so the log call has to create the whole chain down to
    // "Log".
    SetLogBaseFolder((m_folder + L"\\deep\\base").c_str());
    // In this wide format %s takes a wide text and %hs a narrow one.
    WriteLog(L"%s=%d %hs", L"count", 3, "narrow");
    EXPECT_EQ("Main - [2026/05/04, 12:00:00] KIRV => count=3 narrow\r\n",
              ReadFile(m_folder + L"\\deep\\base\\Log\\KIRV_20260504.log"));

    // The line is cut at 2047 characters.
    std::wstring longText(5000, L'y');
    WriteLog(L"%s", longText.c_str());
    std::string bytes = ReadFile(m_folder + L"\\deep\\base\\Log\\KIRV_20260504.log");
    // The first line is still in the file; the second begins just after its CR LF.
    size_t second = bytes.find("\r\n") + 2;
    std::string line = bytes.substr(second);
    // A stamp of 30 characters, 2047 of prefix and text, and 2 for CR LF make 2079. The text is
    // ASCII, so bytes and characters agree.
    EXPECT_EQ(std::string("Main - [2026/05/04, 12:00:00] ").size() + 2047 + 2, line.size());
}

TEST(LogBaseFolder, DefaultsToTheProductFolderUnderDocuments)
{
    SetLogBaseFolder(nullptr);
    CStringW base = GetLogBaseFolder();
    CStringW documents = GetKnownFolderText(CSIDL_PERSONAL);
    ASSERT_FALSE(documents.IsEmpty());
    // Position 0 means that the base begins with the documents folder. The product name after it
    // is left unchecked, as it depends on the product file.
    EXPECT_EQ(0, base.Find(documents + L"\\"));
    SetLogBaseFolder(L"X:\\set");
    EXPECT_STREQ(L"X:\\set", GetLogBaseFolder());
    // This test has no fixture to clean up after it, so it clears the setting itself.
    SetLogBaseFolder(nullptr);
}

}  // namespace
