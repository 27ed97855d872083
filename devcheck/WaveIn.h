// The wizard's wave-in recorder: four buffers kept queued on a wave-in
// device; every filled buffer goes with its level to the data sink.
//
// The device calls back on a thread of its own (on Windows a driver thread):
// the callback only sets the open and close event or posts the filled buffer
// to the recorder's hidden window, so buffer handling and the sink calls run
// on the thread of the window's parent (the wizard's UI thread). A buffer
// message that outlives its buffers (posted before a stop) is recognised by
// its handle and header and left alone.
#pragma once

#include <windows.h>
#include <mmsystem.h>

#include "classlib/Sync.h"
#include "devcheck/SonexaSinks.h"

class CWaveIn
{
public:
    static const int kBufferCount = 4;

    CWaveIn();
    virtual ~CWaveIn();
    CWaveIn(const CWaveIn&) = delete;
    CWaveIn& operator=(const CWaveIn&) = delete;

    // The hidden window "CWaveIn" (class "WaveIn_Window"), a child of parent.
    bool CreateNotifyWindow(HWND parent);
    void DestroyNotifyWindow();
    HWND NotifyWindow() const { return m_window; }
    void SetSinks(Sonexa_transport* data, Sonexa_error* error)
    {
        m_dataSink = data;
        m_errorSink = error;
    }

    // WAVE_MAPPER (-1) is the system's default device; used by the next start.
    void SetDevice(UINT device) { m_deviceId = device; }
    // 1 when recording started; fails while a device is open.
    int Start(UINT samplesPerSecond, UINT bitsPerSample, UINT samplesPerBuffer);
    int IsStarted() const { return m_handle != nullptr ? 1 : 0; }
    // Stops recording, closes the device and frees the buffers.
    void Stop();

    // The window class is registered once per module; the module's unload
    // unregisters it.
    static void UnregisterWindowClass();

private:
    static void CALLBACK DeviceCallback(HWAVEIN handle, UINT message, DWORD_PTR instance, DWORD_PTR first,
                                        DWORD_PTR second);
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void OnBuffer(HWAVEIN handle, WAVEHDR* header);
    bool IsCurrentBuffer(const WAVEHDR* header) const;
    void AllocateBuffers();
    void FreeBuffers();
    void UnprepareBuffers();
    bool WaitForBuffers(DWORD limitMs) const;

    HWND m_window;
    UINT m_deviceId;
    HWAVEIN m_handle;
    WAVEFORMATEX m_format;
    volatile LONG m_stopping;  // set while stopping: buffers coming back are left alone
    CEvent m_event;            // manual reset; set by the open and close notifications
    WAVEHDR* m_buffers[kBufferCount];
    UINT m_samplesPerBuffer;
    Sonexa_error* m_errorSink;
    Sonexa_transport* m_dataSink;
};
