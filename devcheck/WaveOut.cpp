/*
 * Opens a wave-out device, hands it PCM blocks and frees the buffers only after the device has
 * closed. Start opens the device, waits for the callback's signal and allocates the buffers;
 * QueueData and PlayLoop then pass headers to the driver, and Stop takes them back, closes and
 * frees. The driver's WHDR_INQUEUE flag tells whether a header may be touched, so no list of
 * finished blocks is kept. m_playing admits new data, while m_handle stays set until a close
 * succeeds and thereby refuses another Start.
 */
#include "devcheck/WaveOut.h"

#include <string.h>

#include "devcheck/WaveMixer.h"
#include "foundation/LoggerBinding.h"

namespace {

const DWORD kOpenWaitMs = 1000;
const DWORD kCloseWaitMs = 400;
// Buffers are 20 ms; a loop's pass may last seconds, and a stop does not wait for it.
const DWORD kPlayingWaitMs = 200;

bool InQueue(const WAVEHDR& header)
{
    return (header.dwFlags & WHDR_INQUEUE) != 0;
}

}  // namespace

CWaveOut::CWaveOut()
    : m_deviceId(WAVE_MAPPER), m_format(),
      m_samplesPerBuffer(0), m_handle(nullptr), m_buffers(), m_loopHeader(), m_next(0), m_playing(0)
{
}

CWaveOut::~CWaveOut()
{
    Stop();
}

// The wave functions must not be called from inside this callback, so it only signals the thread
// that waits in Start or Stop. The instance value is the this pointer that Start gave to
// waveOutOpen.
void CALLBACK CWaveOut::DeviceCallback(HWAVEOUT, UINT message, DWORD_PTR instance, DWORD_PTR, DWORD_PTR)
{
    if (message == WOM_OPEN || message == WOM_CLOSE)
        reinterpret_cast<CWaveOut*>(instance)->m_event.Set();
}

int CWaveOut::Start(UINT samplesPerSecond, UINT bitsPerSample, UINT samplesPerBuffer)
{
    if (m_handle != nullptr || m_event.m_handle == nullptr)
        return 0;
    m_samplesPerBuffer = samplesPerBuffer;
    m_format = MonoPcmFormat(samplesPerSecond, static_cast<WORD>(bitsPerSample));
    if (!WaveDeviceTakes(false, m_deviceId, m_format))
        return 0;

    // A signal left over from an earlier close would satisfy the wait below before the device has
    // opened.
    m_event.Reset();
    HWAVEOUT handle = nullptr;
    if (waveOutOpen(&handle, m_deviceId, &m_format, reinterpret_cast<DWORD_PTR>(&CWaveOut::DeviceCallback),
                    reinterpret_cast<DWORD_PTR>(this), CALLBACK_FUNCTION) != MMSYSERR_NOERROR)
        return 0;
    if (m_event.Wait(kOpenWaitMs) != WAIT_OBJECT_0) {
        waveOutClose(handle);
        m_event.Wait(kCloseWaitMs);
        return 0;
    }
    LogWriteln(0, L"waveOutProc WOM_OPEN hwo: %x", handle);
    m_handle = handle;

    // In bytes: with a block align of 2 and 160 samples per buffer, each of the four holds 320.
    const DWORD length = m_format.nBlockAlign * m_samplesPerBuffer;
    for (WAVEHDR*& header : m_buffers)
        header = NewWaveBuffer(length, 32);
    m_loopHeader = {};
    m_next = 0;
    m_playing = 1;
    return 1;
}

void CWaveOut::QueueData(const void* data, DWORD bytes)
{
    if (!m_playing || data == nullptr || bytes == 0)
        return;
    WAVEHDR* header = m_buffers[m_next];
    if (InQueue(*header))
        return;
    if ((header->dwFlags & WHDR_PREPARED) != 0)
        waveOutUnprepareHeader(m_handle, header, sizeof(WAVEHDR));
    const DWORD capacity = m_format.nBlockAlign * m_samplesPerBuffer;
    const DWORD copied = bytes < capacity ? bytes : capacity;
    memcpy(header->lpData, data, copied);
    // Only what was copied plays: a short block leaves no stale tail.
    header->dwBufferLength = copied;
    // Preparing expects cleared flags; the done flag of the previous round would otherwise remain.
    header->dwFlags = 0;
    // Runs 0, 1, 2, 3, 0. The step is taken even when preparing fails, so that block is lost and
    // the next one uses the following buffer.
    m_next = (m_next + 1) % kBufferCount;
    if (waveOutPrepareHeader(m_handle, header, sizeof(WAVEHDR)) == MMSYSERR_NOERROR)
        waveOutWrite(m_handle, header, sizeof(WAVEHDR));
}

void CWaveOut::PlayLoop(const void* data, DWORD bytes)
{
    if (!m_playing)
        return;
    if (data == nullptr) {
        waveOutBreakLoop(m_handle);
        return;
    }
    // Writing a header that the device still holds would corrupt its queue.
    if (InQueue(m_loopHeader) || bytes == 0)
        return;
    if ((m_loopHeader.dwFlags & WHDR_PREPARED) != 0)
        waveOutUnprepareHeader(m_handle, &m_loopHeader, sizeof(WAVEHDR));
    m_loopHeader = {};
    m_loopHeader.lpData = static_cast<LPSTR>(const_cast<void*>(data));
    m_loopHeader.dwBufferLength = bytes;
    // Both marks on one header make this single block the whole loop.
    m_loopHeader.dwFlags = WHDR_BEGINLOOP | WHDR_ENDLOOP;
    m_loopHeader.dwLoops = 0xFFFFFFFF;
    if (waveOutPrepareHeader(m_handle, &m_loopHeader, sizeof(WAVEHDR)) == MMSYSERR_NOERROR)
        waveOutWrite(m_handle, &m_loopHeader, sizeof(WAVEHDR));
}

int CWaveOut::Stop()
{
    m_playing = 0;
    if (m_handle == nullptr)
        return 0;
    HWAVEOUT handle = m_handle;
    waveOutBreakLoop(handle);
    // Blocks that end within the wait are heard to their end; a reset returns whatever is left at
    // once.
    if (!WaitForHeaders(kPlayingWaitMs))
        waveOutReset(handle);
    // Needs m_handle, so it comes before the handle is cleared, and before the close, after which
    // the device can no longer unprepare anything.
    UnprepareHeaders();
    m_event.Reset();
    MMRESULT closed = waveOutClose(handle);
    if (closed != MMSYSERR_NOERROR) {
        Sleep(100);
        waveOutReset(handle);
        UnprepareHeaders();
        closed = waveOutClose(handle);
    }
    if (closed != MMSYSERR_NOERROR) {
        // The device still holds the buffers: keep them and the handle for the next stop.
        LogWriteln(0, L"CWaveOut::Stop : waveOutClose=%d", closed);
        return 0;
    }
    // A missing notification changes only the result: the close itself succeeded, so the buffers
    // are freed either way.
    const bool notified = m_event.Wait(kCloseWaitMs) == WAIT_OBJECT_0;
    if (notified)
        LogWriteln(0, L"waveOutProc WOM_CLOSE hwo: %x", handle);
    m_handle = nullptr;
    FreeBuffers();
    return notified ? 1 : 0;
}

bool CWaveOut::WaitForHeaders(DWORD limitMs) const
{
    const DWORD start = GetTickCount();
    for (;;) {
        bool queued = InQueue(m_loopHeader);
        for (const WAVEHDR* header : m_buffers)
            queued = queued || (header != nullptr && InQueue(*header));
        if (!queued)
            return true;
        // The unsigned difference stays right when the tick count wraps past zero.
        if (GetTickCount() - start >= limitMs)
            return false;
        Sleep(10);
    }
}

void CWaveOut::UnprepareHeaders()
{
    for (WAVEHDR* header : m_buffers) {
        if (header != nullptr && (header->dwFlags & WHDR_PREPARED) != 0)
            waveOutUnprepareHeader(m_handle, header, sizeof(WAVEHDR));
    }
    if ((m_loopHeader.dwFlags & WHDR_PREPARED) != 0)
        waveOutUnprepareHeader(m_handle, &m_loopHeader, sizeof(WAVEHDR));
}

void CWaveOut::FreeBuffers()
{
    for (WAVEHDR*& header : m_buffers) {
        DeleteWaveBuffer(header);
        header = nullptr;
    }
    m_loopHeader = {};
}
