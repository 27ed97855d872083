#include "codec/sonexa/TwoWayRecorder.h"

#include <share.h>

#include <chrono>
#include <system_error>

namespace sonexa {

namespace {

constexpr auto kPassInterval = std::chrono::milliseconds(30);
// The capture side lagging the clock by up to this much is its latency (ten
// device buffers of 20 ms, and some), not lost time.
constexpr uint32_t kCaptureSlackMs = 500;
// At the stop, how long the capture side may take to hand over the buffer
// it is filling.
constexpr auto kDrainWait = std::chrono::milliseconds(200);
// Silence goes out in blocks of this size when no played block gives one.
constexpr size_t kSilenceBlockBytes = 320;

void WriteAt(std::FILE* file, long offset, uint32_t value)
{
    if (std::fseek(file, offset, SEEK_SET) != 0)
        return;
    uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                        static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    std::fwrite(bytes, 1, sizeof bytes, file);
}

}  // namespace

TwoWayRecorder::~TwoWayRecorder()
{
    Stop();
}

bool TwoWayRecorder::Start(const RecorderFormat& format, const char* path)
{
    if (m_writer.joinable() || m_file != nullptr || path == nullptr)
        return false;
    m_format = format;
    m_clock = SoundClock(format.bytesPerSec, format.blockAlign, kCaptureSlackMs);
    m_start = std::chrono::steady_clock::now();
    m_stopMs = 0;
    m_stopTimeSet = false;
    m_captures = 0;
    // Replaces an existing file; others may read it while it grows.
    m_file = _fsopen(path, "wb", _SH_DENYWR);
    if (m_file == nullptr)
        return false;
    m_dataBytes = 0;
    auto header = WavHeader(m_format);
    std::fwrite(header.data(), 1, header.size(), m_file);
    std::fflush(m_file);
    m_headerBytes = kWavHeaderCounted;
    {
        std::lock_guard<std::mutex> guard(m_captureLock);
        m_capture.clear();
    }
    {
        std::lock_guard<std::mutex> guard(m_playbackLock);
        m_playback.clear();
    }
    m_pendingPlayback.clear();
    m_output.clear();
    // Only now the writer: the header and the emptied queues come first.
    m_stop = false;
    try {
        m_writer = std::thread(&TwoWayRecorder::Run, this);
    } catch (const std::system_error&) {
        Stop();
        return false;
    }
    return true;
}

void TwoWayRecorder::EndCapture()
{
    if (!m_writer.joinable() || m_stopTimeSet)
        return;
    m_stopMs = ElapsedMs();
    m_stopTimeSet = true;
    // The buffer the device is filling holds what was said up to now.
    const unsigned captures = m_captures;
    const auto waitUntil = std::chrono::steady_clock::now() + kDrainWait;
    while (m_captures == captures && std::chrono::steady_clock::now() < waitUntil)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

bool TwoWayRecorder::Stop()
{
    if (m_writer.joinable()) {
        if (!m_stopTimeSet)
            m_stopMs = ElapsedMs();
        {
            std::lock_guard<std::mutex> guard(m_stopLock);
            m_stop = true;
        }
        m_stopSignal.notify_all();
        m_writer.join();
    }
    if (m_file == nullptr)
        return false;
    PatchSizes();
    std::fclose(m_file);
    m_file = nullptr;
    return m_dataBytes > 0;
}

uint64_t TwoWayRecorder::ElapsedMs() const
{
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_start).count());
}

bool TwoWayRecorder::Recording() const
{
    return m_file != nullptr;
}

void TwoWayRecorder::PutCapture(const void* data, size_t length)
{
    std::vector<RecorderBlock> blocks = SplitIntoBlocks(data, length);
    {
        std::lock_guard<std::mutex> guard(m_captureLock);
        for (RecorderBlock& block : blocks)
            m_capture.push_back(std::move(block));
    }
    ++m_captures;
}

void TwoWayRecorder::PutPlayback(const void* data, size_t length)
{
    std::vector<RecorderBlock> blocks = SplitIntoBlocks(data, length);
    std::lock_guard<std::mutex> guard(m_playbackLock);
    for (RecorderBlock& block : blocks)
        m_playback.push_back(std::move(block));
}

void TwoWayRecorder::Run()
{
    std::unique_lock<std::mutex> guard(m_stopLock);
    while (!m_stopSignal.wait_for(guard, kPassInterval, [this] { return m_stop; })) {
        guard.unlock();
        Pass(false);
        if (m_output.size() > kBurstBlocks)
            WriteOutput();
        guard.lock();
    }
    guard.unlock();
    // What arrived before the stop still goes out, and silence up to the stop.
    Pass(true);
    WriteOutput();
}

void TwoWayRecorder::Pass(bool last)
{
    std::deque<RecorderBlock> captured;
    {
        std::lock_guard<std::mutex> guard(m_captureLock);
        captured.swap(m_capture);
    }
    {
        std::lock_guard<std::mutex> guard(m_playbackLock);
        for (RecorderBlock& block : m_playback)
            m_pendingPlayback.push_back(std::move(block));
        m_playback.clear();
    }
    // Silence where the capture side gave nothing for longer than its
    // latency: in front of the block that ends the gap.
    std::deque<RecorderBlock> capture;
    const uint64_t now = last ? m_stopMs : ElapsedMs();
    for (RecorderBlock& block : captured) {
        uint64_t silence = last ? 0 : m_clock.SilenceBefore(now, SoundClock::kUnknown, uint32_t(block.bytes.size()));
        if (last)
            m_clock.AddSound(block.bytes.size());
        AddSilence(capture, silence);
        capture.push_back(std::move(block));
    }
    if (last)
        AddSilence(capture, m_clock.SilenceAtEnd(now));
    PairBlocks(capture, m_pendingPlayback, m_format.blockAlign, m_output);
}

// Silent captured blocks; each as long as the played block it will pair
// with, so that what was played is mixed in.
void TwoWayRecorder::AddSilence(std::deque<RecorderBlock>& capture, uint64_t bytes)
{
    size_t partner = capture.size();
    while (bytes > 0) {
        size_t length = partner < m_pendingPlayback.size() ? m_pendingPlayback[partner].bytes.size() : kSilenceBlockBytes;
        ++partner;
        if (length == 0 || length > bytes)
            length = static_cast<size_t>(bytes);
        RecorderBlock block;
        block.bytes.assign(length, m_format.blockAlign == 1 ? 0x80 : 0);
        capture.push_back(std::move(block));
        bytes -= length;
    }
}

void TwoWayRecorder::WriteOutput()
{
    if (m_output.empty())
        return;
    std::fseek(m_file, 0, SEEK_END);
    for (const RecorderBlock& block : m_output) {
        std::fwrite(block.bytes.data(), 1, block.bytes.size(), m_file);
        m_dataBytes += static_cast<uint32_t>(block.bytes.size());
    }
    m_output.clear();
    PatchSizes();
}

void TwoWayRecorder::PatchSizes()
{
    WriteAt(m_file, 4, m_dataBytes + m_headerBytes);
    WriteAt(m_file, static_cast<long>(m_headerBytes + 4), m_dataBytes);
    // A reader sees a valid WAV up to the last burst.
    std::fflush(m_file);
}

}  // namespace sonexa
