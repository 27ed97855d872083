/*
 * Lists the wave input and output devices with their capabilities and, where one is found, the
 * mixer of each. Refresh rebuilds both lists and then pairs them with mixers; the entry getters
 * read what the last Refresh stored. An entry's index is not its device number, since devices that
 * cannot be queried are left out. The name getters take a device number and ask the system
 * directly, so they need no Refresh.
 */
#include "devcheck/AudioDeviceCaps.h"

#include <string.h>
#include <wchar.h>

#include "devcheck/WaveMixer.h"

namespace {

// The format a device is opened in to find its mixer.
const DWORD kMixerProbeRate = 8000;

// A device that reports no formats counts as failed, even though its capabilities have been
// written to the entry by then.
bool QueryCaps(bool input, UINT device, AudioDeviceCaps::Entry& entry)
{
    if (input)
        return waveInGetDevCapsW(device, &entry.caps.input, sizeof(entry.caps.input)) == MMSYSERR_NOERROR &&
            entry.caps.input.dwFormats != 0;
    return waveOutGetDevCapsW(device, &entry.caps.output, sizeof(entry.caps.output)) == MMSYSERR_NOERROR &&
        entry.caps.output.dwFormats != 0;
}

void CopyName(wchar_t (&target)[32], const wchar_t* source)
{
    wcsncpy(target, source, 31);
    // wcsncpy writes no terminator when the source fills all 31 characters.
    target[31] = L'\0';
}

bool EntryAt(const std::unique_ptr<AudioDeviceCaps::Entry[]>& entries, UINT count, UINT i, bool input, int& deviceId,
             wchar_t (&name)[32], int& mixerId, wchar_t (&mixerName)[32])
{
    // On failure the caller's variables keep their values.
    if (!entries || i >= count)
        return false;
    const AudioDeviceCaps::Entry& entry = entries[i];
    deviceId = entry.deviceId;
    CopyName(name, input ? entry.caps.input.szPname : entry.caps.output.szPname);
    mixerId = entry.mixerId;
    CopyName(mixerName, entry.mixer.szPname);
    return true;
}

bool NameOf(bool input, int device, wchar_t (&name)[32])
{
    AudioDeviceCaps::Entry entry = {};
    // A device of -1 becomes WAVE_MAPPER in the cast and so asks for the mapper's name.
    if (!QueryCaps(input, static_cast<UINT>(device), entry))
        return false;
    CopyName(name, input ? entry.caps.input.szPname : entry.caps.output.szPname);
    return true;
}

}  // namespace

void AudioDeviceCaps::Refresh()
{
    m_inputs.reset();
    m_outputs.reset();
    m_inputCount = Enumerate(true, m_inputs);
    m_outputCount = Enumerate(false, m_outputs);
    PairWithMixers(true, m_inputs.get(), m_inputCount);
    PairWithMixers(false, m_outputs.get(), m_outputCount);
}

UINT AudioDeviceCaps::Enumerate(bool input, std::unique_ptr<Entry[]>& entries)
{
    const UINT devices = input ? waveInGetNumDevs() : waveOutGetNumDevs();
    Entry probe;
    UINT count = 0;
    for (UINT device = 0; device < devices; ++device) {
        if (QueryCaps(input, device, probe))
            ++count;
    }
    if (count == 0)
        return 0;
    // The parentheses zero the entries, so one that gets no mixer later has an empty mixer name.
    entries.reset(new Entry[count]());
    UINT filled = 0;
    // The bound on filled keeps a device that appears between the walks from being written past
    // the array.
    for (UINT device = 0; device < devices && filled < count; ++device) {
        Entry& entry = entries[filled];
        // The slot is used again for the next device: if device 1 of three fails, entries 0 and 1
        // hold devices 0 and 2.
        if (!QueryCaps(input, device, entry))
            continue;
        entry.deviceId = static_cast<int>(device);
        ++filled;
    }
    // A device that went away between the two walks is not listed.
    return filled;
}

void AudioDeviceCaps::PairWithMixers(bool input, Entry* entries, UINT count)
{
    for (UINT i = 0; i < count; ++i) {
        Entry& entry = entries[i];
        UINT mixerId = 0;
        WaveMixerStep step;
        // A device without a mixer stays in the list; only its mixer fields are left as they were.
        if (FindWaveDeviceMixer(input, static_cast<UINT>(entry.deviceId), MonoPcmFormat(kMixerProbeRate), &mixerId,
                                &step) != MMSYSERR_NOERROR)
            continue;
        // Read into a local first, so an entry gets the mixer's number and capabilities together
        // or neither.
        MIXERCAPSW mixer = {};
        if (mixerGetDevCapsW(mixerId, &mixer, sizeof(mixer)) != MMSYSERR_NOERROR)
            continue;
        entry.mixerId = static_cast<int>(mixerId);
        entry.mixer = mixer;
    }
}

bool AudioDeviceCaps::InputEntry(UINT i, int& deviceId, wchar_t (&name)[32], int& mixerId,
                                 wchar_t (&mixerName)[32]) const
{
    return EntryAt(m_inputs, m_inputCount, i, true, deviceId, name, mixerId, mixerName);
}

bool AudioDeviceCaps::OutputEntry(UINT i, int& deviceId, wchar_t (&name)[32], int& mixerId,
                                  wchar_t (&mixerName)[32]) const
{
    return EntryAt(m_outputs, m_outputCount, i, false, deviceId, name, mixerId, mixerName);
}

bool AudioDeviceCaps::InputName(int device, wchar_t (&name)[32])
{
    return NameOf(true, device, name);
}

bool AudioDeviceCaps::OutputName(int device, wchar_t (&name)[32])
{
    return NameOf(false, device, name);
}
