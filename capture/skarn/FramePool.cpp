/*
 * Passes frame buffers round in a circle: TakeFree lends one out, Queue hands it over filled, and
 * the writer thread writes it to the AVI output and puts it back on the free list. Each list has
 * its own lock, and m_wake rouses the writer. Both lists hold bare pointers into m_all, so the
 * order is Make, StartWriter, StopWriter, Free.
 */
#include "capture/skarn/FramePool.h"

#include "capture/skarn/AviOutput.h"
#include "foundation/LoggerBinding.h"

#include <new>

namespace skarn {

namespace {
constexpr DWORD kEndWaitLogMs = 3000;
}

void WaitUntilEnded(CHandle& thread, const wchar_t* what)
{
    if (!thread.IsValid())
        return;
    while (thread.Wait(kEndWaitLogMs) == WAIT_TIMEOUT)
        LogWriteln(0, L"Skarn : the %s thread has not ended after %lu ms; waiting on", what, kEndWaitLogMs);
    thread.Close();
}

CFramePool::~CFramePool()
{
    StopWriter();
    Free();
}

bool CFramePool::Make(int count, DWORD frameBytes)
{
    Free();
    try {
        for (int i = 0; i < count; ++i) {
            std::unique_ptr<FrameBuffer> buffer(new FrameBuffer);
            buffer->data.resize(frameBytes);
            m_all.push_back(std::move(buffer));
        }
    } catch (const std::bad_alloc&) {
        m_all.clear();
        return false;
    }
    // Filled only once all buffers exist, so running out of memory leaves no pointer to a freed
    // one.
    for (auto& buffer : m_all)
        m_free.push_back(buffer.get());
    // StopWriter sets the event even when no thread is there to use it up.
    m_wake.Reset();
    return true;
}

void CFramePool::Free()
{
    m_queue.clear();
    m_free.clear();
    m_all.clear();
}

bool CFramePool::StartWriter(CAviOutput* output)
{
    m_output = output;
    m_failedWrites = 0;
    // Suspended until m_writerRunning is set: a writer that woke and read false would end after
    // one pass.
    m_writer.Attach(CreateThread(nullptr, 0, WriterThread, this, CREATE_SUSPENDED, nullptr));
    if (!m_writer.IsValid())
        return false;
    SetThreadPriority(m_writer, THREAD_PRIORITY_LOWEST);
    m_writerRunning = true;
    ResumeThread(m_writer);
    return true;
}

void CFramePool::StopWriter()
{
    // Cleared before the wake; a writer woken first could read true and wait again with nothing
    // left to wake it.
    m_writerRunning = false;
    m_wake.Set();
    WaitUntilEnded(m_writer, L"writer");
}

FrameBuffer* CFramePool::TakeFree()
{
    CCriticalSectionLock lock(m_freeLock);
    if (m_free.empty())
        return nullptr;
    FrameBuffer* buffer = m_free.back();
    m_free.pop_back();
    return buffer;
}

bool CFramePool::WaitForFree(DWORD timeoutMs)
{
    const DWORD start = GetTickCount();
    for (;;) {
        {
            CCriticalSectionLock lock(m_freeLock);
            if (!m_free.empty())
                return true;
        }
        // Unsigned subtraction survives the tick count's wrap: from 0xFFFFFFF0 to 0x10 is 32 ms.
        if (!m_writerRunning || GetTickCount() - start >= timeoutMs)
            return false;
        Sleep(5);
    }
}

void CFramePool::PutBackFree(FrameBuffer* buffer)
{
    CCriticalSectionLock lock(m_freeLock);
    m_free.push_back(buffer);
}

void CFramePool::Queue(FrameBuffer* buffer)
{
    {
        CCriticalSectionLock lock(m_queueLock);
        m_queue.push_back(buffer);
    }
    m_wake.Set();
}

DWORD WINAPI CFramePool::WriterThread(void* pool)
{
    CFramePool* self = static_cast<CFramePool*>(pool);
    for (;;) {
        self->m_wake.Wait();
        // Read before writing: once the stop is seen, all that was grabbed
        // before it is in the queue.
        const bool ending = !self->m_writerRunning;
        self->WriteQueued();
        if (ending)
            return 0;
    }
}

void CFramePool::WriteQueued()
{
    std::vector<FrameBuffer*> taken;
    {
        CCriticalSectionLock lock(m_queueLock);
        // Takes the whole queue, since several Set calls may merge into one wake. Writing then
        // happens outside the lock, so Queue is not held up.
        taken.swap(m_queue);
    }
    for (FrameBuffer* buffer : taken) {
        if (!m_output->WriteFrame(buffer->position, buffer->data.data(), LONG(buffer->data.size())))
            ++m_failedWrites;
        // Put back even after a failed write, or the pool would shrink.
        PutBackFree(buffer);
    }
}

}  // namespace skarn
