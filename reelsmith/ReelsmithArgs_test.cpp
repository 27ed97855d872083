// The assembling program's command line in each of its forms, and the texts
// and numbers it logs and shows.
#include <gtest/gtest.h>

#include <string>

#include "reelsmith/ReelsmithArgs.h"
#include "reelsmith/ReelsmithTexts.h"

namespace {

// One command line and the value expected in every field of ReelsmithArgs after parsing it. The
// rows below are filled by position, so a new member here shifts the values of all rows.
struct LineCase
{
    const char* what;
    std::string line;
    const char* video;
    const char* audio;
    const char* output;
    int mode;
    const char* pre;
    int language;
    int upload;
    const char* address;
    int port;
    const char* folder;
    int minimized;
    const char* h264;
};

TEST(ReelsmithArgs, EveryFormOfTheLine)
{
    // Fields that a form does not carry are expected at their defaults, 0 or empty. In the atoi
    // row the five-field form reads mode from "  -3xyz": leading blanks are skipped and reading
    // stops at the x, giving -3. "m1" and "p80" begin with a letter and give 0.
    const LineCase cases[] = {
        {"three fields", "a.avi|C:\\r\\b.wav|c.avi|", "a.avi", "C:\\r\\b.wav", "c.avi", 0, "", 0, 0, "", 0, "", 0,
         "C:\\r\\b.H264"},
        {"four: the first is ignored", "x|a|b.wav|c|", "a", "b.wav", "c", 0, "", 0, 0, "", 0, "", 0, "b.H264"},
        {"five: mode", "x|a|b|c|2|", "a", "b", "c", 2, "", 0, 0, "", 0, "", 0, "b.H264"},
        {"six: pre-command and language", "a|b|c|0|p q \"r\"|1|", "a", "b", "c", 0, "p q \"r\"", 1, 0, "", 0, "", 0,
         "b.H264"},
        {"seven: fields 6 and 7 ignored", "x|a|b|c|2|p|q|", "a", "b", "c", 2, "", 0, 0, "", 0, "", 0, "b.H264"},
        {"eight: upload, not a pre-command", "a|b|c|1|1|127.0.0.1|7100|rec|", "a", "b", "c", 1, "", 0, 1,
         "127.0.0.1", 7100, "rec", 0, "b.H264"},
        {"nine: minimised", "a|b|c|0|1|h|80|f|1|", "a", "b", "c", 0, "", 0, 1, "h", 80, "f", 1, "b.H264"},
        {"ten: the tenth is ignored", "a|b|c|0|1|h|80|f|1|zz|", "a", "b", "c", 0, "", 0, 1, "h", 80, "f", 1,
         "b.H264"},
        {"empty audio: no H.264 path", "a||c|", "a", "", "c", 0, "", 0, 0, "", 0, "", 0, ""},
        {"all empty", "|||", "", "", "", 0, "", 0, 0, "", 0, "", 0, ""},
        {"text after the last bar", "a|b|c|2", "a", "b", "c", 0, "", 0, 0, "", 0, "", 0, "b.H264"},
        {"numbers read like atoi", "x|a|b|c|  -3xyz|", "a", "b", "c", -3, "", 0, 0, "", 0, "", 0, "b.H264"},
        {"a number starting with a letter", "a|b|c|m1|1|h|p80|f|", "a", "b", "c", 0, "", 0, 1, "h", 0, "f", 0,
         "b.H264"},
        {"audio without extension", "a|D:\\t.x\\rec|c|", "a", "D:\\t.x\\rec", "c", 0, "", 0, 0, "", 0, "", 0,
         "D:\\t.x\\rec.H264"},
        {"only the last dot counts", "a|r.1.wav|c|", "a", "r.1.wav", "c", 0, "", 0, 0, "", 0, "", 0, "r.1.H264"},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Fresh for each case: the parser carries language over from the args it is given, so a
        // shared object would leak the 1 of the six-field row into later rows.
        ReelsmithArgs args;
        // A refused line ends the whole test here, so the rows after it are not checked.
        ASSERT_TRUE(ParseAviToolArgs(c.line, args));
        EXPECT_EQ(c.video, args.videoPath);
        EXPECT_EQ(c.audio, args.audioPath);
        EXPECT_EQ(c.output, args.outputPath);
        EXPECT_EQ(c.mode, args.mode);
        EXPECT_EQ(c.pre, args.preCommand);
        EXPECT_EQ(c.language, args.language);
        EXPECT_EQ(c.upload, args.upload);
        EXPECT_EQ(c.address, args.serverAddress);
        EXPECT_EQ(c.port, args.serverPort);
        EXPECT_EQ(c.folder, args.serverFolder);
        EXPECT_EQ(c.minimized, args.startMinimized);
        EXPECT_EQ(c.h264, args.h264Path);
    }
}

TEST(ReelsmithArgs, FewerThanThreeFieldsAreRefusedAndChangeNothing)
{
    // Only a bar completes a field, so "a|b|c" counts two and is refused, while "|||" in the test
    // above counts three empty ones and is accepted.
    for (const char* line : {"", "a|b", "a|b|c", "a|b|", "|", "no bar at all"}) {
        SCOPED_TRACE(line);
        ReelsmithArgs args;
        // Values that differ from the defaults, so that a reset would show as well as an
        // overwrite.
        args.videoPath = "kept";
        args.mode = 7;
        EXPECT_FALSE(ParseAviToolArgs(line, args));
        EXPECT_EQ("kept", args.videoPath);
        EXPECT_EQ(7, args.mode);
    }
}

// A field of 38400 bytes or more ends the split; the form is chosen by the
// fields before it. 38399 bytes stay whole.
TEST(ReelsmithArgs, AnOverlongFieldEndsTheSplit)
{
    const std::string longest(38399, 'v');
    const std::string tooLong(38400, 'v');
    ReelsmithArgs args;
    ASSERT_TRUE(ParseAviToolArgs(longest + "|b|c|", args));
    EXPECT_EQ(longest, args.videoPath);

    // Without the limit this line would have six fields. The fourth is too long, so the count
    // stays at 3 and the paths come from the three-field form.
    ASSERT_TRUE(ParseAviToolArgs("a|b|c|" + tooLong + "|p|1|", args));
    EXPECT_EQ("a", args.videoPath);
    EXPECT_EQ("", args.preCommand);  // three fields, not six
    EXPECT_EQ(0, args.mode);

    ReelsmithArgs refused;
    // Only "a" comes before the overlong field, so one field is left and the line is refused
    // although more bars follow.
    EXPECT_FALSE(ParseAviToolArgs("a|" + tooLong + "|c|d|e|", refused));
}

// Checks the exact match of code to name. 0x80044076 is one past AVIERR_CANTCOMPRESS and must not
// borrow its name; 0 and the general failure 0x80004005 are not AVIFile errors and give "UNKNOWN"
// too.
TEST(ReelsmithTexts, AviErrorNames)
{
    const struct {
        long code;
        const char* name;
    } cases[] = {
        {long(0x80044065), "AVIERR_UNSUPPORTED"}, {long(0x8004406F), "AVIERR_FILEOPEN"},
        {long(0x80044075), "AVIERR_CANTCOMPRESS"}, {long(0x800440C6), "AVIERR_USERABORT"},
        {long(0x800440C7), "AVIERR_ERROR"},       {long(0x80044076), "UNKNOWN"},
        {0, "UNKNOWN"},                           {long(0x80004005), "UNKNOWN"},
    };
    // Hexadecimal output makes a failing code readable against the table.
    for (const auto& c : cases)
        EXPECT_STREQ(c.name, AviErrorName(c.code)) << std::hex << c.code;
}

// Checks that 0 gives an empty text and that codes without a text of their own give "Unknown
// error". The unknown ones include 1, 217 and 319, direct neighbours of the known 2, 216 and 318,
// and a negative code.
TEST(ReelsmithTexts, FileClientErrorTexts)
{
    const struct {
        long code;
        const char* text;
    } cases[] = {
        {0, ""},
        {2, "Illegal operation"},
        {101, "Broken connection"},
        {212, "Cannot open file (client)"},
        {216, "Cannot rename temporary file (client)"},
        {302, "Access denied"},
        {318, "Cannot rename temporary file (server)"},
        {1, "Unknown error"},
        {-5, "Unknown error"},
        {150, "Unknown error"},
        {217, "Unknown error"},
        {300, "Unknown error"},
        {319, "Unknown error"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(c.text, FileClientErrorText(c.code)) << c.code;
}

// The percentage is taken in 64 bits: past about 21 MB sent x 100 no longer
// fits 32 bits.
TEST(ReelsmithTexts, UploadPercent)
{
    EXPECT_EQ(0, UploadPercent(0, 0));
    // A total of 0 must give 0 rather than divide by it, even when bytes are reported as sent.
    EXPECT_EQ(0, UploadPercent(500, 0));
    EXPECT_EQ(0, UploadPercent(0, 1000));
    // The result is rounded down: 49900 / 1000 is 49.9 and gives 49, so 100 appears only when
    // everything is sent.
    EXPECT_EQ(49, UploadPercent(499, 1000));
    EXPECT_EQ(100, UploadPercent(1000, 1000));
    EXPECT_EQ(50, UploadPercent(30000000, 60000000));
    // The largest total an unsigned 32-bit count can hold, with one byte still to go, stays at 99.
    EXPECT_EQ(99, UploadPercent(4294967294LL, 4294967295LL));
}

// Checks the daily log file's name, the stamped line and the cut of long texts. ToolLogText puts
// the program's tag before the message, and ToolLogLine then adds the time and the line end.
TEST(ReelsmithTexts, LogFileAndLines)
{
    // One second apart across New Year: the file name must change in year, month and day, with
    // month and day padded to two digits.
    LogStamp before = {2026, 12, 31, 23, 59, 59};
    LogStamp after = {2027, 1, 1, 0, 0, 0};
    EXPECT_EQ("C:\\Docs\\RuvoReelsmith\\Log\\20261231.log", ToolLogFileName("C:\\Docs\\RuvoReelsmith\\Log", before));
    EXPECT_EQ("C:\\Docs\\RuvoReelsmith\\Log\\20270101.log", ToolLogFileName("C:\\Docs\\RuvoReelsmith\\Log", after));
    // 250 characters of folder, a backslash and the 12 of "20270101.log" make 263, so the name is
    // refused as empty rather than cut short.
    EXPECT_EQ("", ToolLogFileName(std::string(250, 'f'), after));  // past 259 characters

    EXPECT_EQ("[2027/01/01, 00:00:00] [RuvoReelsmith] Port : 80\n",
              ToolLogLine(ToolLogText("Port : 80"), after));
    // The limit of 1023 characters includes the tag: "[RuvoReelsmith] " takes 16, which leaves
    // 1007 for the message. The cut falls at the end, so the tag survives.
    std::string cut = ToolLogText(std::string(2000, 'm'));
    EXPECT_EQ(1023u, cut.size());
    EXPECT_EQ("[RuvoReelsmith] mmm", cut.substr(0, 19));
    // 1007 + 16 fills the limit exactly; the next check, one character shorter, shows that shorter
    // texts are not padded or cut.
    EXPECT_EQ(1023u, ToolLogText(std::string(1023 - 16, 'm')).size());
    EXPECT_EQ(1022u, ToolLogText(std::string(1022 - 16, 'm')).size());
}

}  // namespace
