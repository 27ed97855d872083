// The sound side of the camera's H.264 recording: one wave-in device into a
// RIFF WAVE file (PCM, 2 channels, 12,000 samples per second, 16 bits),
// recorded on a thread of its own. The recording starts it at the beginning
// of every segment and stops it at the segment's end. The file lasts from
// the start to the stop: silence stands for the time the device captured
// nothing (its late start, a gap, a device that cannot be opened), so that
// the segment's pictures and sound play for the same time.
#pragma once

#include <windows.h>
#include <mmsystem.h>

#include <memory>

#include "classlib/Sync.h"
#include "codec/soundclock/SoundClock.h"

static_assert(sizeof(WAVEFORMATEX) == 18, "the fmt chunk holds the 18-byte format");

class WaveFileRecorder
{
public:
    enum { BUFFER_COUNT = 3 };

    WaveFileRecorder();
    ~WaveFileRecorder();

    // Stores both, starts the recorder thread and returns at once. The file
    // begins at startTick (GetTickCount), the recording's own start. A file
    // that cannot be created leaves no recording; a device that cannot be
    // opened a file of silence. Both are logged.
    void Start(UINT device, const wchar_t* fileName, DWORD startTick);
    void Start(UINT device, const wchar_t* fileName) { Start(device, fileName, ::GetTickCount()); }
    // Returns once the file is closed, so that the caller can move or read
    // it; the file ends at stopTick. False when no file was written, or it
    // holds no sound from the device (only silence).
    bool Stop(DWORD stopTick);
    bool Stop() { return Stop(::GetTickCount()); }
    // After the stop: the file could not be made or written whole (a full
    // disk); what it holds is not the recording.
    bool WriteFailed() const { return m_writeFailed != 0; }

private:
    WaveFileRecorder(const WaveFileRecorder&) = delete;
    WaveFileRecorder& operator=(const WaveFileRecorder&) = delete;

    static DWORD WINAPI ThreadProc(LPVOID param);
    static void CALLBACK OnWaveIn(HWAVEIN waveIn, UINT message, DWORD_PTR instance, DWORD_PTR param1,
                                  DWORD_PTR param2);
    void Run();
    bool Open();
    bool QueueBuffers();
    void WriteDoneBuffers(bool requeue);
    bool WaitForBuffers();
    void FreeBuffers();
    void CloseDevice();
    void WriteSilence(uint64_t bytes);
    // Sound or silence into the data chunk, none of it past the stop.
    void Write(const char* data, DWORD bytes);
    // What the device has captured since it started, in bytes (kUnknown when it cannot tell).
    uint64_t CapturedBytes() const;
    DWORD Elapsed(DWORD until) const { return until - m_startTick; }
    void CloseFile();

    UINT m_device;
    wchar_t m_fileName[MAX_PATH];
    volatile LONG m_running;
    DWORD m_startTick;            // the recording's clock: from Start
    volatile LONG m_stopTick;     // to Stop
    std::unique_ptr<SoundClock> m_clock;  // the recorder thread's
    uint64_t m_written = 0;               // bytes in the data chunk
    volatile LONG m_heard;        // the file holds sound from the device
    volatile LONG m_writeFailed = 0;  // a write into the file failed, or the file could not be made
    HWAVEIN m_waveIn;
    WAVEFORMATEX m_format;
    WAVEHDR m_headers[BUFFER_COUNT];
    bool m_queued[BUFFER_COUNT];    // added to the device and not yet written
    int m_count;                    // buffers in turn: those the device took at the start
    int m_next;                     // the buffer the device returns next
    CHandle m_thread;
    // Set by the driver's callback; the thread does the work. Kept for the
    // object's life: a late driver callback never meets a closed handle.
    CAutoResetEvent m_bufferDone;
    HMMIO m_file;
    MMIOINFO m_info;
    MMCKINFO m_riff;
    MMCKINFO m_chunk;
};
