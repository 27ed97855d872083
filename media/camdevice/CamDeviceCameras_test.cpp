// RuvoCamDevice.dll's camera list against the test cameras registered in the
// Wine prefix: a camera with its device path and sizes, the skip list and
// the cameras that cannot be opened, and the last camera unplugged. The
// tests run in this order in one process and build on each other's lists.
#include <windows.h>
#include <dshow.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "classlib/com/ComPtr.h"
#include "dshowbase/DeviceList.h"
#include "media/camdevice/RuvoCamDevice.h"
#include "outside/vcam/VcamTestSupport.h"

#include "media/camdevice/CamDeviceTestSupport.h"

namespace {

using namespace camdevice_test;

const wchar_t RgbCameraPath[] =
    L"\\\\?\\usb#vid_1234&pid_0001&mi_00#7&1a2b3c4d&0&0000#{65e8773d-8f56-11d0-a3b9-00a0c9223196}\\global";
const wchar_t SkippedName[] = L"ASUS Virtual Camera";



// The names of the video input category in the system's enumeration order:
// a camera's device index is its place here.
std::vector<std::wstring> EnumeratedCameras()
{
    std::vector<std::wstring> names;
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    {
        std::vector<DeviceEntry> devices;
        ListDevices(CLSID_VideoInputDeviceCategory, devices);
        for (const DeviceEntry& device : devices)
            if (device.hasName)
                names.push_back(device.friendlyName);
    }
    CoUninitialize();
    return names;
}

struct Size
{
    int width;
    int height;
    bool operator==(const Size& other) const { return width == other.width && height == other.height; }
};

std::ostream& operator<<(std::ostream& out, const Size& size)
{
    return out << size.width << "x" << size.height;
}

std::vector<Size> ListedSizes(int deviceIndex)
{
    std::vector<Size> sizes;
    for (int position = 0; position < RuvoCamDevice_GetResCount(deviceIndex); ++position) {
        Size size = {0, 0};
        EXPECT_EQ(1, RuvoCamDevice_GetRes(deviceIndex, position, size.width, size.height));
        sizes.push_back(size);
    }
    return sizes;
}

class CamDeviceCameras : public ::testing::Test
{
protected:
    static void TearDownTestSuite() { UnregisterTestCameras(); }
};

}  // namespace

TEST_F(CamDeviceCameras, TestCameraIsListedWithItsPathAndSizesUpTo1280By720)
{
    ASSERT_EQ(0, RegisterTestCameras(L"rgb"));
    EXPECT_EQ(0, RuvoCamDevice_GetCount()) << "the list is empty until the first refresh";
    RuvoCamDevice_Refresh();

    ASSERT_EQ(1, RuvoCamDevice_GetCount());
    int deviceIndex = -7;
    ASSERT_STREQ(L"Test Camera", RuvoCamDevice_GetDeciveName(0, deviceIndex));
    EXPECT_EQ(0, deviceIndex);
    EXPECT_STREQ(L"Test Camera", RuvoCamDevice_GetDeciveName(0));
    EXPECT_STREQ(RgbCameraPath, RuvoCamDevice_GetDecivePath(0));
    EXPECT_EQ(0, RuvoCamDevice_GetDeciveIndex(L"TEST camera"));

    // The capability list backwards, FORMAT_VideoInfo only (not the leading
    // VideoInfo2 entry), each size once, none above 1280 x 720: 640 x 480 comes
    // first from the MJPG entry at the end.
    std::vector<Size> expected = {{640, 480}, {1280, 720}, {800, 600}, {320, 240}, {160, 120}};
    EXPECT_EQ(expected, ListedSizes(0));

    int width = 9, height = 9;
    EXPECT_EQ(0, RuvoCamDevice_GetRes(0, int(expected.size()), width, height));
    EXPECT_EQ(0, width);
    EXPECT_EQ(0, height);
    EXPECT_EQ(0, RuvoCamDevice_GetRes(0, -1, width, height));
    deviceIndex = -7;
    EXPECT_EQ(nullptr, RuvoCamDevice_GetDeciveName(1, deviceIndex)) << "display index equal to the count";
    EXPECT_EQ(-7, deviceIndex);
    EXPECT_EQ(nullptr, RuvoCamDevice_GetDeciveName(-1, deviceIndex));
}

TEST_F(CamDeviceCameras, LastCameraUnpluggedStaysListedAndTheLogSaysSo)
{
    ASSERT_EQ(1, RuvoCamDevice_GetCount()) << "needs the list of the test before";
    ASSERT_EQ(0, UnregisterTestCameras());
    std::string text = LoggedWhile(L"camdevicecameras_test.log", RuvoCamDevice_Refresh);

    EXPECT_EQ(1, RuvoCamDevice_GetCount());
    EXPECT_STREQ(L"Test Camera", RuvoCamDevice_GetDeciveName(0));
    EXPECT_NE(std::string::npos, text.find("no camera found, 1 listed camera(s) kept")) << text;
}

TEST_F(CamDeviceCameras, SkippedAndUnopenableCamerasKeepTheirDeviceIndexes)
{
    std::wstring config = L"[skip]\r\nFriendlyName=" + std::wstring(SkippedName) + L"\r\n";
    ASSERT_EQ(0, RegisterTestCameras(L"rgb,zed,skip,unbindable,upper", config));
    std::vector<std::wstring> enumerated = EnumeratedCameras();
    ASSERT_EQ(5u, enumerated.size());

    std::string text = LoggedWhile(L"camdevicecameras_test.log", RuvoCamDevice_Refresh);
    EXPECT_NE(std::string::npos, text.find("CCamDeciveInfo::CompareDevice : Changed Device")) << text;

    // Listed in the system's order, each under its place in it.
    std::vector<std::pair<std::wstring, int>> expected;
    for (size_t i = 0; i < enumerated.size(); ++i) {
        if (enumerated[i] != SkippedName && enumerated[i] != L"Test Unbindable Camera")
            expected.emplace_back(enumerated[i], int(i));
    }
    ASSERT_EQ(int(expected.size()), RuvoCamDevice_GetCount());
    ASSERT_NE(int(expected.size()) - 1, expected.back().second) << "the system lists the left-out cameras last";
    for (int display = 0; display < RuvoCamDevice_GetCount(); ++display) {
        SCOPED_TRACE(display);
        int deviceIndex = -1;
        const wchar_t* name = RuvoCamDevice_GetDeciveName(display, deviceIndex);
        ASSERT_NE(nullptr, name);
        EXPECT_EQ(expected[size_t(display)].first, name);
        EXPECT_EQ(expected[size_t(display)].second, deviceIndex);
        EXPECT_STRNE(L"", RuvoCamDevice_GetDecivePath(deviceIndex));
    }
    for (size_t i = 0; i < enumerated.size(); ++i) {
        if (enumerated[i] == SkippedName || enumerated[i] == L"Test Unbindable Camera") {
            SCOPED_TRACE(i);
            EXPECT_EQ(nullptr, RuvoCamDevice_GetDeciveName(int(i))) << "no other camera takes its index";
            EXPECT_EQ(0, RuvoCamDevice_GetResCount(int(i)));
        }
    }
    EXPECT_EQ(-1, RuvoCamDevice_GetDeciveIndex(SkippedName));
    EXPECT_EQ(-1, RuvoCamDevice_GetDeciveIndex(L"Test Unbindable Camera"));
}
