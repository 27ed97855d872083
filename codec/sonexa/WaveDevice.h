// What the capture and playback devices share: opening a waveform device
// with a callback function, and its product name. Api is WaveInApi or
// WaveOutApi.
#pragma once

#include <windows.h>
#include <mmsystem.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace sonexa {

constexpr int kDeviceBuffers = 10;
constexpr DWORD kOpenWaitMs = 1000;
constexpr DWORD kCloseWaitMs = 400;

struct WaveInApi
{
    using Handle = HWAVEIN;
    using Caps = WAVEINCAPSA;
    static UINT Count() { return waveInGetNumDevs(); }
    static MMRESULT GetCaps(UINT id, Caps* caps) { return waveInGetDevCapsA(id, caps, sizeof *caps); }
    static MMRESULT Open(Handle* handle, UINT id, const WAVEFORMATEX* format, DWORD_PTR callback, DWORD_PTR instance,
                         DWORD flags)
    {
        return waveInOpen(handle, id, format, callback, instance, flags);
    }
};

struct WaveOutApi
{
    using Handle = HWAVEOUT;
    using Caps = WAVEOUTCAPSA;
    static UINT Count() { return waveOutGetNumDevs(); }
    static MMRESULT GetCaps(UINT id, Caps* caps) { return waveOutGetDevCapsA(id, caps, sizeof *caps); }
    static MMRESULT Open(Handle* handle, UINT id, const WAVEFORMATEX* format, DWORD_PTR callback, DWORD_PTR instance,
                         DWORD flags)
    {
        return waveOutOpen(handle, id, format, callback, instance, flags);
    }
};

// A wake-up between threads (a device's notifications and its owner, a
// worker and whoever stops it): Set wakes one Wait, which clears it.
class Signal
{
public:
    void Set()
    {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_set = true;
        }
        m_changed.notify_all();
    }
    void Reset()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_set = false;
    }
    // True when Set came within milliseconds.
    bool Wait(DWORD milliseconds)
    {
        std::unique_lock<std::mutex> guard(m_lock);
        bool set = m_changed.wait_for(guard, std::chrono::milliseconds(milliseconds), [this] { return m_set; });
        m_set = false;
        return set;
    }

private:
    std::mutex m_lock;  // guards m_set
    std::condition_variable m_changed;
    bool m_set = false;
};

// One of a device's buffers: its header, its data, and whether the library
// holds it (free) or the device does.
struct DeviceBuffer
{
    WAVEHDR header;
    std::vector<char> data;
    std::atomic<bool> free{true};
};

// A mono PCM format of the caller's rate and sample size.
inline WAVEFORMATEX PcmFormat(unsigned long samplesPerSec, unsigned short bitsPerSample)
{
    WAVEFORMATEX format = {};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 1;
    format.nSamplesPerSec = samplesPerSec;
    format.wBitsPerSample = bitsPerSample;
    format.nBlockAlign = static_cast<WORD>(bitsPerSample / 8);
    format.nAvgBytesPerSec = format.nBlockAlign * samplesPerSec;
    return format;
}

// Opens the device (falling back to the system's default when deviceId does
// not answer) and waits for its open notification, which sets opened.
template <class Api>
bool OpenWaveDevice(UINT& deviceId, typename Api::Handle& handle, const WAVEFORMATEX& format, DWORD_PTR callback,
                    void* instance, Signal& opened)
{
    if (Api::Count() == 0)
        return false;
    typename Api::Caps caps;
    if (Api::GetCaps(deviceId, &caps) != MMSYSERR_NOERROR) {
        deviceId = WAVE_MAPPER;
        if (Api::GetCaps(deviceId, &caps) != MMSYSERR_NOERROR)
            return false;
    }
    if (Api::Open(nullptr, deviceId, &format, 0, 0, WAVE_FORMAT_QUERY) != MMSYSERR_NOERROR)
        return false;
    typename Api::Handle opening = nullptr;
    if (Api::Open(&opening, deviceId, &format, callback, reinterpret_cast<DWORD_PTR>(instance), CALLBACK_FUNCTION) !=
        MMSYSERR_NOERROR)
        return false;
    handle = opening;
    return opened.Wait(kOpenWaitMs);
}

// Copies the device's product name: at most length - 1 characters and a zero.
template <class Api>
unsigned DeviceName(UINT deviceId, char* buffer, unsigned length)
{
    typename Api::Caps caps;
    if (buffer == nullptr || length == 0 || Api::GetCaps(deviceId, &caps) != MMSYSERR_NOERROR)
        return 0;
    unsigned n = 0;
    while (n + 1 < length && n < sizeof caps.szPname && caps.szPname[n] != '\0') {
        buffer[n] = caps.szPname[n];
        ++n;
    }
    buffer[n] = '\0';
    return n;
}

}  // namespace sonexa
