// The recording's microphone: ten buffers circulate through a wave-in
// device, and a sound thread of the library writes each full buffer into
// the AVI file and gives it back to the device. The device only signals an
// event (driver callbacks may not call wave functions on Windows). The
// sound lasts as long as the recording: silence stands for the time the
// device captured nothing (it starts late, about 1.5 s under PulseAudio),
// and at the stop every buffer the device filled goes into the file.
//
// The device always records PCM; when the file holds another format (GSM
// 6.10), the sound thread converts through the audio compression manager,
// since capture through the wave mapper in such a format delivers no data
// on some systems.
#pragma once

#include "capture/skarn/SkarnRules.h"
#include "classlib/Handle.h"
#include "codec/soundclock/SoundClock.h"
#include "classlib/Sync.h"

#include <windows.h>
#include <mmreg.h>
#include <msacm.h>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace skarn {

class CAviOutput;

class CSoundInput
{
public:
    // Tells whether sound is being recorded now (otherwise recorded buffers
    // are dropped), whether the device should keep getting buffers back, and
    // how long the recording has run (pauses excluded).
    struct Gate
    {
        std::function<bool()> recording;
        std::function<bool()> keepGoing;
        std::function<void()> writeFailed;
        std::function<DWORD()> recordedMs;
    };

    CSoundInput() = default;
    ~CSoundInput() { Stop(); }
    CSoundInput(const CSoundInput&) = delete;
    CSoundInput& operator=(const CSoundInput&) = delete;

    // Opens the device for the file's format and adds the buffers. On
    // failure returns the wave-in error (MMSYSERR_ERROR when the converter
    // cannot be opened) and leaves nothing open.
    MMRESULT Open(UINT device, const SoundFormat& fileFormat, CAviOutput* output, const Gate& gate);
    // Starts the sound thread and the device; on failure everything is closed.
    MMRESULT Start();
    // Ends the sound thread, which resets and closes the device, and waits
    // until it has ended. What the device still holds is lost.
    void Stop();
    // Ends the recording's sound: with drain, the device hands back every
    // buffer, the partly filled one included, and each goes into the file;
    // then silence makes the sound as long as recordedMs, the recording's
    // clock at its stop. Then as Stop.
    void Finish(DWORD recordedMs, bool drain);
    // Bytes of sound the device gave and of silence written for it, in the
    // capture format (valid once stopped).
    uint64_t SoundBytes() const { return m_clock.SoundBytes(); }
    uint64_t SilenceBytes() const { return m_clock.SilenceBytes(); }

private:
    struct DeviceBuffer
    {
        WAVEHDR header;
        std::vector<char> data;
    };
    using DeviceBuffers = std::vector<std::unique_ptr<DeviceBuffer>>;

    static DWORD WINAPI SoundThread(void* input);
    void Run();
    void TakeDone(bool draining);
    void FinishTrack();
    uint64_t CapturedBytes() const;
    bool Store(const char* data, DWORD length);
    bool StoreSilence(uint64_t bytes);
    void Close();

    HWAVEIN m_device = nullptr;
    HACMSTREAM m_converter = nullptr;
    SoundFormat m_capture;
    SoundFormat m_file;
    DeviceBuffers m_buffers;
    // The buffers the device holds, in the order it fills them (only the
    // sound thread touches it once the device runs).
    std::deque<DeviceBuffer*> m_inDevice;
    std::vector<char> m_pending;     // capture bytes not yet a whole block of the file's format
    std::vector<char> m_converted;   // the converter's output
    CAutoResetEvent m_done;          // the device's signal: a buffer is done (or opened, closed)
    SoundClock m_clock{ 0, 1, 0 };   // the sound thread's
    std::atomic<bool> m_quit{ false };
    // Set before m_quit when the recording ends rather than fails.
    bool m_finish = false;
    bool m_drain = false;
    DWORD m_finishMs = 0;
    CHandle m_thread;
    CAviOutput* m_output = nullptr;
    Gate m_gate;
};

}  // namespace skarn
