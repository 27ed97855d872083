// A capture handle: 10 buffers circulate through a waveform input device;
// each full buffer is coded with the process's codec and handed, with its
// level, to the caller's transport.
#pragma once

#include "codec/sonexa/SonexaCallbacks.h"
#include "codec/sonexa/WaveDevice.h"

#include <atomic>
#include <vector>

namespace sonexa {

class CodecSlot;
class TwoWayRecorder;

constexpr int kErrorEmptyBuffer = 2;

class WaveInDevice
{
public:
    WaveInDevice(Sonexa_transport* transport, Sonexa_error* errors, CodecSlot& codec, TwoWayRecorder& recorder);
    ~WaveInDevice();
    WaveInDevice(const WaveInDevice&) = delete;
    WaveInDevice& operator=(const WaveInDevice&) = delete;

    bool Start(unsigned long samplesPerSec, unsigned short bitsPerSample, unsigned long samplesPerBuffer);
    void Stop();
    bool IsStarted() const { return m_device != nullptr; }

    UINT DeviceId() const { return m_deviceId; }
    void SetDeviceId(UINT id) { m_deviceId = id; }
    unsigned DeviceName(char* buffer, unsigned length) const;

    void SetRecording(bool on) { m_recording = on; }
    const WAVEFORMATEX& Format() const { return m_format; }

private:
    using Buffer = DeviceBuffer;

    static void CALLBACK Notify(HWAVEIN device, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR param2);
    void OnData(WAVEHDR* header);
    bool QueueBuffers();
    void ReleaseBuffers();
    void Reset();
    bool AllBuffersFree() const;

    UINT m_deviceId = 0;
    HWAVEIN m_device = nullptr;
    WAVEFORMATEX m_format = {};
    std::atomic<bool> m_stopping{false};
    // Set while the device is reset: the buffers it hands back empty are no
    // capture error.
    std::atomic<bool> m_resetting{false};
    Signal m_deviceEvent;  // set by the open and close notifications
    // Null while none are allocated: Stop then finds every buffer free.
    Buffer* m_buffers = nullptr;
    std::vector<char> m_coded;
    int m_codedLength = 0;
    std::atomic<bool> m_recording{false};
    unsigned long m_samplesPerBuffer = 0;
    Sonexa_error* m_errors;
    Sonexa_transport* m_transport;
    CodecSlot& m_codec;
    TwoWayRecorder& m_recorder;
};

}  // namespace sonexa
