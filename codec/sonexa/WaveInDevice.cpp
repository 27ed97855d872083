/*
 * Captures sound through a set of buffers the wave-in device fills, passing each one coded to the
 * transport and, while recording, raw to the recorder. Start opens the device and queues the
 * buffers; from then on the device's callback drives the work, coding a buffer and queueing it
 * again. Stop sets m_stopping, which makes the callback keep returned buffers instead of
 * requeueing them, and frees the memory once they are back. The free flags carry this handover
 * between the callback and the stopping thread.
 */
#include "codec/sonexa/WaveInDevice.h"

#include "codec/sonexa/CodecSlot.h"
#include "codec/sonexa/Level.h"
#include "codec/sonexa/TwoWayRecorder.h"

#include <new>

namespace sonexa {

namespace {

constexpr DWORD kStopPollMs = 50;
// A device that stops returning buffers is reset after this long, so that a
// stop always ends.
constexpr DWORD kStopGiveUpMs = 5000;

}  // namespace

WaveInDevice::WaveInDevice(Sonexa_transport* transport, Sonexa_error* errors, CodecSlot& codec,
                           TwoWayRecorder& recorder)
    : m_errors(errors), m_transport(transport), m_codec(codec), m_recorder(recorder)
{
}

WaveInDevice::~WaveInDevice()
{
    Stop();
}

unsigned WaveInDevice::DeviceName(char* buffer, unsigned length) const
{
    return sonexa::DeviceName<WaveInApi>(m_deviceId, buffer, length);
}

bool WaveInDevice::Start(unsigned long samplesPerSec, unsigned short bitsPerSample, unsigned long samplesPerBuffer)
{
    if (m_device != nullptr)
        return false;
    m_samplesPerBuffer = samplesPerBuffer;
    m_format = PcmFormat(samplesPerSec, bitsPerSample);
    m_stopping = false;
    // Clears a notification left from an earlier close that came after Stop had given up waiting,
    // which would pass for the new open.
    m_deviceEvent.Reset();
    if (!OpenWaveDevice<WaveInApi>(m_deviceId, m_device, m_format, reinterpret_cast<DWORD_PTR>(&Notify), this,
                                   m_deviceEvent))
        return false;
    if (!QueueBuffers()) {
        ReleaseBuffers();
        return false;
    }
    // Sized before capture starts, because the callback writes coded data here as soon as a buffer
    // is full.
    m_coded.assign(m_buffers[0].data.size(), 0);
    m_codedLength = 0;
    waveInStart(m_device);
    return true;
}

bool WaveInDevice::QueueBuffers()
{
    size_t bytes = static_cast<size_t>(m_format.nBlockAlign) * m_samplesPerBuffer;
    if (bytes == 0 || bytes > MAXDWORD)
        return false;
    m_buffers = new (std::nothrow) Buffer[kDeviceBuffers];
    if (m_buffers == nullptr)
        return false;
    for (int i = 0; i < kDeviceBuffers; ++i) {
        Buffer& buffer = m_buffers[i];
        try {
            buffer.data.assign(bytes, 0);
        } catch (const std::bad_alloc&) {
            return false;
        }
        buffer.header = WAVEHDR();
        buffer.header.lpData = buffer.data.data();
        buffer.header.dwBufferLength = static_cast<DWORD>(bytes);
        // OnData finds the buffer that belongs to a returned header by this index.
        buffer.header.dwUser = static_cast<DWORD_PTR>(i);
        if (waveInPrepareHeader(m_device, &buffer.header, sizeof(WAVEHDR)) != MMSYSERR_NOERROR)
            return false;
        // Marked before the call, since from then on the device may own the buffer; a failure
        // takes the mark back.
        buffer.free = false;
        if (waveInAddBuffer(m_device, &buffer.header, sizeof(WAVEHDR)) != MMSYSERR_NOERROR) {
            buffer.free = true;
            return false;
        }
    }
    return true;
}

void WaveInDevice::ReleaseBuffers()
{
    if (m_buffers == nullptr)
        return;
    if (m_device != nullptr) {
        // Buffers still with the device come back before they are freed.
        Reset();
        for (int i = 0; i < kDeviceBuffers; ++i)
            if (m_buffers[i].header.dwFlags & WHDR_PREPARED)
                waveInUnprepareHeader(m_device, &m_buffers[i].header, sizeof(WAVEHDR));
    }
    delete[] m_buffers;
    m_buffers = nullptr;
}

bool WaveInDevice::AllBuffersFree() const
{
    if (m_buffers == nullptr)
        return true;
    for (int i = 0; i < kDeviceBuffers; ++i)
        if (!m_buffers[i].free)
            return false;
    return true;
}

void WaveInDevice::Reset()
{
    // While the flag is set, OnData frees the buffers waveInReset hands back and neither codes nor
    // requeues them.
    m_resetting = true;
    waveInReset(m_device);
    m_resetting = false;
}

void WaveInDevice::Stop()
{
    m_stopping = true;
    if (m_device != nullptr) {
        DWORD waited = 0;
        // Normally each buffer comes back as the device fills it. After 5000 ms, 100 polls of 50
        // ms, a reset forces them back and the count starts over.
        while (!AllBuffersFree()) {
            if (waited >= kStopGiveUpMs) {
                Reset();
                waited = 0;
            }
            Sleep(kStopPollMs);
            waited += kStopPollMs;
        }
        ReleaseBuffers();
        // A wave-in device refuses to close while buffers are queued, so they are released first.
        // The wait then gives the close notification up to 400 ms to arrive.
        waveInClose(m_device);
        m_deviceEvent.Wait(kCloseWaitMs);
        m_device = nullptr;
    }
    m_coded.clear();
}

void CALLBACK WaveInDevice::Notify(HWAVEIN, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR)
{
    WaveInDevice* self = reinterpret_cast<WaveInDevice*>(instance);
    switch (message) {
    case WIM_OPEN:
    case WIM_CLOSE:
        self->m_deviceEvent.Set();
        break;
    case WIM_DATA:
        self->OnData(reinterpret_cast<WAVEHDR*>(param1));
        break;
    }
}

void WaveInDevice::OnData(WAVEHDR* header)
{
    Buffer& buffer = m_buffers[header->dwUser];
    // What a stop or a reset hands back was heard all the same: a recording
    // keeps it.
    if ((m_resetting || m_stopping) && m_recording && header->dwBytesRecorded > 0)
        m_recorder.PutCapture(header->lpData, header->dwBytesRecorded);
    // Tested before the empty-buffer check, since a reset returns unfilled buffers that are no
    // device error.
    if (m_resetting) {
        buffer.free = true;
        return;
    }
    if (header->dwBytesRecorded == 0) {
        if (m_errors != nullptr)
            m_errors->OnError(kErrorEmptyBuffer);
        // An empty buffer ends the capture: this one and those returned later are not queued
        // again, but the device stays open until Stop.
        m_stopping = true;
    }
    if (m_stopping) {
        buffer.free = true;
        return;
    }
    if (waveInUnprepareHeader(m_device, header, sizeof(WAVEHDR)) != MMSYSERR_NOERROR)
        return;
    m_codedLength = m_codec.Encode(header->lpData, header->dwBytesRecorded, m_coded.data());
    if (m_transport != nullptr && m_codedLength > 0) {
        double level = CaptureLevel(header->lpData, header->dwBufferLength, m_format.wBitsPerSample);
        m_transport->OnCapturedData(m_coded.data(), static_cast<unsigned long>(m_codedLength), level);
    }
    if (m_recording)
        m_recorder.PutCapture(header->lpData, header->dwBytesRecorded);
    header->dwBytesRecorded = 0;
    header->dwFlags = 0;
    header->dwBufferLength = static_cast<DWORD>(buffer.data.size());
    // A buffer that cannot be queued again is marked free, as Stop would otherwise wait for one
    // the device no longer has.
    if (waveInPrepareHeader(m_device, header, sizeof(WAVEHDR)) != MMSYSERR_NOERROR ||
        waveInAddBuffer(m_device, header, sizeof(WAVEHDR)) != MMSYSERR_NOERROR)
        buffer.free = true;
}

}  // namespace sonexa
