/*
 * Builds a device list by probing a fixed range of numbers, decides whether a rescan replaces the
 * stored list, and looks entries up by position or name. The functions take no lock, so callers
 * that share a list between threads must hold their own.
 */
#include "media/camdevice/AudioDeviceList.h"

#include <wchar.h>

#include "media/camdevice/CameraList.h"

std::vector<AudioDeviceEntry> ScanWaveDevices(const WaveCapsQuery& query)
{
    size_t counted = 0;
    for (unsigned device = 0; device < WaveDeviceNumbers; ++device) {
        WaveDeviceCaps caps = {};
        if (query(device, caps) && caps.formats != 0)
            ++counted;
    }
    // A device can go between the two passes: the list holds those still found.
    std::vector<AudioDeviceEntry> entries;
    entries.reserve(counted);
    // Stops once the first pass's count is reached, so a device that appears between the passes
    // cannot make the list longer than counted.
    for (unsigned device = 0; device < WaveDeviceNumbers && entries.size() < counted; ++device) {
        WaveDeviceCaps caps = {};
        if (!query(device, caps) || caps.formats == 0)
            continue;
        AudioDeviceEntry entry;
        entry.id = int(device);
        wmemcpy(entry.name, caps.name, 31);
        entry.name[31] = L'\0';
        entries.push_back(entry);
    }
    return entries;
}

int UpdateWaveDeviceList(AudioDeviceList& stored, std::vector<AudioDeviceEntry>& fresh, int changedBit,
                         int addedBit, int removedBit)
{
    int change = 0;
    // The count decides first: going from numbers 0, 1, 2 to 0, 3, 4, 5 reports only the added
    // bit, although two devices also left.
    if (fresh.size() < stored.entries.size()) {
        change = removedBit;
    } else if (fresh.size() > stored.entries.size()) {
        change = addedBit;
    } else {
        for (size_t i = 0; i < fresh.size(); ++i) {
            if (fresh[i].id != stored.entries[i].id) {
                change = changedBit;
                break;
            }
        }
    }
    // After the first refresh a list always exists, even an empty one.
    if (change != 0 || !stored.exists) {
        // The swap hands the former entries back in fresh.
        stored.entries.swap(fresh);
        stored.exists = true;
    }
    return change;
}

const AudioDeviceEntry* WaveDeviceAt(const AudioDeviceList& list, int position)
{
    // The cast covers negative positions too: -1 becomes the largest unsigned value and fails the
    // range check.
    if (!list.exists || unsigned(position) >= list.entries.size())
        return nullptr;
    return &list.entries[unsigned(position)];
}

int WaveDeviceIdByName(const AudioDeviceList& list, const wchar_t* name)
{
    if (!list.exists)
        return -1;
    // The whole name must match, and of two devices with the same name the lower number wins,
    // since entries follow device-number order.
    for (const AudioDeviceEntry& entry : list.entries) {
        if (SameTextIgnoringCase(entry.name, name))
            return entry.id;
    }
    return -1;
}
