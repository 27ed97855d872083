/*
 * Checks the file class against real files in a scratch folder. Each test starts from an empty
 * file made by the fixture, then writes, deletes or reopens it through CFile objects whose scopes
 * decide when the handle is released. That order matters because an open without a share flag is
 * exclusive: a handle still open makes the next open fail. Failed opens are checked through the
 * result and the filled exception object, failed reads, writes and seeks through the thrown
 * CFileException. Creation flags and sharing modes run from tables.
 */
#include "classlib/File.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "testsupport/TestFolders.h"

namespace {

// An empty scratch file in a scratch folder, both gone when the test ends.
class FileTest : public testing::Test
{
protected:
    // A fatal failure here keeps the test body from running, so the tests can rely on the file
    // being there.
    void SetUp() override
    {
        m_folder = m_scratch.Path() + L"\\";
        m_path = m_scratch.File(L"file.bin");
        ASSERT_TRUE(testsupport::WriteBytes(m_path, ""));
    }

    // Replaces the file's content with text, without its terminating zero. The CFile closes on
    // return, so the caller can open the path again at once.
    void WriteText(const char* text)
    {
        CFile file;
        ASSERT_TRUE(file.Open(m_path.c_str(), CFile::modeCreate | CFile::modeWrite));
        file.Write(text, static_cast<unsigned>(strlen(text)));
    }

    // gtest destroys the fixture after the test body has returned, so CFile objects local to a
    // test have closed their handles by then.
    testsupport::ScratchFolder m_scratch{L"file_test"};
    std::wstring m_folder;  // with a trailing backslash
    std::wstring m_path;
};

TEST_F(FileTest, WrittenBytesReadBack)
{
    std::vector<unsigned char> bytes(3000);
    // Multiplying by the odd number 7 runs through all 256 byte values before repeating, line ends
    // and control characters included, so any translation of bytes would show.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<unsigned char>(i * 7);
    {
        // The block closes the writer first. It holds the file exclusively, and the open for
        // reading would otherwise be refused.
        CFile file;
        ASSERT_TRUE(file.Open(m_path.c_str(), CFile::modeCreate | CFile::modeWrite | CFile::typeBinary));
        file.Write(bytes.data(), static_cast<unsigned>(bytes.size()));
    }
    CFile file;
    ASSERT_TRUE(file.Open(m_path.c_str(), CFile::modeRead | CFile::shareDenyWrite));
    EXPECT_EQ(file.GetLength(), bytes.size());
    std::vector<unsigned char> back(bytes.size());
    EXPECT_EQ(file.Read(back.data(), static_cast<unsigned>(back.size())), bytes.size());
    EXPECT_EQ(back, bytes);
}

TEST_F(FileTest, ReadAtTheEndReturnsZero)
{
    WriteText("abc");
    CFile file;
    ASSERT_TRUE(file.Open(m_path.c_str(), CFile::modeRead));
    char buffer[16];
    // Asking for 16 bytes of a 3-byte file is a short read, not an error.
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 3u);
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 0u);
    // Past the end too: a position beyond the length is not an error.
    EXPECT_EQ(file.Seek(10, CFile::end), 13u);
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 0u);
}

TEST_F(FileTest, SeekMovesTheReadPosition)
{
    WriteText("0123456789");
    CFile file;
    ASSERT_TRUE(file.Open(m_path.c_str(), CFile::modeRead));
    EXPECT_EQ(file.Seek(4, CFile::begin), 4u);
    // Relative to the current position: 4 + 2 = 6, so the next byte read is '6'.
    EXPECT_EQ(file.Seek(2, CFile::current), 6u);
    EXPECT_EQ(file.GetPosition(), 6u);
    char c = 0;
    EXPECT_EQ(file.Read(&c, 1), 1u);
    EXPECT_EQ(c, '6');
    EXPECT_EQ(file.Seek(-1, CFile::end), 9u);
    EXPECT_EQ(file.Read(&c, 1), 1u);
    EXPECT_EQ(c, '9');
}

TEST_F(FileTest, SeekBeforeTheBeginningThrowsBadSeek)
{
    WriteText("abc");
    CFile file;
    ASSERT_TRUE(file.Open(m_path.c_str(), CFile::modeRead));
    try {
        file.Seek(-1, CFile::begin);
        // Reached when Seek returns normally; it records the failure and leaves the test.
        FAIL() << "no exception";
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_cause, CFileException::badSeek);
    }
}

TEST_F(FileTest, OpenMissingFileGivesFalseWithTheCause)
{
    ::DeleteFileW(m_path.c_str());
    CFile file;
    CFileException error;
    EXPECT_FALSE(file.Open(m_path.c_str(), CFile::modeRead, &error));
    // A failed open leaves the object closed, so it can be used for another Open.
    EXPECT_EQ(file.m_hFile, INVALID_HANDLE_VALUE);
    EXPECT_EQ(error.m_cause, CFileException::fileNotFound);
    EXPECT_EQ(error.m_osError, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(error.m_fileName, m_path);
    // Without an exception object the failure still shows in the result.
    EXPECT_FALSE(file.Open(m_path.c_str(), CFile::modeRead));
}

TEST_F(FileTest, OpenInMissingFolderGivesBadPath)
{
    // modeCreate creates the file but no folders on the way to it, so the system reports the path,
    // not the file, as missing.
    std::wstring path = m_folder + L"no-such-folder-4711\\x.bin";
    CFile file;
    CFileException error;
    EXPECT_FALSE(file.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite, &error));
    EXPECT_EQ(error.m_cause, CFileException::badPath);
    EXPECT_EQ(error.m_osError, ERROR_PATH_NOT_FOUND);
}

// One Open on a file that holds "abc" or does not exist. lengthAfter is compared only in rows that
// open.
struct CreateCase
{
    const char* name;
    unsigned flags;
    bool fileExists;
    bool opens;
    ULONGLONG lengthAfter;
};

// The existing file holds "abc".
const CreateCase kCreateCases[] = {
    {"create_truncates_existing", CFile::modeCreate | CFile::modeWrite, true, true, 0},
    {"no_truncate_keeps_existing", CFile::modeCreate | CFile::modeNoTruncate | CFile::modeWrite, true, true, 3},
    {"no_truncate_creates_missing", CFile::modeCreate | CFile::modeNoTruncate | CFile::modeReadWrite, false, true, 0},
    {"create_makes_missing", CFile::modeCreate | CFile::modeReadWrite, false, true, 0},
    {"plain_write_keeps_existing", CFile::modeWrite, true, true, 3},
    {"plain_write_does_not_create", CFile::modeWrite, false, false, 0},
};

// FileTest already derives from testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second testing::Test base.
class FileCreate : public FileTest, public testing::WithParamInterface<CreateCase> {};

TEST_P(FileCreate, CreatesOrTruncatesAsAsked)
{
    const CreateCase& c = GetParam();
    if (c.fileExists)
        WriteText("abc");
    else
        ::DeleteFileW(m_path.c_str());
    CFile file;
    // Open returns a BOOL; comparing it with FALSE gives a bool to match the row. The assertion
    // also stops before GetLength when the open went wrong.
    ASSERT_EQ(file.Open(m_path.c_str(), c.flags) != FALSE, c.opens);
    if (c.opens) {
        EXPECT_EQ(file.GetLength(), c.lengthAfter);
    }
}

INSTANTIATE_TEST_SUITE_P(Flags, FileCreate, testing::ValuesIn(kCreateCases),
                         [](const testing::TestParamInfo<CreateCase>& info) { return std::string(info.param.name); });

// Two opens of the same file, the first still open during the second. The second succeeds when
// each side's sharing mode allows the access the other asks for.
struct ShareCase
{
    const char* name;
    unsigned first;
    unsigned second;
    bool secondOpens;
};

// The check works both ways. In deny_write_refused_beside_writer the first open shares everything,
// yet the second fails because it tolerates readers alone and a writer is already there. In
// deny_read_allows_writer the first open reads and shares writing, and the second writes and
// shares reading, so both fit.
const ShareCase kShareCases[] = {
    {"deny_write_readers_together", CFile::modeRead | CFile::shareDenyWrite, CFile::modeRead | CFile::shareDenyWrite, true},
    {"deny_write_refused_beside_writer", CFile::modeWrite | CFile::shareDenyNone, CFile::modeRead | CFile::shareDenyWrite, false},
    {"writer_refused_beside_deny_write", CFile::modeRead | CFile::shareDenyWrite, CFile::modeWrite | CFile::shareDenyNone, false},
    {"deny_read_refuses_reader", CFile::modeWrite | CFile::shareDenyRead, CFile::modeRead | CFile::shareDenyNone, false},
    {"deny_read_allows_writer", CFile::modeRead | CFile::shareDenyRead, CFile::modeWrite | CFile::shareDenyNone, true},
    {"deny_none_allows_writer", CFile::modeRead | CFile::shareDenyNone, CFile::modeWrite | CFile::shareDenyNone, true},
    {"exclusive_refuses_reader", CFile::modeRead | CFile::shareExclusive, CFile::modeRead | CFile::shareDenyNone, false},
    {"no_share_flag_is_exclusive", CFile::modeRead, CFile::modeRead | CFile::shareDenyNone, false},
};

class FileShare : public FileTest, public testing::WithParamInterface<ShareCase> {};

TEST_P(FileShare, SecondOpenFollowsTheSharingModes)
{
    const ShareCase& c = GetParam();
    CFile first;
    // No row has modeCreate, so this relies on the empty file from SetUp.
    ASSERT_TRUE(first.Open(m_path.c_str(), c.first));
    CFile second;
    CFileException error;
    EXPECT_EQ(second.Open(m_path.c_str(), c.second, &error) != FALSE, c.secondOpens);
    if (!c.secondOpens) {
        EXPECT_EQ(error.m_cause, CFileException::sharingViolation);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, FileShare, testing::ValuesIn(kShareCases),
                         [](const testing::TestParamInfo<ShareCase>& info) { return std::string(info.param.name); });

TEST_F(FileTest, CloseAndDestructorReleaseTheFile)
{
    CFile other;
    {
        CFile file;
        ASSERT_TRUE(file.Open(m_path.c_str(), CFile::modeRead));
        file.Close();
        EXPECT_EQ(file.m_hFile, INVALID_HANDLE_VALUE);
        // A second Close must do nothing, neither throw nor close a handle twice.
        file.Close();
        ASSERT_TRUE(other.Open(m_path.c_str(), CFile::modeRead)) << "Close kept the file";
        // Frees the file for the next line; both opens are exclusive.
        other.Close();
        // Left open on purpose, so that the end of the block tests the destructor.
        ASSERT_TRUE(file.Open(m_path.c_str(), CFile::modeRead));
    }
    EXPECT_TRUE(other.Open(m_path.c_str(), CFile::modeRead)) << "the destructor kept the file";
}

TEST_F(FileTest, WriteToReadOnlyOpenThrowsAccessDenied)
{
    CFile file;
    ASSERT_TRUE(file.Open(m_path.c_str(), CFile::modeRead));
    try {
        // One byte is needed, as Write returns before calling the system when the count is 0. The
        // system's access error has a cause of its own, so the writeError fallback is not used.
        file.Write("x", 1);
        FAIL() << "no exception";
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_cause, CFileException::accessDenied);
        EXPECT_EQ(e.m_fileName, m_path);
    }
}

TEST_F(FileTest, ReadOnClosedFileThrows)
{
    CFile file;
    char c;
    // The invalid handle goes to the system, whose failure becomes the exception; a count of 0
    // would return early without one.
    EXPECT_THROW(file.Read(&c, 1), CFileException);
}

} // namespace
