// The camera table, kinds by USB identifiers, the one display-to-device index
// translation, the resolution text parser and the format table.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "media/video/CameraTable.h"

namespace {

// A device list with gaps, the way the device library leaves out devices.
class FakeSource : public CameraSource
{
public:
    // The count is set apart from the maps, so a test can announce more devices than it names (a
    // gap) or name a device at or past the count.
    int GetCount() override { return count; }
    // A device missing from the map gives false and leaves name untouched, which is how a gap
    // looks to the code that loads the table.
    bool GetName(int device, std::wstring& name) override
    {
        auto it = names.find(device);
        if (it == names.end())
            return false;
        name = it->second;
        return true;
    }
    bool GetPath(int device, std::wstring& path) override
    {
        auto it = paths.find(device);
        if (it == paths.end())
            return false;
        path = it->second;
        return true;
    }
    // Translates through its own map, independent of count and names, so a display can lead to a
    // device that the table never loaded.
    bool GetDeviceIndex(int display, int& device) override
    {
        auto it = displays.find(display);
        if (it == displays.end())
            return false;
        device = it->second;
        return true;
    }

    int count = 0;
    std::map<int, std::wstring> names, paths;
    std::map<int, int> displays;
};

// The two known kinds are recognised by vendor and product identifiers inside a longer path. The
// match is case-sensitive: the upper-case form of the first pair gives CamKindOther, as do unknown
// identifiers, an empty path and a null path.
TEST(CamKind, FromDevicePath)
{
    struct Case {
        const wchar_t* path;
        CamKind kind;
    } cases[] = {
        {L"\\\\?\\usb#vid_636c&pid_9050&mi_00#6&1#{65e8773d}", CamKindQel},
        {L"\\\\?\\usb#vid_05a3&pid_9520#5&2#{65e8773d}", CamKindZed},
        {L"\\\\?\\usb#VID_636C&PID_9050#upper", CamKindOther},
        {L"\\\\?\\usb#vid_1234&pid_0001#plain", CamKindOther},
        {L"", CamKindOther},
        {nullptr, CamKindOther},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.path ? c.path : L"(null)"));
        EXPECT_EQ(c.kind, CamKindFromPath(c.path));
    }
}

class CameraTableTest : public ::testing::Test
{
protected:
    // Gives the tests one layout: devices 0 and 2 present, device 1 a gap, device 3 named but at
    // the count of 3 and so outside the table. Display 1 leads to device 2 because displays are
    // numbered without the gap.
    void SetUp() override
    {
        // Device 1 was left out of the list (a gap); the list still counts 3,
        // so device 3 is not loaded.
        source.count = 3;
        source.names = {{0, L"Test Camera"}, {2, L"Test Qel Camera"}, {3, L"Beyond the count"}};
        source.paths = {{0, L"\\\\?\\usb#vid_1234&pid_0001"}, {2, L"\\\\?\\usb#vid_636c&pid_9050"}};
        source.displays = {{0, 0}, {1, 2}, {2, 3}};
        table.Load(source);
    }
    FakeSource source;
    CCameraTable table;
};

TEST_F(CameraTableTest, LoadsDevicesBelowTheCountWithGapsNotPresent)
{
    // The count is the upper bound of the device indexes, gaps included, and not the number of
    // cameras present: it is 3 here with two cameras found.
    EXPECT_EQ(3, table.GetCount());
    ASSERT_NE(nullptr, table.Find(0));
    EXPECT_EQ(L"Test Camera", table.Find(0)->name);
    EXPECT_EQ(CamKindOther, table.Find(0)->kind);
    EXPECT_EQ(nullptr, table.Find(1));
    ASSERT_NE(nullptr, table.Find(2));
    EXPECT_EQ(CamKindQel, table.Find(2)->kind);
    EXPECT_EQ(nullptr, table.Find(3));
    EXPECT_EQ(nullptr, table.Find(-1));
}

// The translation asks the source alone and never the table, so display 2 still gives device 3. A
// display the source does not know must give -1; a 0 there would silently select the first camera.
TEST_F(CameraTableTest, UnknownDisplayIndexNamesNoCamera)
{
    struct Case {
        const char* what;
        int display;
        int device;
    } cases[] = {
        {"first camera", 0, 0},
        {"display after a gap", 1, 2},
        {"known to the list, beyond the table", 2, 3},
        {"unknown display index is not device 0", 99, -1},
        {"negative display index", -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.device, DeviceIndexOf(source, c.display));
    }
    // The two calls can be chained without a check between them: display 99 becomes -1, and Find
    // answers null for -1.
    EXPECT_EQ(nullptr, table.Find(DeviceIndexOf(source, 99)));
}

TEST(CameraTable, LongTextsAreCutToTheirFields)
{
    FakeSource source;
    source.count = 1;
    source.names = {{0, std::wstring(700, L'n')}};
    // The identifiers start at character 600, past the 511 that are kept. The expected kind
    // therefore shows that it is taken from the stored, shortened path and not from the full text.
    source.paths = {{0, std::wstring(600, L'p') + L"vid_636c&pid_9050"}};
    CCameraTable table;
    table.Load(source);
    ASSERT_NE(nullptr, table.Find(0));
    EXPECT_EQ(511u, table.Find(0)->name.size());
    EXPECT_EQ(511u, table.Find(0)->path.size());
    EXPECT_EQ(CamKindOther, table.Find(0)->kind) << "the identifiers past the field are not seen";

    // The buffer is 8 characters longer than the copy may use and is filled with a marker, so a
    // write past the end would replace a marker instead of going unnoticed.
    wchar_t name[CameraNameBufferChars + 8];
    wmemset(name, L'#', CameraNameBufferChars + 8);
    CopyCameraName(table.Find(0)->name, name);
    EXPECT_EQ(L'\0', name[255]) << "255 characters and the terminator";
    EXPECT_EQ(L'n', name[254]);
    EXPECT_EQ(L'#', name[256]) << "nothing past the caller's 256 characters";
}

TEST(CameraTable, AtMost256Cameras)
{
    FakeSource source;
    source.count = 300;
    // Each of the 300 devices has a name, so the count of 256 can come only from the table's own
    // limit and not from gaps.
    for (int i = 0; i < 300; ++i)
        source.names[i] = L"cam";
    CCameraTable table;
    table.Load(source);
    EXPECT_EQ(256, table.GetCount());
}

TEST(ResolutionList, ParsesRecordsAndSkipsBadOnes)
{
    // Character 1 separates fields and character 2 ends a record. The literals are split after an
    // escape wherever a hexadecimal digit follows, because a hex escape takes in as many such
    // digits as it finds: without the split, the 4 of 480 would become part of the separator. The
    // expected width, height and name describe the first entry and are ignored when the count is
    // 0.
    struct Case {
        const char* what;
        const wchar_t* text;
        int count;
        int width;
        int height;
        const wchar_t* name;
    } cases[] = {
        {"one record", L"640\x01" L"480\x01MEDIASUBTYPE_YUY2\x02", 1, 640, 480, L"MEDIASUBTYPE_YUY2"},
        {"empty records between", L"\x02\x02" L"320\x01" L"240\x01RGB24\x02\x02", 1, 320, 240, L"RGB24"},
        {"fields after the third ignored", L"160\x01" L"120\x01RGB24\x01x\x01y\x02", 1, 160, 120, L"RGB24"},
        {"fewer than three fields", L"640\x01" L"480\x02", 0, 0, 0, L""},
        {"no digits give 0", L"abc\x01" L"12px\x01N\x02", 1, 0, 12, L"N"},
        {"unfinished record after the last end", L"1\x01" L"2\x01" L"A\x02" L"3\x01" L"4\x01" L"B", 1, 1, 2, L"A"},
        {"number too large", L"99999999999\x01" L"5\x01N\x02", 1, 0, 5, L"N"},
        {"empty text", L"", 0, 0, 0, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CResolutionList list;
        list.AddPacket(c.text);
        // Stops the test on a wrong count, so that the first entry below is not read from an empty
        // list.
        ASSERT_EQ(c.count, list.GetCount());
        if (c.count > 0) {
            EXPECT_EQ(c.width, list.GetEntries()[0].width);
            EXPECT_EQ(c.height, list.GetEntries()[0].height);
            EXPECT_EQ(std::wstring(c.name), list.GetEntries()[0].name);
        }
    }
}

TEST(ResolutionList, LongNameIsCutTo255)
{
    CResolutionList list;
    list.AddPacket(L"1\x01" L"1\x01" + std::wstring(400, L'N') + L"\x02");
    ASSERT_EQ(1, list.GetCount());
    EXPECT_EQ(255u, list.GetEntries()[0].name.size());
}

// The list holds three records but two sizes. The second 640 by 480 record adds no entry and does
// not replace the name, so YUY2 stays and the count is 2. Camera 10 is outside the table, and
// adding to it leaves its count at 0.
TEST(FormatTable, FirstNameOfASizeWinsAndCamerasPast9HaveNone)
{
    CResolutionList list;
    list.AddPacket(L"640\x01" L"480\x01MEDIASUBTYPE_YUY2\x02"
                   L"640\x01" L"480\x01MEDIASUBTYPE_MJPG\x02"
                   L"1280\x01" L"720\x01MEDIASUBTYPE_RGB24\x02");
    CFormatTable formats;
    formats.Add(0, list);
    formats.Add(10, list);
    EXPECT_EQ(2, formats.GetCount(0));
    EXPECT_EQ(L"MEDIASUBTYPE_YUY2", formats.FindName(0, 640, 480));
    EXPECT_EQ(L"", formats.FindName(0, 800, 600));
    EXPECT_EQ(0, formats.GetCount(10));

    struct Case {
        const char* what;
        int camera;
        int index;
        bool found;
    } cases[] = {
        {"first format", 0, 0, true},
        {"second format", 0, 1, true},
        {"unused entry", 0, 2, false},
        {"index 100", 0, 100, false},
        {"index -1", 0, -1, false},
        {"camera 10", 10, 0, false},
        {"camera -1", -1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Start values that no format has, so a failed Get that wrote to its outputs would show.
        int width = -5, height = -6;
        EXPECT_EQ(c.found, formats.Get(c.camera, c.index, width, height));
        if (!c.found) {
            EXPECT_EQ(-5, width);
            EXPECT_EQ(-6, height);
        }
    }
    int width = 0, height = 0;
    // Index 1 is 1280 by 720 because the repeated size took up no index of its own.
    ASSERT_TRUE(formats.Get(0, 1, width, height));
    EXPECT_EQ(1280, width);
    EXPECT_EQ(720, height);
}

TEST(FormatTable, AtMost100FormatsPerCamera)
{
    std::wstring text;
    // Sizes run from 1 by 1 to 120 by 120 without a repeat, so the merging of equal sizes cannot
    // lower the count and 100 is the limit itself.
    for (int i = 1; i <= 120; ++i)
        text += std::to_wstring(i) + L"\x01" + std::to_wstring(i) + L"\x01N\x02";
    CResolutionList list;
    list.AddPacket(text);
    CFormatTable formats;
    formats.Add(3, list);
    EXPECT_EQ(100, formats.GetCount(3));
    formats.Clear();
    EXPECT_EQ(0, formats.GetCount(3));
}

}  // namespace
