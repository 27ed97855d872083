// The sound device lists' scan, rescan comparison and lookups, fed with
// tables of device capabilities instead of the wave interface.
#include <gtest/gtest.h>

#include <wchar.h>

#include <map>
#include <string>
#include <vector>

#include "media/camdevice/AudioDeviceList.h"

namespace {

// One row of the fake device table. A row with formats 0 stands for a device that answers but must
// not be listed.
struct FakeWave
{
    unsigned long formats;
    const wchar_t* name;
};

// Answers the device numbers of the table; every other number fails.
WaveCapsQuery Devices(std::map<unsigned, FakeWave> table)
{
    // The table is captured by value, because the returned query is called after this function's
    // parameter is gone.
    return [table](unsigned device, WaveDeviceCaps& caps) {
        auto found = table.find(device);
        if (found == table.end())
            return false;
        caps.formats = found->second.formats;
        // wcsncpy writes no terminator when the name has 31 characters or more, so the next line
        // sets it.
        wcsncpy(caps.name, found->second.name, 31);
        caps.name[31] = L'\0';
        return true;
    };
}

// Builds a list directly, without a scan, in the order given. The names are copied unchecked and
// must stay under 32 characters.
std::vector<AudioDeviceEntry> Entries(std::vector<std::pair<int, const wchar_t*>> devices)
{
    std::vector<AudioDeviceEntry> entries;
    for (const auto& device : devices) {
        AudioDeviceEntry entry;
        entry.id = device.first;
        wcscpy(entry.name, device.second);
        entries.push_back(entry);
    }
    return entries;
}

}  // namespace

// Five rows give three entries: number 1 answers without a format, and number 50 lies just past
// the last number asked, 49. Number 2 is missing from the table, so its query fails.
TEST(WaveScan, ListsAnsweringDevicesWithFormatsBelowNumber50)
{
    std::vector<AudioDeviceEntry> entries = ScanWaveDevices(Devices({
        {0, {0xFFF, L"PulseAudio"}},
        {1, {0, L"No formats"}},
        {3, {0x1, L"Null Output"}},
        {49, {0x1, L"Last number"}},
        {50, {0x1, L"Beyond the numbers asked"}},
    }));
    ASSERT_EQ(3u, entries.size());
    EXPECT_EQ(0, entries[0].id);
    EXPECT_STREQ(L"PulseAudio", entries[0].name);
    EXPECT_EQ(3, entries[1].id) << "device numbers are kept, gaps and all";
    EXPECT_EQ(49, entries[2].id);
}

TEST(WaveScan, DeviceGoneBetweenThePassesShortensTheList)
{
    int calls = 0;
    std::vector<AudioDeviceEntry> entries = ScanWaveDevices([&calls](unsigned device, WaveDeviceCaps& caps) {
        ++calls;
        // A pass asks 50 numbers, so calls 1 to 50 are the first pass and call 51 starts the
        // second. Device 1 answers call 2 but fails call 52, which leaves a count of two and a
        // list of one.
        bool firstPass = calls <= int(WaveDeviceNumbers);
        if (device > 1 || (device == 1 && !firstPass))
            return false;
        caps.formats = 1;
        wcscpy(caps.name, device == 0 ? L"Stays" : L"Goes");
        return true;
    });
    ASSERT_EQ(1u, entries.size());
    EXPECT_STREQ(L"Stays", entries[0].name);
}

TEST(WaveUpdate, ListsChangeByCountOrDeviceNumbersNotByName)
{
    struct Case {
        // Label that SCOPED_TRACE prints when the case fails.
        const char* fault;
        std::vector<std::pair<int, const wchar_t*>> stored;
        std::vector<std::pair<int, const wchar_t*>> fresh;
        int change;
        // Null for the case whose list ends up empty, where there is no first entry to read.
        const wchar_t* firstNameAfter;
    } cases[] = {
        {"both empty", {}, {}, 0, nullptr},
        {"a second microphone plugged in", {{0, L"Mic"}}, {{0, L"Mic"}, {1, L"Mic 2"}}, AudioInputAdded, L"Mic"},
        {"the second microphone unplugged", {{0, L"Mic"}, {1, L"Mic 2"}}, {{0, L"Mic"}}, AudioInputRemoved, L"Mic"},
        {"another device at the same number keeps the old name", {{0, L"Old"}}, {{0, L"New"}}, 0, L"Old"},
        {"other device numbers at the same count", {{0, L"A"}, {1, L"B"}}, {{0, L"A"}, {2, L"B"}}, AudioInputChanged,
         L"A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        AudioDeviceList stored;
        std::vector<AudioDeviceEntry> first = Entries(c.stored);
        // Puts the starting list in place. Its result is ignored, since going from nothing to a
        // filled list reports an addition that is not the change under test.
        UpdateWaveDeviceList(stored, first, AudioInputChanged, AudioInputAdded, AudioInputRemoved);
        std::vector<AudioDeviceEntry> fresh = Entries(c.fresh);
        EXPECT_EQ(c.change, UpdateWaveDeviceList(stored, fresh, AudioInputChanged, AudioInputAdded, AudioInputRemoved));
        EXPECT_TRUE(stored.exists);
        EXPECT_EQ(c.change == 0 ? c.stored.size() : c.fresh.size(), stored.entries.size());
        // The name shows which list was kept: in the "Old" and "New" case the counts are equal, so
        // only the name tells that the stored entries were not replaced.
        if (c.firstNameAfter) {
            EXPECT_STREQ(c.firstNameAfter, stored.entries[0].name);
        }
    }
}

TEST(WaveUpdate, OutputUsesItsOwnBits)
{
    AudioDeviceList stored;
    // The stored list starts empty, so two entries count as added (32); going down to one then
    // counts as removed (64).
    std::vector<AudioDeviceEntry> two = Entries({{0, L"A"}, {1, L"B"}});
    EXPECT_EQ(AudioOutputAdded,
              UpdateWaveDeviceList(stored, two, AudioOutputChanged, AudioOutputAdded, AudioOutputRemoved));
    std::vector<AudioDeviceEntry> one = Entries({{0, L"A"}});
    EXPECT_EQ(AudioOutputRemoved,
              UpdateWaveDeviceList(stored, one, AudioOutputChanged, AudioOutputAdded, AudioOutputRemoved));
}

TEST(WaveLookup, NothingBeforeTheFirstRefreshAndOutOfRange)
{
    AudioDeviceList list;
    EXPECT_EQ(nullptr, WaveDeviceAt(list, 0));
    EXPECT_EQ(-1, WaveDeviceIdByName(list, L"Mic"));

    // An empty first refresh reports no change, as 0 entries equal 0, yet it must still mark the
    // list as existing. Position 0 stays out of range.
    std::vector<AudioDeviceEntry> none;
    UpdateWaveDeviceList(list, none, AudioInputChanged, AudioInputAdded, AudioInputRemoved);
    EXPECT_TRUE(list.exists) << "a machine without devices still has a list after a refresh";
    EXPECT_EQ(nullptr, WaveDeviceAt(list, 0));

    std::vector<AudioDeviceEntry> some = Entries({{2, L"Monitor of Null Output"}, {5, L"Mic"}});
    UpdateWaveDeviceList(list, some, AudioInputChanged, AudioInputAdded, AudioInputRemoved);
    // Positions and device numbers differ here: position 1 holds device number 5.
    EXPECT_EQ(5, WaveDeviceAt(list, 1)->id);
    EXPECT_EQ(nullptr, WaveDeviceAt(list, -1)) << "a negative position is out of range";
    EXPECT_EQ(nullptr, WaveDeviceAt(list, 2));
    // Letter case is ignored, but the next check shows that the beginning of a name is not enough.
    EXPECT_EQ(2, WaveDeviceIdByName(list, L"MONITOR of null output"));
    EXPECT_EQ(-1, WaveDeviceIdByName(list, L"Monitor"));
}
