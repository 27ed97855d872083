// A playback handle: coded blocks from the caller wait in a queue; a thread
// of the handle decodes them with the process's codec into a ring of 10
// device buffers and drops input while the device falls behind.
#pragma once

#include "codec/sonexa/WaveDevice.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace sonexa {

class CodecSlot;
class TwoWayRecorder;

constexpr size_t kPlaybackBlockBytes = 1024;

// The drop rule of the playback thread: once a block finds the next ring
// buffer busy, arriving blocks are discarded until fewer than 5 buffers are
// in use (the blocks that arrive then are discarded too).
class DropGate
{
public:
    static constexpr int kResumeBelow = 5;

    // Blocks have arrived while buffersInUse are with the device: true when
    // they are to be played.
    bool Admit(int buffersInUse)
    {
        if (!m_dropping)
            return true;
        if (buffersInUse < kResumeBelow)
            m_dropping = false;
        return false;
    }
    void Overrun() { m_dropping = true; }
    bool Dropping() const { return m_dropping; }

private:
    bool m_dropping = false;
};

class WaveOutDevice
{
public:
    WaveOutDevice(CodecSlot& codec, TwoWayRecorder& recorder);
    ~WaveOutDevice();
    WaveOutDevice(const WaveOutDevice&) = delete;
    WaveOutDevice& operator=(const WaveOutDevice&) = delete;

    bool Start(unsigned long samplesPerSec, unsigned short bitsPerSample, unsigned long samplesPerBuffer);
    void Stop();
    bool IsPlaying() const { return m_playing; }

    UINT DeviceId() const { return m_deviceId; }
    void SetDeviceId(UINT id) { m_deviceId = id; }
    unsigned DeviceName(char* buffer, unsigned length) const;

    // Queues one coded block (at most 1024 bytes are kept) while playing.
    void PutData(const void* data, int length);
    void SetRecording(bool on) { m_recording = on; }

    // Buffers handed to the device since the start, blocks discarded, and
    // buffers with the device now.
    unsigned long BuffersWritten() const { return m_written; }
    unsigned long BlocksDropped() const { return m_dropped; }
    int BuffersInUse() const;

private:
    using Buffer = DeviceBuffer;

    static void CALLBACK Notify(HWAVEOUT device, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR param2);
    void Run();
    void Pass(std::vector<std::vector<char>>& blocks);
    void Play(Buffer& buffer, const std::vector<char>& block);
    void ReleaseBuffers();

    UINT m_deviceId = 0;
    WAVEFORMATEX m_format = {};
    Signal m_deviceEvent;  // set by the open and close notifications
    unsigned long m_samplesPerBuffer = 0;
    std::atomic<bool> m_playing{false};
    Buffer* m_buffers = nullptr;
    unsigned m_ringIndex = 0;  // playback thread only
    HWAVEOUT m_device = nullptr;
    std::mutex m_queueLock;  // guards m_queue
    std::deque<std::vector<char>> m_queue;
    std::thread m_thread;
    Signal m_stopEvent;  // ends the playback thread
    std::atomic<bool> m_recording{false};
    DropGate m_gate;  // playback thread only
    std::atomic<unsigned long> m_written{0};
    std::atomic<unsigned long> m_dropped{0};
    CodecSlot& m_codec;
    TwoWayRecorder& m_recorder;
};

}  // namespace sonexa
