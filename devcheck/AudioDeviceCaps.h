// The wave-in and wave-out devices that can record or play, each with the
// mixer that controls it, as the wizard's device lists show them.
#pragma once

#include <windows.h>
#include <mmsystem.h>

#include <memory>

class AudioDeviceCaps
{
public:
    struct Entry
    {
        int deviceId;
        union {
            WAVEINCAPSW input;
            WAVEOUTCAPSW output;
        } caps;
        int mixerId;      // 0, and an empty mixer record, when no mixer was found
        MIXERCAPSW mixer;
    };

    AudioDeviceCaps() : m_inputCount(0), m_outputCount(0) {}
    virtual ~AudioDeviceCaps() {}

    // Lists the devices again and pairs each with its mixer.
    void Refresh();
    UINT InputCount() const { return m_inputCount; }
    UINT OutputCount() const { return m_outputCount; }
    // Entry i: device identifier, product name and mixer identifier and name
    // (names of at most 31 characters); false past the end.
    bool InputEntry(UINT i, int& deviceId, wchar_t (&name)[32], int& mixerId, wchar_t (&mixerName)[32]) const;
    bool OutputEntry(UINT i, int& deviceId, wchar_t (&name)[32], int& mixerId, wchar_t (&mixerName)[32]) const;
    // The product name of device d (-1: the wave mapper) when the system
    // answers for it and it lists a format; false leaves name as it was.
    static bool InputName(int device, wchar_t (&name)[32]);
    static bool OutputName(int device, wchar_t (&name)[32]);

private:
    static UINT Enumerate(bool input, std::unique_ptr<Entry[]>& entries);
    static void PairWithMixers(bool input, Entry* entries, UINT count);

    std::unique_ptr<Entry[]> m_inputs;
    std::unique_ptr<Entry[]> m_outputs;
    UINT m_inputCount;
    UINT m_outputCount;
};
