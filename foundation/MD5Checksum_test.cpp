#include "foundation/MD5Checksum.h"

#include "classlib/File.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "testsupport/TestFolders.h"

namespace {

// Bytes of every value, high bit included, in no simple order: a signed-char
// or byte-order slip shows in the digest.
std::vector<unsigned char> Pattern(size_t from, size_t to)
{
    std::vector<unsigned char> bytes;
    for (size_t i = from; i < to; ++i)
        bytes.push_back(static_cast<unsigned char>(i * 31 + 7));
    return bytes;
}

std::string Digest(const std::vector<unsigned char>& bytes)
{
    return CMD5Checksum::GetMD5OfBuffer(bytes.data(), static_cast<unsigned>(bytes.size()));
}

struct TextCase
{
    const char* name;
    const char* text;
    const char* digest;
};

// The test suite of RFC 1321, appendix A.5.
const TextCase kRfcSuite[] = {
    {"empty", "", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message_digest", "message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"alphabet", "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"alphanumerics", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"eighty_digits", "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

class MD5RfcSuite : public testing::TestWithParam<TextCase> {};

TEST_P(MD5RfcSuite, GivesTheListedDigestInLowerCase)
{
    const TextCase& c = GetParam();
    EXPECT_STREQ(CMD5Checksum::GetMD5OfBuffer(reinterpret_cast<const unsigned char*>(c.text),
                                              static_cast<unsigned>(std::strlen(c.text))),
                 c.digest);
}

INSTANTIATE_TEST_SUITE_P(Rfc1321, MD5RfcSuite, testing::ValuesIn(kRfcSuite),
                         [](const testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

struct LengthCase
{
    const char* name;
    size_t length;
    const char* digest; // md5sum of Pattern(0, length)
};

// Lengths around the padding limits: up to 55 bytes the bit count fits in the
// last block, from 56 to 63 it needs one more block; 64 and 128 end exactly on
// a block, so only padding is left for Final.
const LengthCase kLengths[] = {
    {"one_byte", 1, "89e74e640b8c46257a29de0616794d5d"},
    {"length_fits_last_block_55", 55, "c9e512626618c9980ef21a96597af94c"},
    {"length_needs_extra_block_56", 56, "ecde7caa08e9f5657c863df107cac60a"},
    {"extra_block_57", 57, "b17b1a018dd6a4d1edda8aca15f17846"},
    {"one_short_of_block_63", 63, "2f0301069e1c40af7f6c8f843b1b13f2"},
    {"exact_block_64", 64, "b6bf87c24b1bc334e2541387a92b981b"},
    {"block_and_one_65", 65, "f168246f08b6134d66bd2a10343fa9f1"},
    {"second_block_fits_119", 119, "d5dc3d8264de3aa24dee105910ee27fe"},
    {"second_block_extra_120", 120, "bcc139b3848923904860d1eefd6e5923"},
    {"second_block_short_127", 127, "27670172396247fa5f68637f13f8933d"},
    {"two_blocks_128", 128, "3e85b70ffc8df5c735ecf2a8f14f1bee"},
    {"two_blocks_and_one_129", 129, "e45ecac9930fe93de302f98ba673ba36"},
    {"thousand", 1000, "2b1e78d5765de9e10495a01412a1cf22"},
};

class MD5Lengths : public testing::TestWithParam<LengthCase> {};

TEST_P(MD5Lengths, MatchesMd5sum)
{
    const LengthCase& c = GetParam();
    EXPECT_EQ(Digest(Pattern(0, c.length)), c.digest);
}

INSTANTIATE_TEST_SUITE_P(PaddingLimits, MD5Lengths, testing::ValuesIn(kLengths),
                         [](const testing::TestParamInfo<LengthCase>& info) { return std::string(info.param.name); });

TEST(MD5Checksum, MillionBytesMatchMd5sum)
{
    std::vector<unsigned char> bytes(1000000, 'a');
    EXPECT_EQ(Digest(bytes), "7707d6ae4e027c70eea2a935c2296f21");
}

TEST(MD5Checksum, EmptyBufferWithoutDataPointerGivesEmptyDigest)
{
    EXPECT_STREQ(CMD5Checksum::GetMD5OfBuffer(nullptr, 0), "d41d8cd98f00b204e9800998ecf8427e");
}

// Piece sizes that land the block buffer on every kind of boundary: empty
// pieces, pieces that fill it exactly, cross it, or span several blocks.
const std::vector<unsigned> kSplits[] = {
    {1},
    {0, 3, 0, 7},
    {63, 1},
    {64},
    {55, 1, 8},
    {65, 127},
    {13, 200, 29},
    {999, 1},
};

TEST(MD5Checksum, UpdateInPiecesEqualsOneShot)
{
    const std::vector<unsigned char> bytes = Pattern(0, 1000);
    for (const std::vector<unsigned>& split : kSplits) {
        CMD5Checksum checksum;
        size_t at = 0;
        // The split pattern repeats until the bytes are used up.
        for (size_t i = 0; at < bytes.size(); ++i) {
            unsigned piece = split[i % split.size()];
            if (piece > bytes.size() - at)
                piece = static_cast<unsigned>(bytes.size() - at);
            checksum.Update(bytes.data() + at, piece);
            at += piece;
        }
        EXPECT_STREQ(checksum.Final(), "2b1e78d5765de9e10495a01412a1cf22") << "first piece " << split[0];
    }
}

TEST(MD5Checksum, FinalLeavesTheObjectReadyForTheNextComputation)
{
    CMD5Checksum checksum;
    checksum.Update(reinterpret_cast<const unsigned char*>("abc"), 3);
    EXPECT_STREQ(checksum.Final(), "900150983cd24fb0d6963f7d28e17f72");
    checksum.Update(reinterpret_cast<const unsigned char*>("a"), 1);
    EXPECT_STREQ(checksum.Final(), "0cc175b9c0f1b6a831c399e269772661");
}

TEST(MD5Checksum, ResultBufferIsSharedSoTheFirstPointerShowsTheSecondDigest)
{
    const char* first = CMD5Checksum::GetMD5OfBuffer(reinterpret_cast<const unsigned char*>("abc"), 3);
    ASSERT_STREQ(first, "900150983cd24fb0d6963f7d28e17f72");
    const char* second = CMD5Checksum::GetMD5OfBuffer(reinterpret_cast<const unsigned char*>("a"), 1);
    EXPECT_EQ(first, second);
    EXPECT_STREQ(first, "0cc175b9c0f1b6a831c399e269772661");
    EXPECT_EQ(std::strlen(first), 32u);
}

// A scratch file in a scratch folder, both gone when the test ends.
class MD5File : public testing::Test
{
protected:
    void WriteBytes(const std::vector<unsigned char>& bytes)
    {
        CFile file;
        ASSERT_TRUE(file.Open(m_path.c_str(), CFile::modeCreate | CFile::modeWrite));
        file.Write(bytes.data(), static_cast<unsigned>(bytes.size()));
    }

    testsupport::ScratchFolder m_scratch{L"md5_test"};
    std::wstring m_path = m_scratch.File(L"file.bin");
};

struct FileCase
{
    const char* name;
    size_t length;
    const char* digest; // md5sum of Pattern(0, length)
};

// Several 1024-byte reads with a short last one; whole reads only, so the end
// shows only as a read of 0; and an empty file.
const FileCase kFiles[] = {
    {"several_reads_and_a_short_one_5000", 5000, "737e8d6936eb9eea5a227f693aa115a1"},
    {"whole_reads_only_3072", 3072, "87da669e89c4c51f8cfd4e195f725d6b"},
    {"empty_file", 0, "d41d8cd98f00b204e9800998ecf8427e"},
};

class MD5FileContents : public MD5File, public testing::WithParamInterface<FileCase> {};

TEST_P(MD5FileContents, FileDigestEqualsBufferDigestOfItsBytes)
{
    const FileCase& c = GetParam();
    const std::vector<unsigned char> bytes = Pattern(0, c.length);
    WriteBytes(bytes);
    std::string byPath = CMD5Checksum::GetMD5(m_path.c_str());
    EXPECT_EQ(byPath, c.digest);
    EXPECT_EQ(byPath, Digest(bytes));
}

INSTANTIATE_TEST_SUITE_P(Sizes, MD5FileContents, testing::ValuesIn(kFiles),
                         [](const testing::TestParamInfo<FileCase>& info) { return std::string(info.param.name); });

TEST_F(MD5File, OpenFileIsDigestedFromItsCurrentPosition)
{
    WriteBytes(Pattern(0, 5000));
    CFile file;
    ASSERT_TRUE(file.Open(m_path.c_str(), CFile::modeRead | CFile::shareDenyWrite));
    file.Seek(1000, CFile::begin);
    EXPECT_STREQ(CMD5Checksum::GetMD5(file), "48ef4c2e694d75d48f032d439d4ee484");
}

TEST_F(MD5File, MissingFileThrowsFileNotFound)
{
    ::DeleteFileW(m_path.c_str());
    try {
        CMD5Checksum::GetMD5(m_path.c_str());
        FAIL() << "no exception";
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_cause, CFileException::fileNotFound);
        EXPECT_EQ(e.m_osError, ERROR_FILE_NOT_FOUND);
        EXPECT_EQ(e.m_fileName, m_path);
    }
}

TEST_F(MD5File, FileOpenForWritingElsewhereCannotBeDigested)
{
    WriteBytes(Pattern(0, 100));
    {
        CFile writer;
        ASSERT_TRUE(writer.Open(m_path.c_str(), CFile::modeWrite | CFile::shareDenyNone));
        try {
            CMD5Checksum::GetMD5(m_path.c_str());
            FAIL() << "no exception";
        } catch (const CFileException& e) {
            EXPECT_EQ(e.m_cause, CFileException::sharingViolation);
            EXPECT_EQ(e.m_osError, ERROR_SHARING_VIOLATION);
        }
    }
    // With the writer gone the same file digests: the writer was the reason.
    EXPECT_EQ(std::string(CMD5Checksum::GetMD5(m_path.c_str())), Digest(Pattern(0, 100)));
}

// OutputDebugStringA raises DBG_PRINTEXCEPTION_C (length with the null, then
// the text) and handles it itself; a vectored handler sees it first, so the
// test reads the debugger output without a debugger.
std::vector<std::string> g_debugOutput;

LONG CALLBACK RecordDebugOutput(EXCEPTION_POINTERS* info)
{
    const EXCEPTION_RECORD* record = info->ExceptionRecord;
    if (record->ExceptionCode == DBG_PRINTEXCEPTION_C && record->NumberParameters >= 2)
        g_debugOutput.push_back(reinterpret_cast<const char*>(record->ExceptionInformation[1]));
    return EXCEPTION_CONTINUE_SEARCH;
}

TEST_F(MD5File, FailedReadIsReportedAndReachesTheCaller)
{
    WriteBytes(Pattern(0, 100));
    CFile writeOnly;
    ASSERT_TRUE(writeOnly.Open(m_path.c_str(), CFile::modeWrite | CFile::shareDenyNone));
    g_debugOutput.clear();
    PVOID handler = ::AddVectoredExceptionHandler(1, RecordDebugOutput);
    ASSERT_NE(handler, nullptr);
    bool thrown = false;
    try {
        CMD5Checksum::GetMD5(writeOnly);
    } catch (const CFileException& e) {
        thrown = true;
        EXPECT_EQ(e.m_cause, CFileException::accessDenied);
        EXPECT_EQ(e.m_fileName, m_path);
    }
    ::RemoveVectoredExceptionHandler(handler);
    EXPECT_TRUE(thrown);
    EXPECT_EQ(g_debugOutput, std::vector<std::string>{"CMD5Checksum::GetMD5: CFileException caught"});
}

TEST_F(MD5File, FailedOpenIsNotReportedAsAReadFailure)
{
    ::DeleteFileW(m_path.c_str());
    g_debugOutput.clear();
    PVOID handler = ::AddVectoredExceptionHandler(1, RecordDebugOutput);
    ASSERT_NE(handler, nullptr);
    EXPECT_THROW(CMD5Checksum::GetMD5(m_path.c_str()), CFileException);
    ::RemoveVectoredExceptionHandler(handler);
    EXPECT_TRUE(g_debugOutput.empty());
}

} // namespace
