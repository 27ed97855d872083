// The job's files: address file lines that cannot be split by what a caller
// types, address file names that never reuse an existing file, and report
// paths and URLs only from job ids that stay inside the report folder.
#include "faxctrl/JobFiles.h"
#include "faxctrl/JobProtocol.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// Compares whole strings, so the field order, the fixed 0 and the line ends are checked along with
// the cleaning.
TEST(FaxFiles, AddressFileLinesKeepTheirFields)
{
    EXPECT_EQ("[JOB]\r\nalice|Hello|Me|R|0|2026-12-15 04:20:00\r\n[TASK]\r\n",
              AddressFileHead("alice", "Hello", "Me", "R", "2026-12-15 04:20:00"));
    // A '|', tab, CR or LF typed into a field would add a field or a line.
    EXPECT_EQ("[JOB]\r\nalice|a b  c|M e|R|0|t\r\n[TASK]\r\n",
              AddressFileHead("alice", "a|b\r\nc", "M\te", "R", "t"));
    EXPECT_EQ("F\t0212345678\t\t\t\t\r\n", AddressFileRecipient("F", "0212345678", "", "", "", ""));
    // CR LF turns into two blanks, the tab and the '|' into one each, and the count of real tabs
    // stays five.
    EXPECT_EQ("F\t021  2345678 S\t0\tx y\t\t\r\n",
              AddressFileRecipient("F", "021\r\n2345678\tS", "0", "x|y", "", ""));
}

TEST(FaxFiles, TypeWordsOfServiceTypes)
{
    // Besides the known types, the table takes the gap at 5 and the values just outside, 0, 7 and
    // -1, which must give an empty word.
    const struct { int32_t type; const char* word; } cases[] = {
        {1, "F"}, {2, "F"}, {3, "S"}, {4, "V"}, {6, "M"}, {0, ""}, {5, ""}, {7, ""}, {-1, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.word, JobTypeWord(c.type)) << c.type;
}

TEST(FaxFiles, AddressFileNameNeverReusesAFile)
{
    std::set<std::string> present;
    // The set plays the folder. It is captured by reference, so names inserted later are seen by
    // the next call.
    auto exists = [&present](const std::string& name) { return present.count(name) != 0; };
    EXPECT_EQ("C:\\addr\\20261215042000.txt", NewAddressFileName("C:\\addr", "20261215042000", exists));
    // Each insert takes the name just returned, which forces the following call on to the next
    // suffix.
    present.insert("C:\\addr\\20261215042000.txt");
    EXPECT_EQ("C:\\addr\\20261215042000-1.txt", NewAddressFileName("C:\\addr", "20261215042000", exists));
    present.insert("C:\\addr\\20261215042000-1.txt");
    EXPECT_EQ("C:\\addr\\20261215042000-2.txt", NewAddressFileName("C:\\addr", "20261215042000", exists));
    // With every name taken, the search must end with an empty name rather than run on.
    EXPECT_EQ("", NewAddressFileName("C:\\addr", "x", [](const std::string&) { return true; }));
}

TEST(FaxFiles, ContentsTypeWord)
{
    // The v1.0 folder shows that dots before the last separator do not count, and scan.tar.gz that
    // the first dot of the name does, not the last.
    const struct { const char* path; const char* word; } cases[] = {
        {"C:\\fax\\Fax.bmp", "bmp"},
        {"Fax.bmp", "bmp"},
        {"C:\\v1.0\\Fax.tif", "tif"},
        {"C:\\fax\\scan.tar.gz", "tar.gz"},
        {"C:\\fax\\noext", "noext"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.word, ContentsTypeWord(c.path)) << c.path;
}

TEST(FaxFiles, JobIdsThatCouldLeaveTheReportFolderAreRefused)
{
    // The accepted rows matter as much as the refused ones: COM0, COM10, CONSOLE and xCON lie just
    // beside device names and must not be caught by a loose comparison.
    const struct { std::string id; bool safe; } cases[] = {
        {"J2026-0001", true},
        {"J 7.x", true},
        {"", false},
        {"..", false},
        {"a..b", false},
        {"..\\..\\boot", false},
        {"a/b", false},
        {"a\\b", false},
        {"C:x", false},
        {std::string("a\nb"), false},
        {std::string("a\tb"), false},
        {std::string("a\x7f"), false},
        // A report named for a device would be written to the device.
        {"CON", false},
        {"nul", false},
        {"Com1", false},
        {"LPT9.log", false},
        {"aux .x", false},
        {"CONOUT$", false},
        {"COM0", true},
        {"COM10", true},
        {"CONSOLE", true},
        {"xCON", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.safe, IsSafeJobId(c.id)) << c.id;
}

TEST(FaxFiles, ReportPathAndUrl)
{
    EXPECT_EQ("C:\\rep\\J2026-0001.txt", ReportFilePath("C:\\rep", "J2026-0001"));
    EXPECT_EQ("http://127.0.0.1:6180/report/J2026-0001.txt", ReportUrl("127.0.0.1:6180", "J2026-0001"));
    // Characters with a meaning in a URL, such as '?', '#', '%' and '&', must be encoded, or the
    // path would end early or be read differently; '.' and '~' stay.
    EXPECT_EQ("http://h/report/J%207%3F%23%25%26.x~.txt", ReportUrl("h", "J 7?#%&.x~"));
    // Bytes above 0x7F check that the hex digits are picked from unsigned values.
    EXPECT_EQ("http://h/report/%C7%D1.txt", ReportUrl("h", "\xC7\xD1"));
    EXPECT_TRUE(IsJobReport("J001", 4));
    EXPECT_FALSE(IsJobReport("<html>", 6));
    // The size alone decides here, before the first byte is looked at.
    EXPECT_FALSE(IsJobReport("", 0));
}

TEST(FaxFiles, FieldsAreCutToLeaveTheirTerminator)
{
    // The three cases of a cut: a text far too long, one that just fits with its terminator (127 +
    // 1 = 128), and one well below its field.
    EXPECT_EQ(std::string(127, 's'), FitJobField(std::string(300, 's'), JOB_SEND_TEXT_FIELD));
    EXPECT_EQ(std::string(127, 's'), FitJobField(std::string(127, 's'), JOB_SEND_TEXT_FIELD));
    EXPECT_EQ("2026-12-15 04:20:00", FitJobField("2026-12-15 04:20:00", JOB_START_TIME_FIELD));
    // A field of 25 leaves 24 characters.
    EXPECT_EQ(24u, FitJobField(std::string(40, '1'), JOB_START_TIME_FIELD).size());
}

} // namespace
