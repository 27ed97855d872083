// A watch over the process's heaps for writes into freed memory, for test
// runs (VISTELLE_HEAPCHECK=1 in the environment; off otherwise).
//
// With Wine's free checking on (GlobalFlag 0x20 in the prefix), every freed
// block is filled and held back from reuse for a while, so a late write
// through a stale pointer lands in the fill. A thread validates every heap
// of the process each 100 to 150 ms. Wine writes a freed block's fill
// before it takes the heap's lock, so a pass can meet a fill half written: a
// failed validation is repeated for a moment with the heap held, and passes
// when it was only that. The first validation that stays failed is logged
// ("heap check: ..." lines: the heap, the time, the block whose fill was
// overwritten with the changed bytes, their offsets and values, and what
// the pointer-sized values point into) and the program ends at once with
// STATUS_HEAP_CORRUPTION, close to the write and before the damage spreads.
//
// Only the heap's own validation runs while the program runs: the watch
// takes no lock of its own across a call, and holds a heap's lock only from
// its validation until a failure is confirmed and the damaged block copied.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "classlib/Handle.h"
#include "classlib/Sync.h"

class CHeapWatch
{
public:
    // Where report lines go; LogWriteln by default.
    typedef std::function<void(const std::wstring& line)> LineSink;

    CHeapWatch();
    explicit CHeapWatch(LineSink sink);
    virtual ~CHeapWatch();
    CHeapWatch(const CHeapWatch&) = delete;
    CHeapWatch& operator=(const CHeapWatch&) = delete;

    // Starts the watching thread when the environment asks for it. Reports
    // when the prefix does not fill freed blocks (the watch would then see
    // only damage to the heaps' own records). True when the thread runs.
    bool StartIfAsked();
    // Ends the thread; the program calls it before it exits.
    void Stop();

    // One pass over every heap of the process: false, once the failure is
    // reported, when a heap fails its validation.
    bool ValidateAll();
    // Whether Wine fills freed blocks in this process (GlobalFlag 0x20).
    static bool FreeCheckingOn();
    // Failed validations that passed again with the heap held: Wine's free
    // was still writing the fill of a block it holds back.
    DWORD FillsMetInProgress() const { return m_fillsInProgress; }

protected:
    // One validation of a heap the watch holds; a probe replaces it to meet
    // a fill that is still being written at a moment of its choosing.
    virtual bool ValidateHeap(HANDLE heap) { return HeapValidate(heap, 0, nullptr) != FALSE; }

private:
    static DWORD WINAPI ThreadMain(void* self);
    void Run();
    // With the heap's lock held: copies the freed blocks whose fill was
    // written over; how many.
    size_t CopyDamagedBlocks(HANDLE heap);
    void Report(HANDLE heap, DWORD index, DWORD count, size_t found);
    // The words of the process that still point into a damaged block, and
    // where they lie.
    void ReportPointersInto(const void* block, size_t size);
    static std::wstring HeapBlockAround(uintptr_t address);
    void ReportStack(DWORD threadId, uintptr_t from, uintptr_t stackHigh);
    void Line(const wchar_t* format, ...);

    LineSink m_sink;
    const bool m_freeChecking;   // read once: the heap's lock is held where it is used
    CHandle m_thread;
    CManualResetEvent m_stop;
    DWORD m_passes;
    DWORD m_lastCleanTick;
    DWORD m_fillsInProgress;
};
