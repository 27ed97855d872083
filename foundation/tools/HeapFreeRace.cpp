// A probe of Wine's heap with free checking on (GlobalFlag 0x20), started
// by the heap watch's test with that flag set for this program alone:
//   heapfreerace.exe <result file>
// One thread allocates, zeroes and frees a block the size of the video
// encoder's down-scaled picture, and small blocks after it, and never touches
// a block it has freed. At each free the main thread validates that heap
// with the heap held, as the watch does, or runs the watch itself. Wine's
// free marks a block held back and writes its fill before it takes the
// heap's lock, so a validation that meets the fill half written reports
// "free block overwritten"; with the heap still held, the validation passes
// again a moment later. How often that race is met depends on the machine
// (none in thousands of frees on some), so it is only counted. The watch's
// rule is then shown without a race: a fill made half written on purpose,
// and whole again while the watch holds the heap, is passed over; a write
// into a held-back block, made at the end, must still fail the watch. The
// result file holds one "name value" line each.
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include <string>

#include "classlib/Handle.h"
#include "classlib/Sync.h"
#include "foundation/HeapWatch.h"

namespace {

const SIZE_T kPictureBytes = 1920 * 1088 / 4 + 40;   // the size the meeting's damaged blocks had
const DWORD kMostMs = 10000;   // the race is counted, not awaited
const DWORD kEnough = 3;   // fills met half written, by each check

// Frees a zeroed picture each time the checker is ready, telling it just
// before, so that the check falls on the free; the checker spins for that,
// as waking on an event takes about as long as Wine's fill.
struct Freer
{
    HANDLE heap;
    CManualResetEvent stop;
    CAutoResetEvent checked;
    volatile LONG freeing = 0;
    volatile LONG cycles = 0;

    static DWORD WINAPI Main(void* self)
    {
        static_cast<Freer*>(self)->Run();
        return 0;
    }
    void Run()
    {
        while (stop.Wait(0) == WAIT_TIMEOUT) {
            void* picture = HeapAlloc(heap, 0, kPictureBytes);
            if (picture == nullptr)
                return;
            memset(picture, 0, kPictureBytes);
            // More small blocks than Wine holds back: the pictures before are
            // let go, and a validation reaches this one soon.
            static void* small[1100];
            for (size_t i = 0; i < 1100; ++i)
                small[i] = HeapAlloc(heap, 0, 32 + i % 16 * 16);
            InterlockedExchange(&freeing, 1);
            HeapFree(heap, 0, picture);
            for (void* block : small)
                HeapFree(heap, 0, block);
            InterlockedIncrement(&cycles);
            checked.Wait(1000);
        }
    }
};

// The watch, with one freed block's fill half written when it starts: the
// fill is made whole by its own validation a few retries into the wait, as
// Wine's free finishes a fill while the watch holds the heap.
class CFillFinishedWhileHeld : public CHeapWatch
{
public:
    CFillFinishedWhileHeld(HANDLE heap, uint8_t* fillByte)
        : CHeapWatch([](const std::wstring& line) { fwprintf(stderr, L"%ls\n", line.c_str()); }),
          m_heap(heap), m_fillByte(fillByte), m_whole(*fillByte)
    {
    }
    // Starts a pass with the fill half written.
    bool ValidateWithFillInProgress()
    {
        m_calls = 0;
        *m_fillByte = static_cast<uint8_t>(~m_whole);
        const bool passed = ValidateAll();
        *m_fillByte = m_whole;
        return passed;
    }
    DWORD Validations() const { return m_calls; }

protected:
    bool ValidateHeap(HANDLE heap) override
    {
        if (heap == m_heap && ++m_calls == kRetriesBeforeWhole)
            *m_fillByte = m_whole;
        return CHeapWatch::ValidateHeap(heap);
    }

private:
    static const DWORD kRetriesBeforeWhole = 3;
    HANDLE m_heap;
    uint8_t* m_fillByte;
    uint8_t m_whole;
    DWORD m_calls = 0;
};

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2)
        return 2;
    // The process heap: the watch validates it first, so its check falls on the free too.
    HANDLE heap = GetProcessHeap();

    CHeapWatch watch([](const std::wstring& line) { fwprintf(stderr, L"%ls\n", line.c_str()); });
    Freer freer;
    freer.heap = heap;
    CHandle thread(CreateThread(nullptr, 0, Freer::Main, &freer, 0, nullptr));
    if (!thread.IsValid())
        return 4;

    // Failed validations of the freer's heap, and those that passed again
    // within a second with the heap held throughout; then the same for the
    // watch. Only counted: the race may not happen at all in this time.
    DWORD failed = 0, wholeAgain = 0, watchFailed = 0;
    const DWORD start = GetTickCount();
    for (DWORD cycle = 0; GetTickCount() - start < kMostMs && watchFailed == 0 &&
                          (wholeAgain < kEnough || watch.FillsMetInProgress() < kEnough);
         ++cycle) {
        const DWORD waitFrom = GetTickCount();
        while (InterlockedExchange(&freer.freeing, 0) == 0 && GetTickCount() - waitFrom < 1000)
            YieldProcessor();
        if (cycle % 2 == 0) {
            HeapLock(heap);
            if (!HeapValidate(heap, 0, nullptr)) {
                ++failed;
                const DWORD failedAt = GetTickCount();
                bool valid = false;
                while (!valid && GetTickCount() - failedAt < 1000) {
                    Sleep(1);
                    valid = HeapValidate(heap, 0, nullptr) != FALSE;
                }
                wholeAgain += valid ? 1 : 0;
            }
            HeapUnlock(heap);
        } else if (!watch.ValidateAll()) {
            ++watchFailed;
        }
        freer.checked.Set();
    }
    freer.stop.Set();
    thread.Wait();

    // A block held back after its free, whose fill is first made half
    // written and whole again while the watch holds the heap, then written
    // into: the watch passes over the first and fails on the second.
    uint8_t* block = static_cast<uint8_t*>(HeapAlloc(heap, 0, 64));
    bool staleWriteFails = false, forcedFillPassed = false;
    DWORD forcedFillValidations = 0, forcedFillsMet = 0;
    if (block != nullptr && watch.ValidateAll()) {
        HeapFree(heap, 0, block);
        CFillFinishedWhileHeld forced(heap, block + 8);
        forcedFillPassed = forced.ValidateWithFillInProgress();
        forcedFillValidations = forced.Validations();
        forcedFillsMet = forced.FillsMetInProgress();
        const uint8_t kept = block[8];
        block[8] = 0x5A;
        staleWriteFails = !watch.ValidateAll();
        block[8] = kept;
    }

    FILE* out = _wfopen(argv[1], L"w");
    if (out == nullptr)
        return 5;
    fprintf(out, "free_checking %d\n", CHeapWatch::FreeCheckingOn() ? 1 : 0);
    fprintf(out, "free_cycles %ld\n", static_cast<long>(freer.cycles));
    fprintf(out, "validations_failed %lu\n", failed);
    fprintf(out, "whole_again_with_heap_held %lu\n", wholeAgain);
    fprintf(out, "watch_failed %lu\n", watchFailed);
    fprintf(out, "watch_fills_in_progress %lu\n", watch.FillsMetInProgress());
    fprintf(out, "forced_fill_passed %d\n", forcedFillPassed ? 1 : 0);
    fprintf(out, "forced_fill_validations %lu\n", forcedFillValidations);
    fprintf(out, "forced_fills_met %lu\n", forcedFillsMet);
    fprintf(out, "stale_write_fails_watch %d\n", staleWriteFails ? 1 : 0);
    fclose(out);
    return 0;
}
