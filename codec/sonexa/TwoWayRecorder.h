// The recorder of a conversation: what a wave-in handle captures and what a
// wave-out handle plays, paired block by block, mixed and written to one WAV
// file by a thread of its own. One per process. The file lasts as long as
// the recording: silence stands for the time the capture side gave nothing
// (a device that starts late, or not at all), so that what was played is
// mixed in at its time rather than waiting for a captured block forever.
#pragma once

#include "codec/sonexa/RecorderMix.h"
#include "codec/soundclock/SoundClock.h"

#include <atomic>
#include <chrono>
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
    // The recording ends now: waits briefly for the capture side to hand
    // over the buffer it is filling, which holds what was heard up to now.
    // The caller still hands blocks over meanwhile.
    void EndCapture();
    // Ends the writer, writes what is left (silence up to the end where
    // nothing was captured) and closes the file. The recording ends at
    // EndCapture, or now. False when the file holds no sound at all.
    bool Stop();
    // Of the last recording, once stopped: bytes the capture side gave.
    uint64_t CapturedBytes() const { return m_clock.SoundBytes(); }
    bool Recording() const;

    // Hand a block to the pairing; longer buffers are cut into blocks.
    void PutCapture(const void* data, size_t length);
    void PutPlayback(const void* data, size_t length);

    // Blocks written to the file in one burst: more than this many wait.
    static constexpr size_t kBurstBlocks = 20;

private:
    void Run();
    void Pass(bool last);
    void AddSilence(std::deque<RecorderBlock>& capture, uint64_t bytes);
    uint64_t ElapsedMs() const;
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
    SoundClock m_clock{16000, 2, 0};
    std::chrono::steady_clock::time_point m_start;
    uint64_t m_stopMs = 0;  // the recording's end; set before the writer is told to stop
    bool m_stopTimeSet = false;

    std::mutex m_stopLock;  // guards m_stop
    std::condition_variable m_stopSignal;
    bool m_stop = false;

    std::mutex m_captureLock;  // guards m_capture
    std::deque<RecorderBlock> m_capture;
    std::atomic<unsigned> m_captures{0};  // buffers the capture side handed over
    std::mutex m_playbackLock;  // guards m_playback
    std::deque<RecorderBlock> m_playback;
};

}  // namespace sonexa
