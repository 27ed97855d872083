// RuvoVideo.dll through its exports: the life cycle and the camera library's
// calls it makes, the camera list and formats of the virtual cameras, camera
// kinds, the one index translation, and the extension unit settings.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "classlib/Handle.h"
#include "media/video/RuvoVideo.h"
#include "outside/vcam/VcamTestSupport.h"
#include "testsupport/Prerequisite.h"
#include "testsupport/TestFolders.h"

namespace {

std::wstring TempFile(const wchar_t* name)
{
    return testsupport::TempPath(name);
}

// Returns an empty string when the file does not exist: the stream fails to open, and its first
// iterator already equals the end iterator.
std::string ReadAndDelete(const std::wstring& path)
{
    std::string text;
    {
        // The inner block closes the stream before the delete below; Windows refuses to delete a
        // file that is still open without delete sharing.
        std::ifstream in(path.c_str(), std::ios::binary);
        text.assign((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    DeleteFileW(path.c_str());
    return text;
}

// Written on the camera library's thread and read by the test's thread, hence atomic. Both outlive
// a test, so a test that counts frames sets the counter to 0 first.
std::atomic<int> g_localFrames{0};
std::atomic<int> g_localWidth{0};

void __stdcall OnLocalFrame(const wchar_t*, BITMAPINFOHEADER* header, BYTE*)
{
    // The width is stored before the count goes up, so a test that has seen the count rise also
    // reads the width of a delivered frame.
    g_localWidth = header->biWidth;
    ++g_localFrames;
}

// The library's state is process-wide: every test leaves it released.
class VideoLibTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        RuvoVideo_Release();
        // A null value removes the variable from the process, so the next test does not inherit
        // this test's log path.
        SetEnvironmentVariableW(L"OUTSIDE_QELCAM_LOG", nullptr);
    }
};

TEST_F(VideoLibTest, InitAndReleaseDriveTheCameraLibraryInOrder)
{
    std::wstring log = TempFile(L"videolib_qelcam.log");
    // A log left by an earlier run could satisfy the searches below with old lines.
    DeleteFileW(log.c_str());
    // Set before the initialisation, whose camera library calls are the first ones the log must
    // hold.
    SetEnvironmentVariableW(L"OUTSIDE_QELCAM_LOG", log.c_str());
    ASSERT_EQ(1, RuvoVideo_Init(nullptr, 0, 1042));
    RuvoVideo_Release();
    std::string calls = ReadAndDelete(log);
    size_t grab = calls.find("FrameGrabMode 0");
    size_t init = calls.find("Initialize 555");
    size_t finalize = calls.find("Finalize");
    // Presence is checked before order: npos is the largest size_t, so a missing Finalize would
    // otherwise pass as coming after Initialize.
    ASSERT_NE(std::string::npos, grab) << calls;
    ASSERT_NE(std::string::npos, init) << calls;
    ASSERT_NE(std::string::npos, finalize) << calls;
    EXPECT_LT(grab, init);
    EXPECT_LT(init, finalize);
}

TEST_F(VideoLibTest, OtherModeLeavesTheCameraLibraryAlone)
{
    std::wstring log = TempFile(L"videolib_qelcam_mode1.log");
    DeleteFileW(log.c_str());
    SetEnvironmentVariableW(L"OUTSIDE_QELCAM_LOG", log.c_str());
    ASSERT_EQ(1, RuvoVideo_Init(nullptr, 1, 1042));
    EXPECT_EQ(0, RuvoVideo_GetCount());
    // A log that was never created reads as empty text, so this holds with or without a file.
    EXPECT_EQ(std::string::npos, ReadAndDelete(log).find("Initialize"));
}

TEST_F(VideoLibTest, ExtensionUnitSettingsOneToFour)
{
    struct Case {
        const char* what;
        unsigned setting;
        unsigned value;
        bool kept;
    } cases[] = {
        {"setting 1", 1, 11, true},
        {"setting 2", 2, 22, true},
        {"setting 3", 3, 6, true},
        {"setting 4", 4, 44, true},
        {"setting 0 does not exist", 0, 55, false},
        {"setting 5 does not exist", 5, 66, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(0u, RuvoVideo_QelExtentionUnit(c.setting, c.value));
        // A value no case uses. Both calls return 0 whether or not they accept the setting, so
        // only this variable tells them apart: setting 5 leaves 12345, setting 2 gives 22.
        unsigned value = 12345;
        EXPECT_EQ(0u, RuvoVideo_GetQelExtentionUnit(c.setting, value));
        EXPECT_EQ(c.kept ? c.value : 12345u, value);
    }
    // The settings live for the library's life, across a release.
    ASSERT_EQ(1, RuvoVideo_Init(nullptr, 1, 1042));
    RuvoVideo_Release();
    unsigned value = 0;
    RuvoVideo_GetQelExtentionUnit(3, value);
    // 6 is what the case for setting 3 stored above; neither the initialisation nor the release
    // resets it.
    EXPECT_EQ(6u, value);
}

TEST_F(VideoLibTest, H264PathNeedsTheQelCamera)
{
    ASSERT_EQ(1, RuvoVideo_Init(nullptr, 1, 1033));
    EXPECT_EQ(0, RuvoVideo_StartCaptureH264());
    wchar_t path[] = L"C:\\nowhere.h264";
    // The path is never opened: without the Qel camera the call returns 0 before it builds a
    // graph.
    EXPECT_EQ(0, RuvoVideo_StartRecordH264(path, path, path, 0));
    EXPECT_EQ(0, RuvoVideo_StopRecordH264(nullptr)) << "nothing was recorded";
    // This call and the preview rectangle have no result to check; they only have to return when
    // nothing is running.
    RuvoVideo_StopCaptureH264();
    RECT rect = {1, 2, 3, 4};
    RuvoVideo_SetPreviewRect(rect);
}

TEST_F(VideoLibTest, RemoteUsersTakeTwoSlots)
{
    ASSERT_EQ(1, RuvoVideo_Init(nullptr, 1, 1042));
    EXPECT_EQ(1, RuvoVideo_AddRmtUser(L"a", nullptr, 0));
    EXPECT_EQ(1, RuvoVideo_AddRmtUser(L"a", nullptr, 0)) << "the same identifier twice takes both slots";
    EXPECT_EQ(0, RuvoVideo_AddRmtUser(L"b", nullptr, 0));
    RuvoVideo_RemoveAtRmtUser(L"A");  // exact match only
    EXPECT_EQ(0, RuvoVideo_AddRmtUser(L"b", nullptr, 0));
    RuvoVideo_RemoveAtRmtUser(L"a");
    EXPECT_EQ(1, RuvoVideo_AddRmtUser(L"b", nullptr, 0));
    RuvoVideo_Stop();
    EXPECT_EQ(1, RuvoVideo_AddRmtUser(L"c", nullptr, 0)) << "a stop detaches every user";
    // The first add after the stop could have taken a slot that was free before it; only the
    // second one shows that both are empty.
    EXPECT_EQ(1, RuvoVideo_AddRmtUser(L"d", nullptr, 0));
}

// The virtual cameras as the device library lists them.
class VirtualCameraTest : public VideoLibTest
{
protected:
    void SetUp() override
    {
        // Registered before the initialisation, because that is when the cameras are scanned.
        ASSERT_EQ(0, RegisterTestCameras(L"rgb,zed,upper"));
        ASSERT_EQ(1, RuvoVideo_Init(nullptr, 0, 1042));
        SKIP_UNLESS_PRESENT(RuvoVideo_GetCount() > 0,
                            "this build has no device library (RuvoCamDevice): no camera is listed");
        // Tests look cameras up by name, so none of them depends on the order of the list.
        for (int display = 0; display < RuvoVideo_GetCount(); ++display) {
            wchar_t name[256] = {};
            if (RuvoVideo_GetName(display, name))
                m_display[name] = display;
        }
    }
    void TearDown() override
    {
        // A release that never ended holds the library's lock: nothing more can be called.
        if (m_wedged)
            return;
        // Also runs after tests that started no capture or stopped it themselves. The cameras are
        // unregistered last, once the library has let go of them.
        RuvoVideo_StopCapture();
        VideoLibTest::TearDown();
        UnregisterTestCameras();
    }
    // Gives -1 for a camera that is not listed. Tests assert a result of at least 0 first, since a
    // check that expects 0 would also pass for an index that names no camera.
    int Display(const wchar_t* name)
    {
        auto it = m_display.find(name);
        return it == m_display.end() ? -1 : it->second;
    }
    std::map<std::wstring, int> m_display;
    bool m_wedged = false;
};

TEST_F(VirtualCameraTest, CamerasKindsAndNames)
{
    EXPECT_EQ(3, RuvoVideo_GetCount());
    int rgb = Display(L"Test Camera"), zed = Display(L"Test Zed Camera"),
        upper = Display(L"Test Upper-Case Path Camera");
    ASSERT_GE(rgb, 0);
    ASSERT_GE(zed, 0);
    ASSERT_GE(upper, 0);
    EXPECT_EQ(1, RuvoVideo_IsZedCamera(zed));
    EXPECT_EQ(0, RuvoVideo_IsQelCamera(zed));
    EXPECT_EQ(0, RuvoVideo_IsZedCamera(rgb));
    EXPECT_EQ(0, RuvoVideo_IsQelCamera(upper)) << "the identifiers in upper case are not the Qel camera";
    EXPECT_EQ(0, RuvoVideo_IsExistQelCamera());

    wchar_t name[256];
    wmemset(name, L'x', 256);
    EXPECT_EQ(0, RuvoVideo_GetName(99, name)) << "an unknown display index is no camera, not the first one";
    EXPECT_EQ(L'x', name[0]);
    EXPECT_EQ(0, RuvoVideo_IsZedCamera(99));
    EXPECT_EQ(0, RuvoVideo_GetFormatCount(99));
}

TEST_F(VirtualCameraTest, FormatsOfTheVirtualCamera)
{
    int rgb = Display(L"Test Camera");
    ASSERT_GE(rgb, 0);
    // RGB24 160x120 to 1920x1080 (7 sizes); YUY2 and MJPG 640x480 repeat a size.
    ASSERT_EQ(7, RuvoVideo_GetFormatCount(rgb));
    std::map<int, int> sizes;
    for (int i = 0; i < 7; ++i) {
        int width = 0, height = 0;
        ASSERT_EQ(1, RuvoVideo_GetFormat(rgb, i, width, height));
        // Keyed by width; a width that was not reported reads as height 0 below and fails its
        // check.
        sizes[width] = height;
    }
    EXPECT_EQ(120, sizes[160]);
    EXPECT_EQ(480, sizes[640]);
    EXPECT_EQ(1080, sizes[1920]);
    int width = -1, height = -1;
    // Seven formats have indexes 0 to 6, so 7 is the first one past the end.
    EXPECT_EQ(0, RuvoVideo_GetFormat(rgb, 7, width, height));
    EXPECT_EQ(0, RuvoVideo_GetFormat(rgb, 100, width, height));
    EXPECT_EQ(0, RuvoVideo_GetFormat(rgb, -1, width, height));
    EXPECT_EQ(-1, width);
    EXPECT_EQ(-1, height);
}

TEST_F(VirtualCameraTest, CaptureDeliversLocalFramesOfTheAskedSize)
{
    int rgb = Display(L"Test Camera");
    ASSERT_GE(rgb, 0);
    RuvoVideo_SetCallbakFunc(reinterpret_cast<void*>(OnLocalFrame), 1);
    g_localFrames = 0;
    RECT rect = {};
    ASSERT_EQ(1, RuvoVideo_StartCapture(nullptr, rect, rgb, 320, 240, 30));
    // Waits up to 500 times 10 ms, about 5 seconds, and ends early at the fifth frame.
    for (int i = 0; i < 500 && g_localFrames < 5; ++i)
        Sleep(10);
    RuvoVideo_StopCapture();
    EXPECT_GE(g_localFrames.load(), 5);
    EXPECT_EQ(320, g_localWidth.load());
    EXPECT_EQ(0, RuvoVideo_StartCapture(nullptr, rect, 99, 320, 240, 30)) << "no such camera";
}

DWORD WINAPI ReleaseLibrary(void*)
{
    RuvoVideo_Release();
    return 0;
}

// Released while the camera delivers frames as fast as it can: the camera
// library's frame thread, on its way into the frame handler, must not wait
// for the lock of a release that waits for that thread.
TEST_F(VirtualCameraTest, ReleaseDuringFramesEnds)
{
    int rgb = Display(L"Test Camera");
    ASSERT_GE(rgb, 0);
    RuvoVideo_SetCallbakFunc(reinterpret_cast<void*>(OnLocalFrame), 1);
    g_localFrames = 0;
    RECT rect = {};
    // A small picture and a very high rate keep the frame thread in or near the handler, where the
    // release has to meet it.
    ASSERT_EQ(1, RuvoVideo_StartCapture(nullptr, rect, rgb, 160, 120, 1000));
    for (int i = 0; i < 1000 && g_localFrames < 50; ++i)
        Sleep(10);
    // Proves that frames are flowing; releasing an idle camera would not test the wait.
    ASSERT_GE(g_localFrames.load(), 50);

    // The release runs on its own thread so that a deadlock ends in a timeout here instead of
    // hanging the test program.
    CHandle release(CreateThread(nullptr, 0, ReleaseLibrary, nullptr, 0, nullptr));
    ASSERT_TRUE(release.IsValid());
    DWORD waited = release.Wait(30000);
    // Set before the assertion, which leaves the test at once on failure; TearDown then reads the
    // flag and makes no further library call.
    m_wedged = waited != WAIT_OBJECT_0;
    ASSERT_EQ(WAIT_OBJECT_0, waited) << "the release and the camera's frame thread wait for each other";
}

}  // namespace
