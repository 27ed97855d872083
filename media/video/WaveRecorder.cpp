// Wave-in WAV recorder. See WaveRecorder.h.
#include "media/video/WaveRecorder.h"

#include <string.h>
#include <wchar.h>

#include <vector>

#include "foundation/LoggerBinding.h"

namespace {

const DWORD kBytesPerSecond = 48000;   // one buffer holds one second
const DWORD kBlockAlign = 4;
// A shortfall this short is the sound system's latency, not lost time.
const DWORD kLatencyMs = 100;

// Buffer flags are written by the driver's thread.
DWORD Flags(const WAVEHDR& header)
{
    return *static_cast<const volatile DWORD*>(&header.dwFlags);
}

} // namespace

WaveFileRecorder::WaveFileRecorder()
    : m_device(0), m_running(0), m_startTick(0), m_stopTick(0), m_heard(0), m_waveIn(nullptr), m_count(0), m_next(0),
      m_file(nullptr)
{
    m_fileName[0] = L'\0';
    memset(&m_format, 0, sizeof(m_format));
    memset(m_headers, 0, sizeof(m_headers));
    memset(m_queued, 0, sizeof(m_queued));
    memset(&m_info, 0, sizeof(m_info));
    memset(&m_riff, 0, sizeof(m_riff));
    memset(&m_chunk, 0, sizeof(m_chunk));
}

WaveFileRecorder::~WaveFileRecorder()
{
    Stop();
}

void WaveFileRecorder::Start(UINT device, const wchar_t* fileName, DWORD startTick)
{
    // A thread that ended on a failure has not been joined yet.
    Stop();
    // A cut name would record into another file.
    if (fileName == nullptr || wcslen(fileName) >= MAX_PATH || m_bufferDone.m_handle == nullptr)
        return;
    m_device = device;
    wcscpy(m_fileName, fileName);
    m_startTick = startTick;
    ::InterlockedExchange(&m_stopTick, 0);
    ::InterlockedExchange(&m_heard, 0);
    ::InterlockedExchange(&m_writeFailed, 0);
    ::InterlockedExchange(&m_running, 1);
    m_thread.Attach(::CreateThread(nullptr, 0, ThreadProc, this, 0, nullptr));
    if (!m_thread.IsValid())
        ::InterlockedExchange(&m_running, 0);
}

bool WaveFileRecorder::Stop(DWORD stopTick)
{
    if (!m_thread.IsValid())
        return false;
    // The recording's clock ends there, however long the thread takes to close.
    ::InterlockedExchange(&m_stopTick, LONG(stopTick != 0 ? stopTick : 1));
    ::InterlockedExchange(&m_running, 0);
    m_thread.Wait();
    m_thread.Close();
    return m_heard != 0;
}

DWORD WINAPI WaveFileRecorder::ThreadProc(LPVOID param)
{
    static_cast<WaveFileRecorder*>(param)->Run();
    return 0;
}

// The system forbids most wave calls inside this callback (they may
// deadlock the driver), so it only wakes the recorder thread.
void CALLBACK WaveFileRecorder::OnWaveIn(HWAVEIN waveIn, UINT message, DWORD_PTR instance, DWORD_PTR param1,
                                         DWORD_PTR param2)
{
    if (message == WIM_DATA)
        reinterpret_cast<WaveFileRecorder*>(instance)->m_bufferDone.Set();
}

void WaveFileRecorder::Run()
{
    m_bufferDone.Reset();
    m_clock.reset(new SoundClock(kBytesPerSecond, kBlockAlign, kLatencyMs));
    m_written = 0;
    if (!Open())
        return;
    if (m_waveIn != nullptr && (!QueueBuffers() || ::waveInStart(m_waveIn) != MMSYSERR_NOERROR)) {
        LogWriteln(0, L"WaveFileRecorder::Run : wave-in device %u does not start", m_device);
        CloseDevice();
    }
    while (m_running) {
        m_bufferDone.Wait(100);
        if (m_waveIn != nullptr)
            WriteDoneBuffers(true);
    }
    // Reset hands back every buffer, the partly filled one included.
    if (m_waveIn != nullptr) {
        ::waveInReset(m_waveIn);
        WaitForBuffers();
        WriteDoneBuffers(false);
        CloseDevice();
    }
    DWORD stop = static_cast<DWORD>(m_stopTick);
    WriteSilence(m_clock->SilenceAtEnd(Elapsed(stop != 0 ? stop : ::GetTickCount())));
    if (m_clock->SoundBytes() == 0)
        LogWriteln(0, L"WaveFileRecorder : no sound from wave-in device %u; %lu ms of silence in %s", m_device,
                   static_cast<unsigned long>(m_clock->MillisecondsOf(m_clock->SilenceBytes())), m_fileName);
    else if (m_clock->SilenceBytes() > 0)
        LogWriteln(0, L"WaveFileRecorder : %lu ms of silence where wave-in device %u captured nothing",
                   static_cast<unsigned long>(m_clock->MillisecondsOf(m_clock->SilenceBytes())), m_device);
    ::InterlockedExchange(&m_heard, m_clock->SoundBytes() > 0 ? 1 : 0);
    CloseFile();
}

void WaveFileRecorder::CloseDevice()
{
    ::waveInReset(m_waveIn);
    FreeBuffers();
    ::waveInClose(m_waveIn);
    m_waveIn = nullptr;
}

uint64_t WaveFileRecorder::CapturedBytes() const
{
    MMTIME position = {};
    position.wType = TIME_BYTES;
    if (::waveInGetPosition(m_waveIn, &position, sizeof(position)) != MMSYSERR_NOERROR ||
        position.wType != TIME_BYTES)
        return SoundClock::kUnknown;
    return position.u.cb;
}

void WaveFileRecorder::WriteSilence(uint64_t bytes)
{
    static const std::vector<char> zeros(kBytesPerSecond, 0);
    while (bytes > 0) {
        LONG part = LONG(bytes < zeros.size() ? bytes : zeros.size());
        Write(zeros.data(), DWORD(part));
        bytes -= DWORD(part);
    }
}

void WaveFileRecorder::Write(const char* data, DWORD bytes)
{
    // Once stopped, the file ends at the stop: this thread may see the stop
    // late (a busy machine), while the device captures on until the reset.
    const DWORD stop = static_cast<DWORD>(m_stopTick);
    if (stop != 0) {
        const uint64_t end = m_clock->BytesOf(Elapsed(stop));
        const uint64_t room = end > m_written ? end - m_written : 0;
        if (bytes > room)
            bytes = DWORD(room);
    }
    if (bytes == 0)
        return;
    if (::mmioWrite(m_file, data, LONG(bytes)) == LONG(bytes))
        m_written += bytes;
    else
        ::InterlockedExchange(&m_writeFailed, 1);
}

bool WaveFileRecorder::Open()
{
    m_format.wFormatTag = WAVE_FORMAT_PCM;
    m_format.nChannels = 2;
    m_format.nSamplesPerSec = 12000;
    m_format.nAvgBytesPerSec = kBytesPerSecond;
    m_format.nBlockAlign = 4;
    m_format.wBitsPerSample = 16;
    // The chunk keeps its 18 bytes; cbSize counts the bytes after them, and PCM has none.
    m_format.cbSize = 0;

    // Without a device the file still stands for the segment's time, in silence.
    MMRESULT opened = ::waveInOpen(&m_waveIn, m_device, &m_format, reinterpret_cast<DWORD_PTR>(OnWaveIn),
                                   reinterpret_cast<DWORD_PTR>(this), CALLBACK_FUNCTION);
    if (opened != MMSYSERR_NOERROR) {
        LogWriteln(0, L"WaveFileRecorder::Open : waveInOpen of device %u failed (%u)", m_device, opened);
        m_waveIn = nullptr;
    }

    ::DeleteFileW(m_fileName);
    memset(&m_info, 0, sizeof(m_info));
    m_file = ::mmioOpenW(m_fileName, &m_info, MMIO_CREATE | MMIO_WRITE | MMIO_ALLOCBUF);
    bool ok = m_file != nullptr;
    if (ok) {
        memset(&m_riff, 0, sizeof(m_riff));
        m_riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
        ok = ::mmioCreateChunk(m_file, &m_riff, MMIO_CREATERIFF) == MMSYSERR_NOERROR;
    }
    if (ok) {
        memset(&m_chunk, 0, sizeof(m_chunk));
        m_chunk.ckid = mmioFOURCC('f', 'm', 't', ' ');
        m_chunk.cksize = sizeof(WAVEFORMATEX);
        ok = ::mmioCreateChunk(m_file, &m_chunk, 0) == MMSYSERR_NOERROR &&
             ::mmioWrite(m_file, reinterpret_cast<const char*>(&m_format), sizeof(WAVEFORMATEX)) ==
                 LONG(sizeof(WAVEFORMATEX)) &&
             ::mmioAscend(m_file, &m_chunk, 0) == MMSYSERR_NOERROR;
    }
    if (ok) {
        memset(&m_chunk, 0, sizeof(m_chunk));
        m_chunk.ckid = mmioFOURCC('d', 'a', 't', 'a');
        ok = ::mmioCreateChunk(m_file, &m_chunk, 0) == MMSYSERR_NOERROR;
    }
    if (!ok) {
        LogWriteln(0, L"WaveFileRecorder::Open : cannot create %s", m_fileName);
        ::InterlockedExchange(&m_writeFailed, 1);
        if (m_file != nullptr) {
            ::mmioClose(m_file, 0);
            m_file = nullptr;
        }
        if (m_waveIn != nullptr) {
            ::waveInClose(m_waveIn);
            m_waveIn = nullptr;
        }
        return false;
    }
    return true;
}

bool WaveFileRecorder::QueueBuffers()
{
    m_next = 0;
    m_count = 0;
    HANDLE heap = ::GetProcessHeap();
    for (int i = 0; i < BUFFER_COUNT; ++i) {
        WAVEHDR& header = m_headers[i];
        memset(&header, 0, sizeof(header));
        m_queued[i] = false;
        header.lpData = static_cast<LPSTR>(::HeapAlloc(heap, HEAP_ZERO_MEMORY, kBytesPerSecond));
        if (header.lpData == nullptr)
            break;
        header.dwBufferLength = kBytesPerSecond;
        header.dwUser = i;
        if (::waveInPrepareHeader(m_waveIn, &header, sizeof(header)) != MMSYSERR_NOERROR)
            break;
        if (::waveInAddBuffer(m_waveIn, &header, sizeof(header)) != MMSYSERR_NOERROR)
            break;
        m_queued[i] = true;
        m_count = i + 1;
    }
    return m_count > 0;
}

// The device returns buffers in the order they were added; one that could
// not be added again drops out of the turn.
void WaveFileRecorder::WriteDoneBuffers(bool requeue)
{
    for (int n = 0; n < m_count; ++n) {
        WAVEHDR& header = m_headers[m_next];
        if (m_queued[m_next]) {
            if (!(Flags(header) & WHDR_DONE))
                return;
            m_queued[m_next] = false;
            if (header.dwBytesRecorded > 0) {
                // What the reset at the stop hands back was heard before the stop.
                if (requeue)
                    WriteSilence(m_clock->SilenceBefore(Elapsed(::GetTickCount()), CapturedBytes(),
                                                        header.dwBytesRecorded));
                else
                    m_clock->AddSound(header.dwBytesRecorded);
                Write(header.lpData, header.dwBytesRecorded);
            }
            if (requeue && m_running && ::waveInAddBuffer(m_waveIn, &header, sizeof(header)) == MMSYSERR_NOERROR)
                m_queued[m_next] = true;
        }
        m_next = (m_next + 1) % m_count;
    }
}

// After a reset the driver may still be handing buffers back; memory it
// holds is never freed.
bool WaveFileRecorder::WaitForBuffers()
{
    for (int wait = 0; wait < 200; ++wait) {
        bool pending = false;
        for (int i = 0; i < m_count; ++i)
            pending = pending || (m_queued[i] && !(Flags(m_headers[i]) & WHDR_DONE));
        if (!pending)
            return true;
        ::Sleep(10);
    }
    return false;
}

void WaveFileRecorder::FreeBuffers()
{
    HANDLE heap = ::GetProcessHeap();
    for (int i = 0; i < BUFFER_COUNT; ++i) {
        WAVEHDR& header = m_headers[i];
        if ((header.dwFlags & WHDR_PREPARED) &&
            ::waveInUnprepareHeader(m_waveIn, &header, sizeof(header)) == WAVERR_STILLPLAYING)
            continue;
        if (header.lpData != nullptr)
            ::HeapFree(heap, 0, header.lpData);
        memset(&header, 0, sizeof(header));
        m_queued[i] = false;
    }
}

void WaveFileRecorder::CloseFile()
{
    // Leaving the chunks writes the data size and the RIFF size.
    bool written = ::mmioAscend(m_file, &m_chunk, 0) == MMSYSERR_NOERROR;
    written = ::mmioAscend(m_file, &m_riff, 0) == MMSYSERR_NOERROR && written;
    written = ::mmioClose(m_file, 0) == MMSYSERR_NOERROR && written;
    m_file = nullptr;
    // The buffered writes' failures may surface nowhere but in the file:
    // it must hold the RIFF size it states.
    if (written) {
        CHandle file(::CreateFileW(m_fileName, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
        LARGE_INTEGER length = {};
        DWORD header[2] = {};
        DWORD read = 0;
        written = file.IsValid() && ::GetFileSizeEx(file, &length) &&
                  ::ReadFile(file, header, sizeof(header), &read, nullptr) && read == sizeof(header) &&
                  header[0] == FOURCC_RIFF && uint64_t(length.QuadPart) >= 8 + uint64_t(header[1]) &&
                  uint64_t(header[1]) >= 4 + 8 + sizeof(WAVEFORMATEX) + 8 + m_written;
    }
    if (!written) {
        LogWriteln(0, L"WaveFileRecorder : %s was not written whole", m_fileName);
        ::InterlockedExchange(&m_writeFailed, 1);
    }
}
