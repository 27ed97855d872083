/*
 * Keeps the wave-in and wave-out device lists current and answers lookups on them. A device
 * arrival or removal goes through ChangeDevice, which rescans both directions, stores what differs
 * under the lock and then passes the change to the registered listeners. The list lookups read the
 * stored entries under that same lock and find nothing before the first refresh. GetNameById goes
 * around the lists and asks the system directly.
 */
#include "media/camdevice/AudioDevice.h"

#include <windows.h>
#include <mmsystem.h>

#include <wchar.h>

#include "foundation/LoggerBinding.h"
#include "media/camdevice/DeviceEvent.h"
#include "media/camdevice/Device_Change.h"
#include "media/camdevice/ListenerRegistry.h"

namespace {

bool QueryWaveCaps(bool input, unsigned device, WaveDeviceCaps& caps)
{
    // Fills caps only when the system answers; on failure caps is left as the caller set it.
    if (input) {
        WAVEINCAPSW system = {};
        if (waveInGetDevCapsW(device, &system, sizeof(system)) != MMSYSERR_NOERROR)
            return false;
        caps.formats = system.dwFormats;
        wmemcpy(caps.name, system.szPname, 32);
    } else {
        WAVEOUTCAPSW system = {};
        if (waveOutGetDevCapsW(device, &system, sizeof(system)) != MMSYSERR_NOERROR)
            return false;
        caps.formats = system.dwFormats;
        wmemcpy(caps.name, system.szPname, 32);
    }
    // GetNameById runs wcslen over this name, so it must end within its 32 characters.
    caps.name[31] = L'\0';
    return true;
}

const wchar_t* EntryAt(const AudioDeviceList& list, int position, int& id)
{
    const AudioDeviceEntry* entry = WaveDeviceAt(list, position);
    if (!entry)
        return nullptr;
    // The id is written only for a listed position; otherwise the caller's value stays.
    id = entry->id;
    return entry->name;
}

}  // namespace

void CAudioDevice::OnDeviceArrival()
{
    ChangeDevice();
}

void CAudioDevice::OnDeviceRemoval()
{
    ChangeDevice();
}

// The listeners are called after the lock is released, since they may read
// the lists from another thread.
void CAudioDevice::ChangeDevice()
{
    int change = Refresh();
    if (change == 0)
        return;
    AudioChangeDeltas deltas = AudioDeviceChangeDeltas(change);
    for (Device_Change* listener : g_listeners.Listeners()) {
        LogWriteln(0, L"CAudioDevice::ChangeDevice() = %d", change);
        listener->OnAudioDeviceChange(deltas.inputChanged, deltas.inputChange, deltas.outputChanged,
                                      deltas.outputChange);
    }
}

int CAudioDevice::Refresh()
{
    // Held over scan and update, so two rescans cannot interleave and store the older result last.
    // UpdateLists takes the lock again on this thread, so it must be one a thread can enter twice.
    CSyncGuard guard;
    std::vector<AudioDeviceEntry> input = ScanDevices(true);
    std::vector<AudioDeviceEntry> output = ScanDevices(false);
    return UpdateLists(input, output);
}

std::vector<AudioDeviceEntry> CAudioDevice::ScanDevices(bool input)
{
    return ScanWaveDevices([input](unsigned device, WaveDeviceCaps& caps) { return QueryWaveCaps(input, device, caps); });
}

int CAudioDevice::UpdateLists(std::vector<AudioDeviceEntry>& input, std::vector<AudioDeviceEntry>& output)
{
    CSyncGuard guard;
    // The two directions use separate bits, so both changes survive the OR: a microphone added (2)
    // and a speaker removed (64) give 66.
    return UpdateWaveDeviceList(m_input, input, AudioInputChanged, AudioInputAdded, AudioInputRemoved) |
           UpdateWaveDeviceList(m_output, output, AudioOutputChanged, AudioOutputAdded, AudioOutputRemoved);
}

const wchar_t* CAudioDevice::GetInputEntry(int position, int& id)
{
    CSyncGuard guard;
    return EntryAt(m_input, position, id);
}

const wchar_t* CAudioDevice::GetOutputEntry(int position, int& id)
{
    CSyncGuard guard;
    return EntryAt(m_output, position, id);
}

int CAudioDevice::GetInputId(const wchar_t* name)
{
    CSyncGuard guard;
    return WaveDeviceIdByName(m_input, name);
}

int CAudioDevice::GetOutputId(const wchar_t* name)
{
    CSyncGuard guard;
    return WaveDeviceIdByName(m_output, name);
}

int CAudioDevice::GetNameById(bool input, int device, wchar_t* buffer, unsigned bufferSize)
{
    WaveDeviceCaps caps = {};
    if (!QueryWaveCaps(input, unsigned(device), caps) || caps.formats == 0)
        return 0;
    // A size of 0 must be turned away before the subtraction below, which would wrap to a huge
    // unsigned number.
    if (!buffer || bufferSize == 0)
        return 0;
    size_t length = wcslen(caps.name);
    // A longer name is cut and still counts as success: with a buffer of 8, "Microphone" comes
    // back as "Microph" and the terminator.
    if (length > bufferSize - 1)
        length = bufferSize - 1;
    wmemcpy(buffer, caps.name, length);
    buffer[length] = L'\0';
    return 1;
}
