// Wave-in WAV recorder. See WaveRecorder.h.
#include "media/video/WaveRecorder.h"

#include <string.h>
#include <wchar.h>

namespace {

const DWORD kBytesPerSecond = 48000;   // one buffer holds one second

// Buffer flags are written by the driver's thread.
DWORD Flags(const WAVEHDR& header)
{
    return *static_cast<const volatile DWORD*>(&header.dwFlags);
}

} // namespace

WaveFileRecorder::WaveFileRecorder()
    : m_device(0), m_running(0), m_waveIn(nullptr), m_count(0), m_next(0), m_file(nullptr)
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

void WaveFileRecorder::Start(UINT device, const wchar_t* fileName)
{
    // A thread that ended on a failure has not been joined yet.
    Stop();
    // A cut name would record into another file.
    if (fileName == nullptr || wcslen(fileName) >= MAX_PATH || m_bufferDone.m_handle == nullptr)
        return;
    m_device = device;
    wcscpy(m_fileName, fileName);
    ::InterlockedExchange(&m_running, 1);
    m_thread.Attach(::CreateThread(nullptr, 0, ThreadProc, this, 0, nullptr));
    if (!m_thread.IsValid())
        ::InterlockedExchange(&m_running, 0);
}

void WaveFileRecorder::Stop()
{
    ::InterlockedExchange(&m_running, 0);
    if (!m_thread.IsValid())
        return;
    m_thread.Wait();
    m_thread.Close();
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
    if (!Open())
        return;
    if (!QueueBuffers() || ::waveInStart(m_waveIn) != MMSYSERR_NOERROR) {
        ::waveInReset(m_waveIn);
        FreeBuffers();
        ::waveInClose(m_waveIn);
        m_waveIn = nullptr;
        CloseFile();
        return;
    }
    while (m_running) {
        m_bufferDone.Wait(100);
        WriteDoneBuffers(true);
    }
    // Reset hands back every buffer, the partly filled one included.
    ::waveInReset(m_waveIn);
    WaitForBuffers();
    WriteDoneBuffers(false);
    FreeBuffers();
    ::waveInClose(m_waveIn);
    m_waveIn = nullptr;
    CloseFile();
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

    if (::waveInOpen(&m_waveIn, m_device, &m_format, reinterpret_cast<DWORD_PTR>(OnWaveIn),
                     reinterpret_cast<DWORD_PTR>(this), CALLBACK_FUNCTION) != MMSYSERR_NOERROR) {
        m_waveIn = nullptr;
        return false;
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
        if (m_file != nullptr) {
            ::mmioClose(m_file, 0);
            m_file = nullptr;
        }
        ::waveInClose(m_waveIn);
        m_waveIn = nullptr;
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
            if (header.dwBytesRecorded > 0)
                ::mmioWrite(m_file, header.lpData, LONG(header.dwBytesRecorded));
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
    ::mmioAscend(m_file, &m_chunk, 0);
    ::mmioAscend(m_file, &m_riff, 0);
    ::mmioClose(m_file, 0);
    m_file = nullptr;
}
