// Names and command lines of the H.264 recording: per-recording temporary
// files, segment output names, the frame rate (never a division by zero) and
// Reelsmith's exact command line with a quoted converter path.
#include <gtest/gtest.h>

#include <string>

#include "media/video/RecordPlan.h"

namespace {

// Checks the recording's names, rates and command lines by comparing returned values with literal
// ones, so no file is created and no program started. Most tests run a table of cases through one
// function and name the failing case in the message. The limits are tried on both sides where a
// value changes its treatment, such as device 100 and 101.
TEST(RecordPlan, WaveDeviceAboveOneHundredRecordsFromDeviceZero)
{
    struct Case {
        uint32_t given;
        uint32_t used;
    } cases[] = {{0, 0}, {3, 3}, {100, 100}, {101, 0}, {0xFFFFFFFFu, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(c.used, RecordWaveDevice(c.given)) << c.given;
}

TEST(RecordPlan, EachRecordingHasTemporaryFilesOfItsOwn)
{
    // The root has no trailing backslash because RecordingFolder adds one, unlike the program
    // folder given to the command builders.
    const std::wstring root = L"C:\\ProgramData\\Tamsell";
    std::wstring first = RecordingFolder(root, L"rec-1");
    std::wstring second = RecordingFolder(root, L"rec-2");
    EXPECT_EQ(L"C:\\ProgramData\\Tamsell\\rec-1\\RecordTemp.H264", RecordTempH264(first));
    EXPECT_EQ(L"C:\\ProgramData\\Tamsell\\rec-1\\RecordTemp.wav", RecordTempWav(first));
    EXPECT_EQ(L"C:\\ProgramData\\Tamsell\\rec-1\\RecordTemp2.H264", RecordSegmentH264(first, 2));
    EXPECT_EQ(L"C:\\ProgramData\\Tamsell\\rec-1\\RecordTemp2.wav", RecordSegmentWav(first, 2));
    // A recording started while Reelsmith still converts the last one must not touch its files.
    EXPECT_NE(RecordTempH264(first), RecordTempH264(second));
    // Both names carry segment number 1, so the token in the folder is all that keeps them apart.
    EXPECT_NE(RecordSegmentWav(first, 1), RecordSegmentWav(second, 1));
}

// The rows cover the places where a plain search for the last dot or backslash would go wrong: a
// dot in a folder name, two dots in a file name, no folder at all, and a drive letter without a
// backslash.
TEST(RecordPlan, PathParts)
{
    struct Case {
        const wchar_t* path;
        const wchar_t* withoutExtension;
        const wchar_t* name;
        const wchar_t* extension;
    } cases[] = {
        {L"C:\\Rec\\talk.avi", L"C:\\Rec\\talk", L"talk", L".avi"},
        {L"C:\\Rec\\talk", L"C:\\Rec\\talk", L"talk", L""},
        {L"C:\\My.Files\\talk", L"C:\\My.Files\\talk", L"talk", L""},
        {L"C:\\Rec\\a.b.avi", L"C:\\Rec\\a.b", L"a.b", L".avi"},
        {L"talk.avi", L"talk", L"talk", L".avi"},
        {L"D:talk.avi", L"D:talk", L"talk", L".avi"},
    };
    for (const Case& c : cases) {
        // Narrowing character by character is enough for the message, since the paths in the table
        // are plain ASCII.
        SCOPED_TRACE(testing::Message() << std::string(c.path, c.path + wcslen(c.path)));
        EXPECT_EQ(c.withoutExtension, PathWithoutExtension(c.path));
        EXPECT_EQ(c.name, PathFileName(c.path));
        EXPECT_EQ(c.extension, PathExtension(c.path));
    }
}

// The paths lie in different folders on purpose: the video keeps its folder and gains a number,
// while the output also moves into a folder named after itself.
TEST(RecordPlan, SegmentNames)
{
    struct Case {
        const char* what;
        int segment;
        const wchar_t* video;
        const wchar_t* output;
        const wchar_t* folder;
    } cases[] = {
        {"uncut recording keeps the paths", 0, L"C:\\Tmp\\v.avi", L"D:\\Out\\talk.avi", L""},
        {"first segment", 1, L"C:\\Tmp\\v_1.avi", L"D:\\Out\\talk\\talk_1.avi", L"D:\\Out\\talk"},
        {"third segment", 3, L"C:\\Tmp\\v_3.avi", L"D:\\Out\\talk\\talk_3.avi", L"D:\\Out\\talk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordSegmentFiles files = RecordSegmentNames(L"C:\\Tmp\\v.avi", L"D:\\Out\\talk.avi", c.segment);
        EXPECT_EQ(c.video, files.video);
        EXPECT_EQ(c.output, files.output);
        EXPECT_EQ(c.folder, files.outputFolder);
    }
}

// The 500 ms row guards the fractional division: 14 frames over 0.5 seconds are 28 a second, where
// whole seconds would divide by zero. In the row for 15, 62 frames over 4 seconds measure 15.5 and
// are cut to 15.
TEST(RecordPlan, FrameRate)
{
    struct Case {
        const char* what;
        int frames;
        uint32_t durationMs;
        double cameraRate;
        bool ok;
        double rate;
    } cases[] = {
        {"20 minutes at 30 a second", 36000, 1200000, 30, true, 30.0},
        {"frames lost on the way: the clock's rate", 116, 4000, 30, true, 29.0},
        // A burst of queued pictures cannot make the film faster than the camera.
        {"more frames than the camera gives: its rate", 140, 4000, 30, true, 30.0},
        {"the camera set to 15", 62, 4000, 15, true, 15.0},
        {"duration below a second is kept fractional", 14, 500, 30, true, 28.0},
        {"no duration: nothing to assemble", 30, 0, 30, false, 0},
        {"no frame: nothing to assemble", 0, 10000, 30, false, 0},
        {"negative frame count", -1, 10000, 30, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts at a value no case expects, so the refused cases also prove that the function
        // sets the rate to 0.
        double rate = -1;
        EXPECT_EQ(c.ok, RecordFrameRate(c.frames, c.durationMs, c.cameraRate, rate));
        EXPECT_DOUBLE_EQ(c.rate, rate);
    }
}

// 60 is the last setting taken as given; 0 and 61 lie just outside the range and fall back to 30.
TEST(RecordPlan, CameraRate)
{
    EXPECT_EQ(30.0, RecordCameraRate(0)) << "not set: the camera's own";
    EXPECT_EQ(15.0, RecordCameraRate(15));
    EXPECT_EQ(60.0, RecordCameraRate(60));
    EXPECT_EQ(30.0, RecordCameraRate(61));
}

TEST(RecordPlan, ReelsmithCommandLine)
{
    std::wstring pre;
    // The space in Program Files shows why the converter's path needs its quotes, and the rate is
    // expected with six decimals.
    ASSERT_TRUE(BuildAvc2AviCommand(L"C:\\Program Files\\Vistelle\\", 30.0, L"C:\\T\\RecordTemp.H264",
        L"C:\\Tmp\\v.avi", pre));
    EXPECT_EQ(L"\"C:\\Program Files\\Vistelle\\files\\avc2avi.exe\" -f 30.000000 -i \"C:\\T\\RecordTemp.H264\" "
              L"-o \"C:\\Tmp\\v.avi\"",
        pre);

    // PRE stands in for the pre-command to keep the field order readable; the two rows differ in
    // the language digit alone.
    struct Case {
        const char* what;
        bool english;
        const wchar_t* line;
    } cases[] = {
        {"Korean", false, L"C:\\Tmp\\v.avi|C:\\T\\RecordTemp.wav|D:\\talk.avi|0|PRE|0|"},
        {"English", true, L"C:\\Tmp\\v.avi|C:\\T\\RecordTemp.wav|D:\\talk.avi|0|PRE|1|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::wstring line;
        ASSERT_TRUE(BuildReelsmithCommandLine(L"C:\\Tmp\\v.avi", L"C:\\T\\RecordTemp.wav", L"D:\\talk.avi", L"PRE",
            c.english, line));
        EXPECT_EQ(c.line, line);
    }
    EXPECT_EQ(L"C:\\Program Files\\Vistelle\\files\\Reelsmith.exe", ReelsmithProgram(L"C:\\Program Files\\Vistelle\\"));
}

TEST(RecordPlan, OverlongCommandsAreRefused)
{
    // This path has 1,107 characters, so by itself it passes the pre-command's limit of 1,040.
    std::wstring longPath = L"C:\\" + std::wstring(1100, L'a') + L".avi";
    std::wstring pre;
    EXPECT_FALSE(BuildAvc2AviCommand(L"C:\\P\\", 25.0, L"C:\\T\\RecordTemp.H264", longPath, pre));
    std::wstring line;
    // One such path would still fit in 2,080 characters, so it is given twice, making 2,214 before
    // the other fields.
    EXPECT_FALSE(BuildReelsmithCommandLine(longPath, longPath, L"D:\\o.avi", L"PRE", false, line));
    // The short line v|w|o|0|p|0| has 12 characters and passes, which shows that length caused the
    // refusal above.
    EXPECT_TRUE(BuildReelsmithCommandLine(L"v", L"w", L"o", L"p", false, line));
}

}  // namespace
