// Device instance identifiers from interface broadcast names, and the values
// listeners would hear for a change.
#include <gtest/gtest.h>

#include <string>

#include "media/camdevice/AudioDeviceList.h"
#include "media/camdevice/CameraList.h"
#include "media/camdevice/DeviceEvent.h"

// Runs each name through the parser and compares both the verdict and, for accepted names, the
// text. The rejected rows stop at different checks: "\\?\" is too short, "USBVID_1234" has no '#',
// and "USB#{...}" loses its class and is left without a separator.
TEST(DeviceEvent, InstanceIdFromInterfaceName)
{
    struct Case {
        // Names the row in a failure message through SCOPED_TRACE.
        const char* fault;
        const wchar_t* name;
        const wchar_t* id;  // null: the event is ignored
    } cases[] = {
        {"usual USB interface name",
         L"\\\\?\\USB#VID_1234&PID_0001#5&2f3a&0&1#{a5dcbf10-6530-11d2-901f-00c04fb951ed}",
         L"USB\\VID_1234&PID_0001\\5&2F3A&0&1"},
        {"Wine's bus device", L"\\\\?\\WINEBUS#VID_845E&PID_0001#0&0000&0&0#{a5dcbf10-6530-11d2-901f-00c04fb951ed}",
         L"WINEBUS\\VID_845E&PID_0001\\0&0000&0&0"},
        {"four characters", L"\\\\?\\", nullptr},
        {"shorter still", L"ab", nullptr},
        {"empty", L"", nullptr},
        {"no '#' at all", L"\\\\?\\USBVID_1234", nullptr},
        {"no second '#'", L"\\\\?\\USB#{a5dcbf10-6530-11d2-901f-00c04fb951ed}", nullptr},
        {"five characters, one '#'", L"\\\\?\\#", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        // Starts with text in it, so an accepted name must replace the content and not append to
        // it.
        std::wstring id = L"untouched";
        bool parsed = DeviceInstanceIdFromInterfaceName(c.name, id);
        EXPECT_EQ(c.id != nullptr, parsed);
        if (c.id) {
            EXPECT_EQ(c.id, id);
        }
    }
    // A null name must be refused before its length is taken.
    std::wstring id;
    EXPECT_FALSE(DeviceInstanceIdFromInterfaceName(nullptr, id));
}

// Pins the length limit from both sides, with names that differ by one character and are otherwise
// well formed.
TEST(DeviceEvent, OverlongNameIsIgnored)
{
    std::wstring body = L"USB#VID_1#1#{guid}";
    // The body has 18 characters, so 1005 letters of padding bring the part after the prefix to
    // exactly 1023.
    std::wstring fits = L"\\\\?\\" + std::wstring(1023 - body.size(), L'A') + body;
    std::wstring id;
    EXPECT_TRUE(DeviceInstanceIdFromInterfaceName(fits.c_str(), id)) << "1,023 characters after the prefix";
    // One more letter makes 1024, which is over the limit.
    std::wstring tooLong = L"\\\\?\\" + std::wstring(1024 - body.size(), L'A') + body;
    EXPECT_FALSE(DeviceInstanceIdFromInterfaceName(tooLong.c_str(), id));
}

// Checks the camera values one by one and the sound values by table, including rows that combine
// bits of one direction and of both.
TEST(DeviceEvent, ListenerValuesOfChangeValues)
{
    // A rename is neither more nor fewer cameras, so it takes the default branch.
    EXPECT_EQ(0, CameraChangeDelta(CameraRenamed));
    EXPECT_EQ(1, CameraChangeDelta(CameraAdded));
    EXPECT_EQ(-1, CameraChangeDelta(CameraRemoved));

    // The second row shows that the changed bit outweighs the added bit, and the fourth that a
    // removed input and a changed output do not affect each other.
    struct Case {
        int change;
        bool inputChanged;
        int inputChange;
        bool outputChanged;
        int outputChange;
    } cases[] = {
        {AudioInputAdded, true, 1, false, 0},
        {AudioInputChanged | AudioInputAdded, true, 0, false, 0},
        {AudioOutputRemoved, false, 0, true, -1},
        {AudioInputRemoved | AudioOutputChanged, true, -1, true, 0},
        {AudioInputAdded | AudioOutputAdded, true, 1, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        AudioChangeDeltas deltas = AudioDeviceChangeDeltas(c.change);
        EXPECT_EQ(c.inputChanged, deltas.inputChanged);
        EXPECT_EQ(c.inputChange, deltas.inputChange);
        EXPECT_EQ(c.outputChanged, deltas.outputChanged);
        EXPECT_EQ(c.outputChange, deltas.outputChange);
    }
}
