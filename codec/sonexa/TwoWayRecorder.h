// The recorder of a conversation: what a wave-in handle captures and what a
// wave-out handle plays, paired block by block, mixed and written to one WAV
// file by a thread of its own. One per process.
#pragma once

#include "codec/sonexa/RecorderMix.h"

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace sonexa {

class TwoWayRecorder
{
public:
    TwoWayRecorder() = default;
    ~TwoWayRecorder();
    TwoWayRecorder(const TwoWayRecorder&) = delete;
    TwoWayRecorder& operator=(const TwoWayRecorder&) = delete;

    // Creates the file (replacing one, others may read it), writes the header
    // and starts the writer. False while a recording runs or when the file
    // cannot be created.
    bool Start(const RecorderFormat& format, const char* path);
    // Ends the writer, writes what is left and closes the file.
    void Stop();
    bool Recording() const;

    // Hand a block to the pairing; longer buffers are cut into blocks.
    void PutCapture(const void* data, size_t length);
    void PutPlayback(const void* data, size_t length);

    // Blocks written to the file in one burst: more than this many wait.
    static constexpr size_t kBurstBlocks = 20;

private:
    void Run();
    void Pass();
    void WriteOutput();
    void PatchSizes();

    // Writer state: touched by Start and Stop while no writer runs, else by
    // the writer alone.
    std::FILE* m_file = nullptr;
    RecorderFormat m_format;
    uint32_t m_headerBytes = 0;
    uint32_t m_dataBytes = 0;
    std::deque<RecorderBlock> m_pendingPlayback;
    std::vector<RecorderBlock> m_output;
    std::thread m_writer;

    std::mutex m_stopLock;  // guards m_stop
    std::condition_variable m_stopSignal;
    bool m_stop = false;

    std::mutex m_captureLock;  // guards m_capture
    std::deque<RecorderBlock> m_capture;
    std::mutex m_playbackLock;  // guards m_playback
    std::deque<RecorderBlock> m_playback;
};

}  // namespace sonexa
