#include "codec/sonexa/TwoWayRecorder.h"

#include <chrono>

namespace sonexa {

namespace {

constexpr auto kPassInterval = std::chrono::milliseconds(30);

void WriteAt(HANDLE file, LONG offset, uint32_t value)
{
    if (SetFilePointer(file, offset, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER)
        return;
    uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                        static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    DWORD written = 0;
    WriteFile(file, bytes, sizeof bytes, &written, nullptr);
}

}  // namespace

TwoWayRecorder::~TwoWayRecorder()
{
    Stop();
}

bool TwoWayRecorder::Start(const RecorderFormat& format, const char* path)
{
    if (m_writer.joinable() || m_file != INVALID_HANDLE_VALUE || path == nullptr)
        return false;
    m_format = format;
    HANDLE file = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    m_file = file;
    m_dataBytes = 0;
    auto header = WavHeader(m_format);
    DWORD written = 0;
    WriteFile(m_file, header.data(), static_cast<DWORD>(header.size()), &written, nullptr);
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
    m_writer = std::thread(&TwoWayRecorder::Run, this);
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
    if (m_file != INVALID_HANDLE_VALUE) {
        PatchSizes();
        CloseHandle(m_file);
        m_file = INVALID_HANDLE_VALUE;
    }
}

bool TwoWayRecorder::Recording() const
{
    return m_file != INVALID_HANDLE_VALUE;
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
    SetFilePointer(m_file, 0, nullptr, FILE_END);
    for (const RecorderBlock& block : m_output) {
        DWORD written = 0;
        WriteFile(m_file, block.bytes.data(), static_cast<DWORD>(block.bytes.size()), &written, nullptr);
        m_dataBytes += static_cast<uint32_t>(block.bytes.size());
    }
    m_output.clear();
    PatchSizes();
}

void TwoWayRecorder::PatchSizes()
{
    WriteAt(m_file, 4, m_dataBytes + m_headerBytes);
    WriteAt(m_file, static_cast<LONG>(m_headerBytes + 4), m_dataBytes);
}

}  // namespace sonexa
