#include "codec/sonexa/TwoWayRecorder.h"

#include <share.h>

#include <chrono>
#include <system_error>

namespace sonexa {

namespace {

constexpr auto kPassInterval = std::chrono::milliseconds(30);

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

void TwoWayRecorder::Stop()
{
    if (m_writer.joinable()) {
        {
            std::lock_guard<std::mutex> guard(m_stopLock);
            m_stop = true;
        }
        m_stopSignal.notify_all();
        m_writer.join();
    }
    if (m_file != nullptr) {
        PatchSizes();
        std::fclose(m_file);
        m_file = nullptr;
    }
}

bool TwoWayRecorder::Recording() const
{
    return m_file != nullptr;
}

void TwoWayRecorder::PutCapture(const void* data, size_t length)
{
    std::vector<RecorderBlock> blocks = SplitIntoBlocks(data, length);
    std::lock_guard<std::mutex> guard(m_captureLock);
    for (RecorderBlock& block : blocks)
        m_capture.push_back(std::move(block));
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
        Pass();
        if (m_output.size() > kBurstBlocks)
            WriteOutput();
        guard.lock();
    }
    guard.unlock();
    // What arrived before the stop still goes out.
    Pass();
    WriteOutput();
}

void TwoWayRecorder::Pass()
{
    std::deque<RecorderBlock> capture;
    {
        std::lock_guard<std::mutex> guard(m_captureLock);
        capture.swap(m_capture);
    }
    {
        std::lock_guard<std::mutex> guard(m_playbackLock);
        for (RecorderBlock& block : m_playback)
            m_pendingPlayback.push_back(std::move(block));
        m_playback.clear();
    }
    PairBlocks(capture, m_pendingPlayback, m_format.blockAlign, m_output);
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
