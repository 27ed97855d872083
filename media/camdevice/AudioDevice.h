// The sound device lists of RuvoCamDevice: the wave-in and wave-out devices
// as the multimedia wave interface numbers them, rebuilt by Refresh.
//
// The lists change only under their lock; the counts are read without it.
#pragma once

#include "foundation/MultiThreadSync.h"
#include "media/camdevice/AudioDeviceList.h"
#include "media/camdevice/DeviceState.h"

class CAudioDevice : public CDeviceState, public CMultiThreadSync<CAudioDevice>
{
public:
    CAudioDevice() = default;
    virtual ~CAudioDevice() = default;
    CAudioDevice(const CAudioDevice&) = delete;
    CAudioDevice& operator=(const CAudioDevice&) = delete;

    void OnDeviceArrival() override;
    void OnDeviceRemoval() override;

    // Rescans both directions and returns the change bits (AudioChange).
    int Refresh();
    static std::vector<AudioDeviceEntry> ScanDevices(bool input);
    int UpdateLists(std::vector<AudioDeviceEntry>& input, std::vector<AudioDeviceEntry>& output);

    int GetInputCount() const { return int(m_input.entries.size()); }
    int GetOutputCount() const { return int(m_output.entries.size()); }
    const wchar_t* GetInputEntry(int position, int& id);
    const wchar_t* GetOutputEntry(int position, int& id);
    int GetInputId(const wchar_t* name);
    int GetOutputId(const wchar_t* name);

    // Asks the system, not the lists: 1 with the product name copied (cut to
    // the buffer), 0 when the device does not answer or lists no format.
    static int GetNameById(bool input, int device, wchar_t* buffer, unsigned bufferSize);

private:
    // Rescans and tells every listener of a change.
    void ChangeDevice();

    AudioDeviceList m_input;
    AudioDeviceList m_output;
};
