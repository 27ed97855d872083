/*
 * Records from a wave-in device by cycling buffers between the device and a data sink. Start opens
 * the device, queues the buffers and begins input; the device thread posts a filled buffer to the
 * hidden window, whose procedure calls OnBuffer to hand the sound to the sink and queue the buffer
 * again. Stop takes the buffers back and closes the device. The window must exist before Start,
 * and m_handle, m_buffers and m_stopping together tell whether a posted buffer still belongs to
 * the current recording.
 */
#include "devcheck/WaveIn.h"

#include "codec/sonexa/Level.h"

#include "devcheck/WaveMixer.h"
#include "devcheck/WizardModule.h"
#include "foundation/LoggerBinding.h"

namespace {

const wchar_t kWindowClass[] = L"WaveIn_Window";
const UINT kBufferMessage = WM_USER + 1;  // wParam the device handle, lParam the header
const DWORD kOpenWaitMs = 100;
const DWORD kCloseWaitMs = 100;
// waveInReset hands every buffer back at once; this only bounds a device that does not.
const DWORD kBufferWaitMs = 500;

}  // namespace

CWaveIn::CWaveIn()
    : m_window(nullptr), m_deviceId(WAVE_MAPPER), m_handle(nullptr), m_format(), m_stopping(0),
      m_buffers(), m_samplesPerBuffer(0), m_errorSink(nullptr), m_dataSink(nullptr)
{
}

CWaveIn::~CWaveIn()
{
    Stop();
    DestroyNotifyWindow();
}

void CWaveIn::UnregisterWindowClass()
{
    UnregisterWizardWindowClass(kWindowClass);
}

bool CWaveIn::CreateNotifyWindow(HWND parent)
{
    if (m_window != nullptr)
        return true;
    if (!RegisterWizardWindowClass(kWindowClass, &CWaveIn::WindowProc))
        return false;
    m_window = CreateWindowExW(0, kWindowClass, L"CWaveIn", WS_CHILD, 0, 0, 0, 0, parent, nullptr, WizardModule(),
                               nullptr);
    if (m_window == nullptr)
        return false;
    SetWindowLongPtrW(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    return true;
}

void CWaveIn::DestroyNotifyWindow()
{
    if (m_window == nullptr)
        return;
    DestroyWindow(m_window);
    m_window = nullptr;
}

LRESULT CALLBACK CWaveIn::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kBufferMessage) {
        CWaveIn* self = reinterpret_cast<CWaveIn*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (self != nullptr)
            self->OnBuffer(reinterpret_cast<HWAVEIN>(wParam), reinterpret_cast<WAVEHDR*>(lParam));
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void CALLBACK CWaveIn::DeviceCallback(HWAVEIN handle, UINT message, DWORD_PTR instance, DWORD_PTR first, DWORD_PTR)
{
    CWaveIn* self = reinterpret_cast<CWaveIn*>(instance);
    switch (message) {
    case WIM_OPEN:
    case WIM_CLOSE:
        self->m_event.Set();
        break;
    case WIM_DATA:
        PostMessageW(self->m_window, kBufferMessage, reinterpret_cast<WPARAM>(handle), static_cast<LPARAM>(first));
        break;
    }
}

// Failures after the open go through Stop, which can undo a half-done start because it skips
// buffers that are missing or unprepared.
int CWaveIn::Start(UINT samplesPerSecond, UINT bitsPerSample, UINT samplesPerBuffer)
{
    if (m_handle != nullptr)
        return 0;
    m_samplesPerBuffer = samplesPerBuffer;
    m_format = MonoPcmFormat(samplesPerSecond, static_cast<WORD>(bitsPerSample));
    if (m_event.m_handle == nullptr)
        m_event.Create(true, false);
    if (m_event.m_handle == nullptr || m_window == nullptr || !WaveDeviceTakes(true, m_deviceId, m_format))
        return 0;

    // The event is manual reset and may still be set from an earlier recording; without this the
    // wait below would end at once.
    m_event.Reset();
    HWAVEIN handle = nullptr;
    if (waveInOpen(&handle, m_deviceId, &m_format, reinterpret_cast<DWORD_PTR>(&CWaveIn::DeviceCallback),
                   reinterpret_cast<DWORD_PTR>(this), CALLBACK_FUNCTION) != MMSYSERR_NOERROR)
        return 0;
    // Stored before the wait so that Stop can close the device if the wait times out.
    m_handle = handle;
    if (m_event.Wait(kOpenWaitMs) != WAIT_OBJECT_0) {
        Stop();
        return 0;
    }
    LogWriteln(0, L"waveInProc WIM_OPEN : hwi=%x", handle);

    AllocateBuffers();
    for (WAVEHDR* header : m_buffers) {
        if (waveInPrepareHeader(handle, header, sizeof(WAVEHDR)) != MMSYSERR_NOERROR ||
            waveInAddBuffer(handle, header, sizeof(WAVEHDR)) != MMSYSERR_NOERROR) {
            Stop();
            return 0;
        }
    }
    // Cleared before input starts, as OnBuffer ignores buffers while it is set.
    InterlockedExchange(&m_stopping, 0);
    if (waveInStart(handle) != MMSYSERR_NOERROR) {
        Stop();
        return 0;
    }
    return 1;
}

void CWaveIn::OnBuffer(HWAVEIN handle, WAVEHDR* header)
{
    // A message posted before the last stop names a handle or header that is gone.
    if (m_stopping || handle != m_handle || !IsCurrentBuffer(header))
        return;
    if (header->dwBytesRecorded == 0) {
        if (m_errorSink != nullptr)
            m_errorSink->OnError(-1);
        return;
    }
    if (waveInUnprepareHeader(handle, header, sizeof(WAVEHDR)) != MMSYSERR_NOERROR)
        return;
    // This buffer is out of the queue while the sink runs. With 1000 samples a buffer at 8000 Hz
    // each lasts 125 ms, so the other three cover at most 375 ms before sound is lost.
    if (m_dataSink != nullptr) {
        const double level = sonexa::CaptureLevel(header->lpData, header->dwBytesRecorded, m_format.wBitsPerSample);
        m_dataSink->OnCapturedData(header->lpData, header->dwBytesRecorded, level);
        // The sink may have stopped (and freed the buffer) or restarted the recorder.
        if (m_stopping || handle != m_handle)
            return;
    }
    header->dwBufferLength = m_format.nBlockAlign * m_samplesPerBuffer;
    header->dwBytesRecorded = 0;
    // Flags left by the last round are cleared, as preparing expects; if preparing fails, zero
    // flags also make UnprepareBuffers skip this header.
    header->dwFlags = 0;
    if (waveInPrepareHeader(handle, header, sizeof(WAVEHDR)) == MMSYSERR_NOERROR)
        waveInAddBuffer(handle, header, sizeof(WAVEHDR));
}

// With no device open this just frees the buffers and closes the event. If the device refuses to
// close twice, m_handle stays set, so IsStarted still gives 1 and Start gives 0 until a later stop
// succeeds.
void CWaveIn::Stop()
{
    InterlockedExchange(&m_stopping, 1);
    bool notified = true;
    if (m_handle != nullptr) {
        HWAVEIN handle = m_handle;
        // The order matters: the reset makes the device return its queued buffers, a buffer can be
        // unprepared only once it has left the queue and while the handle is open, and closing
        // fails while buffers are still queued.
        waveInReset(handle);
        WaitForBuffers(kBufferWaitMs);
        UnprepareBuffers();
        MMRESULT closed = waveInClose(handle);
        if (closed != MMSYSERR_NOERROR) {
            waveInReset(handle);
            WaitForBuffers(kBufferWaitMs);
            UnprepareBuffers();
            closed = waveInClose(handle);
        }
        if (closed != MMSYSERR_NOERROR) {
            // The device still holds the buffers: keep them and the handle for the next stop.
            LogWriteln(0, L"CWaveIn::Stop : waveInClose=%d", closed);
            return;
        }
        m_handle = nullptr;
        notified = m_event.Wait(kCloseWaitMs) == WAIT_OBJECT_0;
        if (notified)
            LogWriteln(0, L"waveInProc WIM_CLOSE : hwi=%x", handle);
        // Buffer messages posted before the close name buffers that go now.
        MSG msg;
        while (m_window != nullptr && PeekMessageW(&msg, m_window, kBufferMessage, kBufferMessage, PM_REMOVE)) {
        }
    }
    FreeBuffers();
    // A close notification still on its way sets the event: it stays until the next stop.
    if (notified)
        m_event.Close();
}

// Compares addresses only and never reads through header, which may point to freed memory.
bool CWaveIn::IsCurrentBuffer(const WAVEHDR* header) const
{
    for (const WAVEHDR* buffer : m_buffers) {
        if (buffer != nullptr && buffer == header)
            return true;
    }
    return false;
}

void CWaveIn::AllocateBuffers()
{
    FreeBuffers();
    // At 16 bits and 1000 samples a buffer this gives 2 * 1000 = 2000 bytes; the 4 extra bytes are
    // allocated but not told to the device.
    const DWORD length = m_format.nBlockAlign * m_samplesPerBuffer;
    for (WAVEHDR*& header : m_buffers)
        header = NewWaveBuffer(length, 4);
}

void CWaveIn::FreeBuffers()
{
    for (WAVEHDR*& header : m_buffers) {
        DeleteWaveBuffer(header);
        header = nullptr;
    }
}

void CWaveIn::UnprepareBuffers()
{
    for (WAVEHDR* header : m_buffers) {
        if (header != nullptr && (header->dwFlags & WHDR_PREPARED) != 0)
            waveInUnprepareHeader(m_handle, header, sizeof(WAVEHDR));
    }
}

// Polls the queue flag that the driver clears when it gives a buffer back, so it does not depend
// on buffer messages being handled. False means a buffer was still queued at the limit.
bool CWaveIn::WaitForBuffers(DWORD limitMs) const
{
    const DWORD start = GetTickCount();
    for (;;) {
        bool queued = false;
        for (const WAVEHDR* header : m_buffers)
            queued = queued || (header != nullptr && (header->dwFlags & WHDR_INQUEUE) != 0);
        if (!queued)
            return true;
        // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to
        // 0x00000010 gives 32 ms.
        if (GetTickCount() - start >= limitMs)
            return false;
        Sleep(10);
    }
}
