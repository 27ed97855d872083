// The wizard's wave-out player: four buffers in turn for streamed blocks
// (the microphone played back) and one looping buffer for a sound held in
// memory (the test sound).
//
// The device's callback only sets the open and close event; buffers are
// unprepared and freed by Stop once the device is closed. Waits are bounded:
// a stop that finds buffers still playing after a short while resets the
// device.
#pragma once

#include <windows.h>
#include <mmsystem.h>

#include "classlib/Sync.h"

class CWaveOut
{
public:
    static const int kBufferCount = 4;

    CWaveOut();
    virtual ~CWaveOut();
    CWaveOut(const CWaveOut&) = delete;
    CWaveOut& operator=(const CWaveOut&) = delete;

    // WAVE_MAPPER (-1) is the system's default device; used by the next start.
    void SetDevice(UINT device) { m_deviceId = device; }
    // 1 when the device was opened; fails while a device is open.
    int Start(UINT samplesPerSecond, UINT bitsPerSample, UINT samplesPerBuffer);
    int IsPlaying() const { return m_playing; }
    // 0 when nothing was open or the close notification did not come.
    int Stop();

    // Copies at most one buffer's length into the next buffer and plays it;
    // the block is dropped when that buffer is still playing.
    void QueueData(const void* data, DWORD bytes);
    // Plays data (not copied: the caller keeps it alive) in an endless loop;
    // a loop still playing goes on. No data: the loop ends after its pass.
    void PlayLoop(const void* data, DWORD bytes);

private:
    static void CALLBACK DeviceCallback(HWAVEOUT handle, UINT message, DWORD_PTR instance, DWORD_PTR first,
                                        DWORD_PTR second);
    bool WaitForHeaders(DWORD limitMs) const;
    void UnprepareHeaders();
    void FreeBuffers();

    UINT m_deviceId;
    WAVEFORMATEX m_format;
    CAutoResetEvent m_event;  // set by the open and close notifications
    UINT m_samplesPerBuffer;
    HWAVEOUT m_handle;
    WAVEHDR* m_buffers[kBufferCount];
    WAVEHDR m_loopHeader;
    int m_next;  // the buffer that takes the next block
    int m_playing;
};
