// The camera list's scan, rescan comparison and lookups, fed with device
// records instead of the capture kit.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "media/camdevice/CameraList.h"

namespace {

// The tests fill this with brace lists, so the order of the fields matters: {L"B", {}, L"", true,
// false} is a device that can be read but not opened. The defaults describe one that does both.
struct FakeDevice
{
    std::wstring name;
    std::vector<std::pair<int, int>> formats;  // in the kit's format order
    std::wstring path = L"";
    bool readable = true;
    bool opens = true;
};

// Devices are given in the system's enumeration order; the kit numbers its
// entries the other way round, as the real one does.
class FakeCameraSource : public CCameraSource
{
public:
    explicit FakeCameraSource(std::vector<FakeDevice> devices, bool starts = true)
        : m_devices(std::move(devices)), m_starts(starts)
    {
    }

    bool Start(int& deviceCount) override
    {
        // The count is set even when the start fails, so a scan that looked only at the count
        // would go on and be caught.
        deviceCount = int(m_devices.size());
        return m_starts;
    }
    bool ReadEntry(int entry, std::wstring& name) override
    {
        const FakeDevice& device = Device(entry);
        name = device.name;
        return device.readable;
    }
    std::wstring DevicePath(int entry) override { return Device(entry).path; }
    bool OpenDevice(int entry) override
    {
        // Remembered even if the open is reported as failed. The format calls read through this
        // pointer, so they need an OpenDevice before them and must not follow CloseDevice, which
        // clears it.
        m_open = &Device(entry);
        return m_open->opens;
    }
    int FormatCount() override { return int(m_open->formats.size()); }
    bool Format(int format, int& width, int& height) override
    {
        width = m_open->formats[size_t(format)].first;
        height = m_open->formats[size_t(format)].second;
        return true;
    }
    void CloseDevice() override { m_open = nullptr; }
    // Counted rather than flagged, so that a second Finish in one scan shows up as well as a
    // missing one.
    void Finish() override { ++finished; }

    int finished = 0;

private:
    // Turns the kit's numbering round: with three devices, entry 2 is 3 - 1 - 2 = 0, the first one
    // given, and entry 0 is the last.
    const FakeDevice& Device(int entry) const { return m_devices[m_devices.size() - 1 - size_t(entry)]; }

    std::vector<FakeDevice> m_devices;
    bool m_starts;
    const FakeDevice* m_open = nullptr;
};

// For scans that must succeed. It also checks that each of them finished the source exactly once.
CamDeviceList Scan(std::vector<FakeDevice> devices)
{
    FakeCameraSource source(std::move(devices));
    CamDeviceList list;
    EXPECT_TRUE(ScanCameras(source, list));
    EXPECT_EQ(1, source.finished);
    return list;
}

// Builds the expected value without calling AddCameraFrameSize, so the test does not check that
// function against itself. Width and height must be below 65536.
uint32_t Packed(int width, int height)
{
    return (uint32_t(height) << 16) | uint32_t(width);
}

// The texts are copied without a length check, so they must be shorter than the 512 characters of
// the fields.
CamDeviceRecord Record(int index, const wchar_t* name, const wchar_t* path = L"")
{
    CamDeviceRecord record;
    record.index = index;
    wcscpy(record.name, name);
    wcscpy(record.path, path);
    return record;
}

}  // namespace

// Each case leaves out a device for a different reason and checks that those after it keep their
// place in the enumeration. With B of A, B and C failing to open, C is still 2 and not 1.
TEST(CameraScan, DeviceIndexesFollowTheEnumerationAcrossDevicesLeftOut)
{
    struct Case {
        const char* fault;
        std::vector<FakeDevice> devices;
        std::vector<std::pair<std::wstring, int>> listed;  // name and device index, in list order
    } cases[] = {
        {"a skip-listed virtual camera enumerated first takes index 0 with it",
         {{L"ASUS Virtual Camera", {}}, {L"Test Camera", {}}},
         {{L"Test Camera", 1}}},
        {"the skip list ignores letter case",
         {{L"Test Camera", {}}, {L"cyberlink WEB camera filter", {}}, {L"BYTESCOUT SCREEN CAPTURING FILTER", {}},
          {L"Other", {}}},
         {{L"Test Camera", 0}, {L"Other", 3}}},
        {"a camera that cannot be opened leaves a gap, the next keeps its place",
         {{L"A", {}}, {L"B", {}, L"", true, false}, {L"C", {}}},
         {{L"A", 0}, {L"C", 2}}},
        {"an entry that cannot be read leaves a gap",
         {{L"A", {}, L"", false}, {L"B", {}}},
         {{L"B", 1}}},
        {"a name that only resembles a skipped one is listed",
         {{L"ASUS Virtual Camera 2", {}}},
         {{L"ASUS Virtual Camera 2", 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        CamDeviceList list = Scan(c.devices);
        // Fatal, because the loop below indexes both lists by the same position.
        ASSERT_EQ(c.listed.size(), list.size());
        for (size_t i = 0; i < list.size(); ++i) {
            EXPECT_EQ(c.listed[i].first, list[i].name);
            EXPECT_EQ(c.listed[i].second, list[i].index);
        }
    }
}

// Eight formats go in and four come out. 1920 x 1080 and 1280 x 800 (1024000) exceed the limit of
// 921600, 1280 x 720 meets it exactly and stays, and the second 640 x 480 and 1280 x 720 are
// repeats.
TEST(CameraScan, SizesAreListedOnceInKitOrderUpTo1280By720)
{
    CamDeviceList list = Scan({{L"Test Camera",
                                {{640, 480}, {1920, 1080}, {1280, 800}, {1280, 720}, {320, 240}, {640, 480},
                                 {1280, 720}, {160, 120}},
                                L"\\\\?\\usb#vid_1234&pid_0001#1#{guid}"}});
    ASSERT_EQ(1u, list.size());
    std::vector<uint32_t> expected = {Packed(640, 480), Packed(1280, 720), Packed(320, 240), Packed(160, 120)};
    EXPECT_EQ(expected, list[0].sizes);
    EXPECT_STREQ(L"\\\\?\\usb#vid_1234&pid_0001#1#{guid}", list[0].path);
}

TEST(CameraScan, CameraWithoutFormatsOrPathIsListedEmpty)
{
    CamDeviceList list = Scan({{L"Bare", {}}});
    ASSERT_EQ(1u, list.size());
    EXPECT_TRUE(list[0].sizes.empty());
    EXPECT_STREQ(L"", list[0].path);
}

// 700 characters exceed the 512 of either field, so 511 and the terminator must remain.
TEST(CameraScan, LongNameAndPathAreCutToTheirFields)
{
    std::wstring longText(700, L'x');
    CamDeviceList list = Scan({{longText, {}, longText}});
    ASSERT_EQ(1u, list.size());
    EXPECT_EQ(std::wstring(511, L'x'), list[0].name);
    EXPECT_EQ(std::wstring(511, L'x'), list[0].path);
}

// Covers both ways a scan gives up: a start that fails although a device is present, and a start
// that succeeds with a count of 0. The same list goes through both and must keep its record.
TEST(CameraScan, NoCaptureObjectOrNoDeviceMakesNoScanAndKeepsTheList)
{
    CamDeviceList list = {Record(0, L"Unplugged")};
    FakeCameraSource failing({{L"New", {}}}, false);
    EXPECT_FALSE(ScanCameras(failing, list));
    EXPECT_EQ(1, failing.finished) << "the capture object is closed on failure too";
    FakeCameraSource empty({});
    EXPECT_FALSE(ScanCameras(empty, list));
    ASSERT_EQ(1u, list.size()) << "the last camera unplugged stays listed";
    EXPECT_STREQ(L"Unplugged", list[0].name);
}

TEST(CameraCompare, RescanReplacesTheListOnlyWhenCountOrNamesDiffer)
{
    struct Case {
        const char* fault;
        std::vector<const wchar_t*> stored;
        std::vector<const wchar_t*> fresh;
        int change;
    } cases[] = {
        {"both empty", {}, {}, CameraUnchanged},
        {"same names in other letter case", {L"Cam A", L"Cam B"}, {L"CAM a", L"cam b"}, CameraUnchanged},
        {"another name at a position", {L"Cam A", L"Cam B"}, {L"Cam A", L"Cam C"}, CameraRenamed},
        {"same names in another order", {L"Cam A", L"Cam B"}, {L"Cam B", L"Cam A"}, CameraRenamed},
        {"a camera more", {L"Cam A"}, {L"Cam A", L"Cam B"}, CameraAdded},
        {"first camera plugged in", {}, {L"Cam A"}, CameraAdded},
        {"a camera fewer", {L"Cam A", L"Cam B"}, {L"Cam B"}, CameraRemoved},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        CamDeviceList stored, fresh;
        for (const wchar_t* name : c.stored)
            stored.push_back(Record(int(stored.size()), name, L"old path"));
        // The differing paths tell afterwards which of the two lists the stored one holds, even
        // where the names are equal apart from letter case.
        for (const wchar_t* name : c.fresh)
            fresh.push_back(Record(int(fresh.size()) + 5, name, L"new path"));
        EXPECT_EQ(c.change, CompareCameraLists(stored, fresh));
        // Without a change the stored list keeps its own length, otherwise it takes the fresh
        // one's. The fatal check also keeps the loop below from passing on a list emptied by
        // mistake.
        ASSERT_EQ(c.change == CameraUnchanged ? c.stored.size() : c.fresh.size(), stored.size());
        for (const CamDeviceRecord& record : stored) {
            // An unchanged rescan keeps the old records whole: a camera moved to
            // another port keeps its old path and device index.
            EXPECT_STREQ(c.change == CameraUnchanged ? L"old path" : L"new path", record.path);
        }
    }
}

TEST(CameraLookup, OutOfRangeAndUnknownGiveNothing)
{
    // The device indexes 1 and 3 differ from the positions 0 and 1, so a lookup that confused the
    // two would return the wrong record.
    CamDeviceList list = {Record(1, L"Test Camera"), Record(3, L"Other Camera")};
    EXPECT_EQ(&list[1], FindCameraByDisplayIndex(list, 1));
    EXPECT_EQ(nullptr, FindCameraByDisplayIndex(list, -1));
    EXPECT_EQ(nullptr, FindCameraByDisplayIndex(list, 2)) << "the display index equal to the count";
    EXPECT_EQ(&list[1], FindCameraByIndex(list, 3));
    EXPECT_EQ(nullptr, FindCameraByIndex(list, 0)) << "device index of a skipped camera";
    EXPECT_EQ(3, FindCameraIndexByName(list, L"OTHER camera"));
    // The start of a listed name is not a match; the whole text has to agree.
    EXPECT_EQ(-1, FindCameraIndexByName(list, L"Other"));
    EXPECT_EQ(-1, FindCameraIndexByName(list, nullptr));
}
