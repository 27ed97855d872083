// RuvoVideo.dll through its exports: the initialisation rule, the camera
// queries' refusals (outputs untouched), and the log lines of the life cycle.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "media/video/RuvoVideo.h"
#include "testsupport/LogCapture.h"

namespace {

// The library's state is process-wide: every test leaves it released.
class RuvoVideoTest : public ::testing::Test
{
protected:
    void TearDown() override { RuvoVideo_Release(); }
};

TEST_F(RuvoVideoTest, SecondInitWithoutReleaseIsRefusedAndReleaseAllowsItAgain)
{
    EXPECT_EQ(1, RuvoVideo_Init(nullptr, 0, 1042));
    EXPECT_EQ(0, RuvoVideo_Init(nullptr, 0, 1042));
    EXPECT_EQ(0, RuvoVideo_GetFormatCount(0)) << "a refused initialisation leaves the format table empty";
    RuvoVideo_Release();
    EXPECT_EQ(1, RuvoVideo_Init(nullptr, 0, 1033));
}

TEST_F(RuvoVideoTest, OtherModeInitialisesWithAnEmptyCameraTable)
{
    EXPECT_EQ(1, RuvoVideo_Init(nullptr, 1, 1042));
    EXPECT_EQ(0, RuvoVideo_GetCount());
}

TEST_F(RuvoVideoTest, RefusedCameraQueriesLeaveTheOutputsUntouched)
{
    // Mode 1 binds no camera library: the table is empty whatever cameras the system has.
    ASSERT_EQ(1, RuvoVideo_Init(nullptr, 1, 1042));
    EXPECT_EQ(0, RuvoVideo_GetCount());

    struct Case {
        const char* what;
        int camera;
        int format;
    } cases[] = {
        {"no camera in the table", 0, 0},
        {"format index past the table", 0, 100},
        {"negative format index", 0, -1},
        {"camera past the format table", 10, 0},
        {"negative camera", -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int width = 11, height = 22;
        EXPECT_EQ(0, RuvoVideo_GetFormat(c.camera, c.format, width, height));
        EXPECT_EQ(11, width);
        EXPECT_EQ(22, height);
        EXPECT_EQ(0, RuvoVideo_GetFormatCount(c.camera));

        wchar_t name[256];
        wmemset(name, L'x', 256);
        EXPECT_EQ(0, RuvoVideo_GetName(c.camera, name));
        EXPECT_EQ(L'x', name[0]);
        EXPECT_EQ(L'x', name[255]);
    }
}

TEST_F(RuvoVideoTest, InitAndReleaseWriteTheirLogLines)
{
    std::string log = testsupport::LoggedWhile(L"ruvovideo_test.log", [] {
        RuvoVideo_Init(nullptr, 0, 1042);
        RuvoVideo_Release();
    });
    size_t init = log.find("RuvoVideo_Init \xEC\xB4\x88\xEA\xB8\xB0\xED\x99\x94");  // "초기화" in UTF-8
    size_t first = log.find("RuvoVideo_Release - 1");
    size_t last = log.find("RuvoVideo_Release - 3");
    ASSERT_NE(std::string::npos, init) << log;
    ASSERT_NE(std::string::npos, first) << log;
    ASSERT_NE(std::string::npos, last) << log;
    EXPECT_LT(init, first);
    EXPECT_LT(first, last);
}

TEST_F(RuvoVideoTest, FirstStartKeepsTheCamerasOfInitAndLaterStartsScanAgain)
{
    const std::string scan = "CCamDeciveInfo::GetSupportedSize";
    std::string log = testsupport::LoggedWhile(L"ruvovideo_scans.log", [] {
        RuvoVideo_Init(nullptr, 0, 1042);
        RuvoVideo_Start();
        RuvoVideo_Stop();
        RuvoVideo_Start();
        RuvoVideo_Stop();
    });
    // A scan's first line is the bare name; its further lines go on after it.
    size_t scans = 0;
    for (size_t at = log.find(scan); at != std::string::npos; at = log.find(scan, at + 1))
        scans += at + scan.size() < log.size() && (log[at + scan.size()] == '\r' || log[at + scan.size()] == '\n');
    EXPECT_EQ(2u, scans) << "Init and the second start scan, the first start keeps Init's list\n" << log;
}

}  // namespace
