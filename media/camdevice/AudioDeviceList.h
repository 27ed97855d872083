// The sound device lists of RuvoCamDevice as plain data: which wave device
// numbers are listed, and when a rescan counts as a change. No Windows
// header: the device capabilities come through a query function, which the
// library answers with waveInGetDevCaps or waveOutGetDevCaps and tests with
// tables.
#pragma once

#include <functional>
#include <vector>

struct AudioDeviceEntry
{
    int id;             // the wave device number (what waveInOpen or waveOutOpen takes)
    wchar_t name[32];   // product name
};

// What a capabilities query of one device number gives.
struct WaveDeviceCaps
{
    unsigned long formats;  // format mask; a device reporting 0 is not listed
    wchar_t name[32];
};

typedef std::function<bool(unsigned device, WaveDeviceCaps& caps)> WaveCapsQuery;

// Device numbers 0 to this minus 1 are asked.
const unsigned WaveDeviceNumbers = 50;

// Change bits of a rescan, input and output combined.
enum AudioChange {
    AudioInputChanged = 1,
    AudioInputAdded = 2,
    AudioInputRemoved = 4,
    AudioOutputChanged = 16,
    AudioOutputAdded = 32,
    AudioOutputRemoved = 64,
};

// One direction's list; absent until the first refresh.
struct AudioDeviceList
{
    bool exists = false;
    std::vector<AudioDeviceEntry> entries;
};

// The devices the query lists, in device-number order.
std::vector<AudioDeviceEntry> ScanWaveDevices(const WaveCapsQuery& query);

// Puts the fresh list in place when it differs from the stored one by count
// or by device numbers at some position (names are not compared) and
// returns the change bits of one direction, given as changed, added, removed.
int UpdateWaveDeviceList(AudioDeviceList& stored, std::vector<AudioDeviceEntry>& fresh, int changedBit,
                         int addedBit, int removedBit);

// Lookups; null or -1 when nothing is found.
const AudioDeviceEntry* WaveDeviceAt(const AudioDeviceList& list, int position);
int WaveDeviceIdByName(const AudioDeviceList& list, const wchar_t* name);
