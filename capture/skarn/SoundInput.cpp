/*
 * Records PCM from a wave-in device and writes it, converted where the file needs it, as a sound
 * track kept in step with the recording's clock. Open prepares the device, converter and buffers,
 * and Start launches the thread that waits on the device's event. TakeDone then carries finished
 * buffers through Store, which cuts the bytes into whole blocks for the AVI output, while m_clock
 * works out the silence that gaps and the track's end need. Stop and Finish end the thread, which
 * releases the device itself; without a thread, Stop does so directly.
 */
#include "capture/skarn/SoundInput.h"

#include "capture/skarn/AviOutput.h"
#include "capture/skarn/FramePool.h"
#include "foundation/LoggerBinding.h"

#include <cstring>

namespace skarn {

namespace {

constexpr int kDeviceBufferCount = 10;
// A shortfall this short is the sound system's latency, not lost time.
constexpr uint32_t kLatencyMs = 100;
// How long the device may take to hand back its buffers after a reset.
constexpr int kDrainWaitSteps = 100;

WAVEFORMATEX PcmWaveFormat(const SoundFormat& format)
{
    WAVEFORMATEX wave = {};
    wave.wFormatTag = WAVE_FORMAT_PCM;
    wave.nChannels = format.channels;
    wave.nSamplesPerSec = format.samplesPerSec;
    wave.nAvgBytesPerSec = format.avgBytesPerSec;
    wave.nBlockAlign = format.blockAlign;
    wave.wBitsPerSample = format.bitsPerSample;
    return wave;
}

}  // namespace

MMRESULT CSoundInput::Open(UINT device, const SoundFormat& fileFormat, CAviOutput* output, const Gate& gate)
{
    Stop();
    m_file = fileFormat;
    m_capture = CaptureFormatFor(fileFormat);
    m_output = output;
    m_gate = gate;
    m_quit = false;
    m_finish = false;
    m_drain = false;
    m_finishMs = 0;
    // Store divides by these block sizes, so a format without them is refused before anything is
    // opened.
    if (m_capture.blockAlign == 0 || m_capture.bufferBytes == 0 || m_file.blockAlign == 0)
        return WAVERR_BADFORMAT;

    m_clock = SoundClock(m_capture.avgBytesPerSec, m_capture.blockAlign, kLatencyMs);
    WAVEFORMATEX pcm = PcmWaveFormat(m_capture);
    // Reset comes before waveInOpen, because opening with CALLBACK_EVENT signals the event too.
    // The thread may therefore wake once with no buffer finished, which TakeDone takes as nothing
    // to do.
    m_done.Reset();
    MMRESULT result = waveInOpen(&m_device, device, &pcm, reinterpret_cast<DWORD_PTR>(m_done.m_handle), 0,
                                 CALLBACK_EVENT);
    if (result != MMSYSERR_NOERROR) {
        m_device = nullptr;
        return result;
    }
    if (m_file.formatTag != WAVE_FORMAT_PCM) {
        std::vector<BYTE> target = WaveFormatBytes(m_file);
        result = acmStreamOpen(&m_converter, nullptr, &pcm, reinterpret_cast<WAVEFORMATEX*>(target.data()), nullptr,
                               0, 0, ACM_STREAMOPENF_NONREALTIME);
        if (result != MMSYSERR_NOERROR) {
            LogWriteln(0, L"CSoundInput::Open : acmStreamOpen to format 0x%04x failed (%u)", m_file.formatTag,
                       result);
            m_converter = nullptr;
            Close();
            return result;
        }
    }

    // A buffer joins m_buffers only after its header is prepared, so Close unprepares just those.
    // Each header sits in its own heap object, since its address must hold while m_buffers grows.
    for (int i = 0; i < kDeviceBufferCount; ++i) {
        std::unique_ptr<DeviceBuffer> buffer(new DeviceBuffer);
        buffer->data.assign(m_capture.bufferBytes, 0);
        buffer->header = WAVEHDR();
        buffer->header.lpData = buffer->data.data();
        buffer->header.dwBufferLength = DWORD(buffer->data.size());
        result = waveInPrepareHeader(m_device, &buffer->header, sizeof(WAVEHDR));
        if (result == MMSYSERR_NOERROR) {
            m_buffers.push_back(std::move(buffer));
            result = waveInAddBuffer(m_device, &m_buffers.back()->header, sizeof(WAVEHDR));
        }
        if (result != MMSYSERR_NOERROR) {
            Close();
            return result;
        }
        m_inDevice.push_back(m_buffers.back().get());
    }
    return MMSYSERR_NOERROR;
}

MMRESULT CSoundInput::Start()
{
    if (m_device == nullptr)
        return MMSYSERR_INVALHANDLE;
    // The thread exists before the device starts, so the first full buffer finds it waiting. If
    // the device then refuses to start, Stop lets this thread do the closing.
    m_thread.Attach(CreateThread(nullptr, 0, SoundThread, this, 0, nullptr));
    if (!m_thread.IsValid()) {
        Close();
        return MMSYSERR_NOMEM;
    }
    MMRESULT result = waveInStart(m_device);
    if (result != MMSYSERR_NOERROR)
        Stop();
    return result;
}

void CSoundInput::Finish(DWORD recordedMs, bool drain)
{
    if (m_thread.IsValid()) {
        // These plain fields are written before Stop sets the atomic m_quit, and the thread reads
        // them after it has seen m_quit, so it gets the finished values.
        m_finishMs = recordedMs;
        m_drain = drain;
        m_finish = true;
    }
    Stop();
}

void CSoundInput::Stop()
{
    if (m_thread.IsValid()) {
        // The flag must be set before the event: with the order swapped, the woken thread could
        // miss it and wait again.
        m_quit = true;
        m_done.Set();
        WaitUntilEnded(m_thread, L"sound");
    } else {
        Close();
    }
}

DWORD WINAPI CSoundInput::SoundThread(void* input)
{
    static_cast<CSoundInput*>(input)->Run();
    return 0;
}

void CSoundInput::Run()
{
    // An auto-reset event does not count, so one signal can stand for several finished buffers;
    // TakeDone loops for that reason. Buffers still unread when m_quit is seen are left to
    // FinishTrack.
    for (;;) {
        m_done.Wait();
        if (m_quit)
            break;
        TakeDone(false);
    }
    if (m_finish)
        FinishTrack();
    Close();
}

uint64_t CSoundInput::CapturedBytes() const
{
    MMTIME position = {};
    position.wType = TIME_BYTES;
    // A driver that cannot report bytes may answer in another unit and change wType, so the type
    // is checked after the call.
    if (waveInGetPosition(m_device, &position, sizeof(position)) != MMSYSERR_NOERROR || position.wType != TIME_BYTES)
        return SoundClock::kUnknown;
    return position.u.cb;
}

void CSoundInput::TakeDone(bool draining)
{
    // Taking from the front, and stopping at the first unfinished buffer, keeps the sound in the
    // order it was recorded.
    while (!m_inDevice.empty() && (m_inDevice.front()->header.dwFlags & WHDR_DONE) != 0) {
        DeviceBuffer* buffer = m_inDevice.front();
        m_inDevice.pop_front();
        WAVEHDR& header = buffer->header;
        if (header.dwBytesRecorded > 0) {
            bool stored = true;
            if (draining) {
                // Heard before the stop: no silence goes in front of it.
                m_clock.AddSound(header.dwBytesRecorded);
                stored = Store(header.lpData, header.dwBytesRecorded);
            } else if (m_gate.recording()) {
                uint64_t silence = m_clock.SilenceBefore(m_gate.recordedMs(), CapturedBytes(), header.dwBytesRecorded);
                if (silence > 0)
                    LogWriteln(0, L"CSoundInput : %lu ms the device did not capture; silence in their place",
                               static_cast<unsigned long>(m_clock.MillisecondsOf(silence)));
                stored = StoreSilence(silence) && Store(header.lpData, header.dwBytesRecorded);
            } else {
                m_clock.Dropped(header.dwBytesRecorded);  // paused
            }
            if (!stored)
                m_gate.writeFailed();
        }
        // A buffer not given back leaves circulation, but m_buffers owns it until Close frees it.
        // The same holds if waveInAddBuffer fails below.
        if (draining || !m_gate.keepGoing() || m_quit)
            continue;
        header.dwBytesRecorded = 0;
        header.dwFlags &= ~WHDR_DONE;
        if (waveInAddBuffer(m_device, &header, sizeof(WAVEHDR)) == MMSYSERR_NOERROR)
            m_inDevice.push_back(buffer);
    }
}

// The end of the recording's sound: the device's last buffers, then silence
// up to the recording's clock, so that the sound lasts as long as the
// pictures however late the device started or however little it gave.
void CSoundInput::FinishTrack()
{
    if (m_drain && m_device != nullptr) {
        // Reset hands back every buffer the device holds, the partly filled one included.
        waveInReset(m_device);
        // At most 100 steps of 10 ms, about one second. After that, TakeDone still takes the
        // finished buffers ahead of the first unfinished one.
        for (int step = 0; step < kDrainWaitSteps; ++step) {
            bool waiting = false;
            for (DeviceBuffer* buffer : m_inDevice)
                waiting = waiting || (buffer->header.dwFlags & WHDR_DONE) == 0;
            if (!waiting)
                break;
            Sleep(10);
        }
        TakeDone(true);
    }
    uint64_t silence = m_clock.SilenceAtEnd(m_finishMs);
    if (!StoreSilence(silence))
        m_gate.writeFailed();
    if (m_clock.SoundBytes() == 0)
        LogWriteln(0, L"CSoundInput : no sound from the device in %lu ms; the track holds silence only",
                   static_cast<unsigned long>(m_finishMs));
}

bool CSoundInput::StoreSilence(uint64_t bytes)
{
    if (bytes == 0)
        return true;
    std::vector<char> silence(size_t(bytes), 0);
    return Store(silence.data(), DWORD(bytes));
}

// Appends to m_pending and writes the whole blocks it now holds; the rest waits for the next call.
// With a PCM block of 4 bytes and 10 bytes pending, 8 are written and 2 stay.
bool CSoundInput::Store(const char* data, DWORD length)
{
    m_pending.insert(m_pending.end(), data, data + length);
    if (m_converter == nullptr) {
        size_t whole = m_pending.size() / m_file.blockAlign * m_file.blockAlign;
        if (whole == 0)
            return true;
        bool written = m_output->WriteSound(m_pending.data(), LONG(whole));
        m_pending.erase(m_pending.begin(), m_pending.begin() + whole);
        return written;
    }

    // Whole blocks of the file's format only, so that the converter keeps
    // no partial block of its own.
    size_t inputBlock = size_t(m_file.samplesPerBlock) * m_capture.blockAlign;
    if (inputBlock == 0)
        inputBlock = m_capture.blockAlign;
    // With 320 samples per block and 2-byte capture blocks, for example, an input block is 640
    // bytes: of 1500 pending, 1280 are converted and 220 wait.
    size_t whole = m_pending.size() / inputBlock * inputBlock;
    if (whole == 0)
        return true;
    DWORD outputBytes = 0;
    if (acmStreamSize(m_converter, DWORD(whole), &outputBytes, ACM_STREAMSIZEF_SOURCE) != MMSYSERR_NOERROR)
        return false;
    m_converted.resize(outputBytes);
    ACMSTREAMHEADER header = {};
    header.cbStruct = sizeof(header);
    header.pbSrc = reinterpret_cast<LPBYTE>(m_pending.data());
    header.cbSrcLength = DWORD(whole);
    header.pbDst = reinterpret_cast<LPBYTE>(m_converted.data());
    header.cbDstLength = outputBytes;
    if (acmStreamPrepareHeader(m_converter, &header, 0) != MMSYSERR_NOERROR)
        return false;
    MMRESULT result = acmStreamConvert(m_converter, &header, ACM_STREAMCONVERTF_BLOCKALIGN);
    // The counts are copied and the header unprepared before m_pending changes, because the header
    // points into that vector.
    DWORD used = header.cbSrcLengthUsed;
    DWORD produced = header.cbDstLengthUsed;
    acmStreamUnprepareHeader(m_converter, &header, 0);
    if (result != MMSYSERR_NOERROR)
        return false;
    m_pending.erase(m_pending.begin(), m_pending.begin() + (used < whole ? used : whole));
    return m_output->WriteSound(m_converted.data(), LONG(produced));
}

// Releases in the order the wave API needs: buffers back, headers unprepared, device closed,
// memory freed. Handles become null, so a second call finds no device or converter to release.
void CSoundInput::Close()
{
    if (m_device != nullptr) {
        // Every buffer comes back from the device before it is freed.
        waveInReset(m_device);
        for (auto& buffer : m_buffers) {
            for (int tries = 0; tries < 100; ++tries) {
                if (waveInUnprepareHeader(m_device, &buffer->header, sizeof(WAVEHDR)) != WAVERR_STILLPLAYING)
                    break;
                Sleep(10);
            }
        }
        waveInClose(m_device);
        m_device = nullptr;
    }
    if (m_converter != nullptr) {
        acmStreamClose(m_converter, 0);
        m_converter = nullptr;
    }
    m_inDevice.clear();
    m_buffers.clear();
    m_pending.clear();
}

}  // namespace skarn
