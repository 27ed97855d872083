// The sound side of the camera's H.264 recording: one wave-in device into a
// RIFF WAVE file (PCM, 2 channels, 12,000 samples per second, 16 bits),
// recorded on a thread of its own. The recording starts it at the beginning
// of every segment and stops it at the segment's end.
#pragma once

#include <windows.h>
#include <mmsystem.h>

#include "classlib/Sync.h"

static_assert(sizeof(WAVEFORMATEX) == 18, "the fmt chunk holds the 18-byte format");

class WaveFileRecorder
{
public:
    enum { BUFFER_COUNT = 3 };

    WaveFileRecorder();
    ~WaveFileRecorder();

    // Stores both, starts the recorder thread and returns at once; a device
    // or file that cannot be opened leaves no recording and is not reported.
    void Start(UINT device, const wchar_t* fileName);
    // Returns once the file is closed, so that the caller can move or read it.
    void Stop();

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
    void CloseFile();

    UINT m_device;
    wchar_t m_fileName[MAX_PATH];
    volatile LONG m_running;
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
