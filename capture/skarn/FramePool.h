// The frame pool and its writer: a few frame buffers made at start, handed
// from the capture thread to a writer thread that puts each frame into the
// AVI file at its index. When the writer falls behind, the pool runs dry and
// frames are skipped; later frames keep their own indexes, so the file's
// timing stays with the clock.
#pragma once

#include "classlib/Handle.h"
#include "classlib/Sync.h"

#include <windows.h>

#include <atomic>
#include <memory>
#include <vector>

namespace skarn {

class CAviOutput;

struct FrameBuffer
{
    LONG position = -1;  // the frame index to write at; -1 before use
    std::vector<BYTE> data;
};

class CFramePool
{
public:
    CFramePool() = default;
    ~CFramePool();
    CFramePool(const CFramePool&) = delete;
    CFramePool& operator=(const CFramePool&) = delete;

    // count buffers of frameBytes each; false (and nothing made) when memory runs out.
    bool Make(int count, DWORD frameBytes);
    // Frees the buffers; the writer must have stopped.
    void Free();

    // The writer thread, at the lowest priority, writing into output.
    bool StartWriter(CAviOutput* output);
    bool IsWriterRunning() const { return m_writerRunning; }
    // Ends the writer and waits until its thread has ended; frames still
    // queued are written first (they were grabbed before the stop).
    void StopWriter();

    // A free buffer for the next frame, or null when all are queued.
    FrameBuffer* TakeFree();
    // Waits up to timeoutMs for the writer to free a buffer; false when none is free.
    bool WaitForFree(DWORD timeoutMs);
    void PutBackFree(FrameBuffer* buffer);
    // Hands a filled buffer to the writer.
    void Queue(FrameBuffer* buffer);

    // Frames the writer could not write.
    int FailedWrites() const { return m_failedWrites; }

private:
    static DWORD WINAPI WriterThread(void* pool);
    void WriteQueued();

    std::vector<std::unique_ptr<FrameBuffer>> m_all;
    CCriticalSection m_freeLock;  // guards m_free
    std::vector<FrameBuffer*> m_free;
    CCriticalSection m_queueLock;  // guards m_queue
    std::vector<FrameBuffer*> m_queue;
    CAutoResetEvent m_wake;  // set when the queue is not empty, or to end the writer
    CHandle m_writer;
    std::atomic<bool> m_writerRunning{ false };
    std::atomic<int> m_failedWrites{ 0 };
    CAviOutput* m_output = nullptr;
};

// Waits until a thread has ended, logging each time it takes longer than
// expected: what the thread uses may only be freed once it has ended.
void WaitUntilEnded(CHandle& thread, const wchar_t* what);

}  // namespace skarn
