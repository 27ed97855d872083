// The recording's microphone: ten buffers circulate through a wave-in
// device, and a sound thread of the library writes each full buffer into
// the AVI file and gives it back to the device. The device only signals an
// event (driver callbacks may not call wave functions on Windows).
//
// The device always records PCM; when the file holds another format (GSM
// 6.10), the sound thread converts through the audio compression manager,
// since capture through the wave mapper in such a format delivers no data
// on some systems.
#pragma once

#include "capture/skarn/SkarnRules.h"
#include "classlib/Handle.h"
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
    // until it has ended.
    void Stop();

private:
    struct DeviceBuffer
    {
        WAVEHDR header;
        std::vector<char> data;
    };
    using DeviceBuffers = std::vector<std::unique_ptr<DeviceBuffer>>;

    static DWORD WINAPI SoundThread(void* input);
    void Run();
    void TakeDone();
    bool Store(const char* data, DWORD length);
    bool CatchUp(DWORD firstBytes);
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
    bool m_stored = false;           // sound has gone to the file
    std::atomic<bool> m_quit{ false };
    CHandle m_thread;
    CAviOutput* m_output = nullptr;
    Gate m_gate;
};

}  // namespace skarn
