/*
 * Plays coded audio blocks on a waveform output device. PutData copies each block into a locked
 * queue, and the playback thread empties that queue about once a millisecond, decodes the blocks
 * into a ring of device buffers and writes them out. The driver's callback marks a buffer free
 * once it has been played, which lets the ring reuse it. When the ring is full, the gate discards
 * whole batches until the device has caught up. Start must succeed before blocks are accepted, and
 * Stop joins the thread before it touches the buffers.
 */
#include "codec/sonexa/WaveOutDevice.h"

#include "codec/sonexa/CodecSlot.h"
#include "codec/sonexa/TwoWayRecorder.h"

#include <algorithm>
#include <new>
#include <system_error>

namespace sonexa {

namespace {

constexpr DWORD kPassWaitMs = 1;
constexpr DWORD kStopPollMs = 10;
constexpr DWORD kCloseRetryMs = 100;
// A device that stops returning buffers is reset after this long, so that a
// stop always ends.
constexpr DWORD kStopGiveUpMs = 5000;
// Room past the nominal buffer size for a decoded block.
constexpr size_t kBufferSlack = 32;

}  // namespace

WaveOutDevice::WaveOutDevice(CodecSlot& codec, TwoWayRecorder& recorder) : m_codec(codec), m_recorder(recorder) {}

WaveOutDevice::~WaveOutDevice()
{
    Stop();
}

unsigned WaveOutDevice::DeviceName(char* buffer, unsigned length) const
{
    return sonexa::DeviceName<WaveOutApi>(m_deviceId, buffer, length);
}

bool WaveOutDevice::Start(unsigned long samplesPerSec, unsigned short bitsPerSample, unsigned long samplesPerBuffer)
{
    // After a failure later in this method, whatever was opened or allocated stays until Stop
    // releases it, and an open device makes Start refuse until then.
    if (m_device != nullptr || m_thread.joinable())
        return false;
    m_samplesPerBuffer = samplesPerBuffer;
    m_format = PcmFormat(samplesPerSec, bitsPerSample);
    // With a block align of 2 and 160 samples this gives 320 + 32 = 352 bytes. The limit below
    // exists because a WAVEHDR holds its length in a DWORD.
    size_t bytes = static_cast<size_t>(m_format.nBlockAlign) * samplesPerBuffer + kBufferSlack;
    if (bytes > MAXDWORD)
        return false;
    m_deviceEvent.Reset();
    if (!OpenWaveDevice<WaveOutApi>(m_deviceId, m_device, m_format, reinterpret_cast<DWORD_PTR>(&Notify), this,
                                    m_deviceEvent))
        return false;
    m_buffers = new (std::nothrow) Buffer[kDeviceBuffers];
    if (m_buffers == nullptr)
        return false;
    try {
        for (int i = 0; i < kDeviceBuffers; ++i)
            m_buffers[i].data.assign(bytes, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // The thread does not exist yet, so its ring index and gate can be reset here without a lock.
    m_ringIndex = 0;
    m_gate = DropGate();
    m_written = 0;
    m_dropped = 0;
    m_stopEvent.Reset();
    m_playing = true;
    try {
        m_thread = std::thread(&WaveOutDevice::Run, this);
    } catch (const std::system_error&) {
        m_playing = false;
        return false;
    }
    return true;
}

void WaveOutDevice::Stop()
{
    // Cleared first so that PutData refuses new blocks while the thread is being ended.
    m_playing = false;
    if (m_thread.joinable()) {
        m_stopEvent.Set();
        m_thread.join();
    }
    {
        std::lock_guard<std::mutex> guard(m_queueLock);
        m_queue.clear();
    }
    if (m_device != nullptr) {
        DWORD waited = 0;
        // The driver still reads from buffers in use, so they may not be unprepared or deleted
        // yet. After 500 polls of 10 ms a reset makes the driver hand them all back.
        while (BuffersInUse() > 0) {
            if (waited >= kStopGiveUpMs) {
                waveOutReset(m_device);
                waited = 0;
            }
            Sleep(kStopPollMs);
            waited += kStopPollMs;
        }
        ReleaseBuffers();
        if (waveOutClose(m_device) != MMSYSERR_NOERROR) {
            Sleep(kCloseRetryMs);
            waveOutReset(m_device);
            waveOutClose(m_device);
        }
        m_deviceEvent.Wait(kCloseWaitMs);
        m_device = nullptr;
    }
    delete[] m_buffers;
    m_buffers = nullptr;
}

void WaveOutDevice::ReleaseBuffers()
{
    if (m_buffers == nullptr)
        return;
    for (int i = 0; i < kDeviceBuffers; ++i)
        if (m_buffers[i].header.dwFlags & WHDR_PREPARED)
            waveOutUnprepareHeader(m_device, &m_buffers[i].header, sizeof(WAVEHDR));
}

int WaveOutDevice::BuffersInUse() const
{
    if (m_buffers == nullptr)
        return 0;
    int inUse = 0;
    for (int i = 0; i < kDeviceBuffers; ++i)
        if (!m_buffers[i].free)
            ++inUse;
    return inUse;
}

void WaveOutDevice::PutData(const void* data, int length)
{
    // A block longer than the queue's blocks cannot be decoded whole: refused.
    if (data == nullptr || length <= 0 || static_cast<size_t>(length) > kPlaybackBlockBytes || !m_playing)
        return;
    const char* bytes = static_cast<const char*>(data);
    std::vector<char> block(bytes, bytes + length);
    std::lock_guard<std::mutex> guard(m_queueLock);
    m_queue.push_back(std::move(block));
}

void WaveOutDevice::Run()
{
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL);
    std::vector<std::vector<char>> blocks;
    // The wait on the stop event also paces the loop: a timeout leads to a pass, the event ends
    // the thread.
    while (!m_stopEvent.Wait(kPassWaitMs))
        Pass(blocks);
}

void WaveOutDevice::Pass(std::vector<std::vector<char>>& blocks)
{
    {
        std::lock_guard<std::mutex> guard(m_queueLock);
        if (!m_queue.empty()) {
            // The gate is asked once per batch. While dropping with 4 buffers in use, it reopens
            // but still refuses this batch, so the next one is the first to play.
            if (m_gate.Admit(BuffersInUse())) {
                for (std::vector<char>& block : m_queue)
                    blocks.push_back(std::move(block));
            } else {
                m_dropped += static_cast<unsigned long>(m_queue.size());
            }
            m_queue.clear();
        }
    }
    for (size_t i = 0; i < blocks.size(); ++i) {
        Buffer& buffer = m_buffers[m_ringIndex];
        if (!buffer.free) {
            m_gate.Overrun();
            // If 6 blocks arrive and the third finds its buffer busy, i is 2 and the remaining 4
            // count as dropped.
            m_dropped += static_cast<unsigned long>(blocks.size() - i);
            break;
        }
        m_ringIndex = (m_ringIndex + 1) % kDeviceBuffers;
        Play(buffer, blocks[i]);
    }
    blocks.clear();
}

void WaveOutDevice::Play(Buffer& buffer, const std::vector<char>& block)
{
    int length = m_codec.Decode(block.data(), static_cast<unsigned long>(block.size()), buffer.data.data(),
                                buffer.data.size());
    if (length <= 0)
        return;
    WAVEHDR& header = buffer.header;
    // A played header stays prepared, so it is unprepared here, before the wipe below clears its
    // flags.
    if (header.dwFlags & WHDR_PREPARED)
        waveOutUnprepareHeader(m_device, &header, sizeof(WAVEHDR));
    header = WAVEHDR();
    header.lpData = buffer.data.data();
    header.dwBufferLength = static_cast<DWORD>(length);
    if (waveOutPrepareHeader(m_device, &header, sizeof(WAVEHDR)) != MMSYSERR_NOERROR)
        return;
    // Marked before the write because WOM_DONE can arrive before waveOutWrite returns. Marking it
    // afterwards could overwrite the callback's true and leave the buffer busy for good.
    buffer.free = false;
    if (waveOutWrite(m_device, &header, sizeof(WAVEHDR)) != MMSYSERR_NOERROR) {
        buffer.free = true;
        return;
    }
    ++m_written;
    if (m_recording)
        m_recorder.PutPlayback(buffer.data.data(), static_cast<size_t>(length));
}

// Runs in the driver's callback, where wave functions must not be called, so it only sets the
// event or a flag. Unpreparing is left to Play and ReleaseBuffers.
void CALLBACK WaveOutDevice::Notify(HWAVEOUT, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR)
{
    WaveOutDevice* self = reinterpret_cast<WaveOutDevice*>(instance);
    switch (message) {
    case WOM_OPEN:
    case WOM_CLOSE:
        self->m_deviceEvent.Set();
        break;
    case WOM_DONE:
        for (int i = 0; i < kDeviceBuffers; ++i)
            if (&self->m_buffers[i].header == reinterpret_cast<WAVEHDR*>(param1))
                self->m_buffers[i].free = true;
        break;
    }
}

}  // namespace sonexa
