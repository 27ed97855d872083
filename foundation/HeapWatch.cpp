#include "foundation/HeapWatch.h"

#include <tlhelp32.h>
#include <winternl.h>

#include <stdarg.h>
#include <string.h>
#include <wchar.h>

#include <string>
#include <vector>

#include "classlib/String.h"
#include "foundation/HeapFill.h"
#include "foundation/LoggerBinding.h"

namespace {

const DWORD kFreeCheckFlag = 0x20;          // FLG_HEAP_ENABLE_FREE_CHECK
const DWORD kMaxHeaps = 256;
const size_t kMaxBlocks = 4;                // damaged blocks reported
const size_t kCopiedBytes = 1 << 20;        // of each, from its start
const DWORD kHeapCorruption = 0xC0000374;   // STATUS_HEAP_CORRUPTION

// Wine 8's header of a heap block, the 8 bytes before the data of a block
// in use: its size in 16-byte units, flags, unused tail bytes, the offset to
// its region and its type. A block freed and held back from reuse stays "in
// use" for HeapWalk, with a type of its own; its whole size after the header
// holds the fill.
struct WineBlockHeader
{
    WORD size;
    BYTE flags;
    BYTE tail;
    WORD base;
    WORD type;
};
static_assert(sizeof(WineBlockHeader) == 8, "Wine's block header");
const WORD kHeldBackBlock = 0xdead;
// Wine keeps block sizes in units of two pointers.
const size_t kBlockUnit = 2 * sizeof(void*);
// A free block starts with its header and its free-list links, kept aligned to
// two pointers; the fill starts after that, while HeapWalk's data starts
// right after the links: on 64-bit, the walk's first 8 bytes of a free block
// are not the fill's and hold whatever was there before.
const size_t kFreeLinks = sizeof(WineBlockHeader) + 2 * sizeof(void*);
const size_t kFreeFillGap = (kFreeLinks + 2 * sizeof(void*) - 1) / (2 * sizeof(void*)) * (2 * sizeof(void*)) - kFreeLinks;
// How long a failed validation is repeated, with the heap held, for a fill
// that Wine's free was still writing.
const DWORD kFillWaitMs = 1000;

// A damaged block found by the walk, copied while the heap's lock was held.
struct FoundBlock
{
    const void* address;
    size_t size;
    bool free;
    size_t copied;
    uint8_t bytes[kCopiedBytes];
};

// The walk runs under the heap's lock, so what it keeps is allocated before.
FoundBlock g_found[kMaxBlocks];

// A read of the process's own memory that fails instead of faulting: memory
// may be released by another thread while the report reads it.
bool ReadOwn(uintptr_t address, void* into, size_t bytes)
{
    SIZE_T read = 0;
    return ReadProcessMemory(GetCurrentProcess(), reinterpret_cast<const void*>(address), into, bytes, &read) &&
           read == bytes;
}

// The stack limits of a thread of this process (its TEB's first words).
bool ThreadStack(DWORD threadId, uintptr_t& low, uintptr_t& high)
{
    typedef NTSTATUS(NTAPI * QueryFunction)(HANDLE, THREADINFOCLASS, PVOID, ULONG, PULONG);
    static QueryFunction query = reinterpret_cast<QueryFunction>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationThread")));
    struct BasicInformation
    {
        NTSTATUS status;
        PVOID teb;
        CLIENT_ID client;
        ULONG_PTR affinity;
        LONG priority;
        LONG basePriority;
    } basic = {};
    CHandle thread(OpenThread(THREAD_QUERY_INFORMATION, FALSE, threadId));
    if (query == nullptr || !thread.IsValid() ||
        query(thread, static_cast<THREADINFOCLASS>(0), &basic, sizeof(basic), nullptr) != 0)
        return false;
    NT_TIB tib = {};
    if (!ReadOwn(reinterpret_cast<uintptr_t>(basic.teb), &tib, sizeof(tib)))
        return false;
    low = reinterpret_cast<uintptr_t>(tib.StackLimit);
    high = reinterpret_cast<uintptr_t>(tib.StackBase);
    return true;
}

// Where a suspended thread is, on either processor the program is built for.
static uintptr_t InstructionPointer(const CONTEXT& context)
{
#ifdef _WIN64
    return context.Rip;
#else
    return context.Eip;
#endif
}

static uintptr_t StackPointer(const CONTEXT& context)
{
#ifdef _WIN64
    return context.Rsp;
#else
    return context.Esp;
#endif
}

// "Brivant.exe+0x1a2b" for an address inside a loaded module; empty otherwise.
std::wstring ModuleOffset(uint64_t value)
{
    HMODULE module = nullptr;
    if (value < 0x10000 ||
        !GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(value)), &module))
        return std::wstring();
    wchar_t path[MAX_PATH] = {};
    if (GetModuleFileNameW(module, path, MAX_PATH) == 0)
        return std::wstring();
    const wchar_t* name = wcsrchr(path, L'\\');
    CStringW text;
    text.Format(L"%s+0x%llx", name != nullptr ? name + 1 : path,
                static_cast<unsigned long long>(value - reinterpret_cast<uintptr_t>(module)));
    return std::wstring(text.GetString());
}

}  // namespace

CHeapWatch::CHeapWatch() : CHeapWatch([](const std::wstring& line) { LogWriteln(0, L"%s", line.c_str()); })
{
}

CHeapWatch::CHeapWatch(LineSink sink)
    : m_sink(std::move(sink)), m_freeChecking(FreeCheckingOn()), m_passes(0), m_lastCleanTick(0), m_fillsInProgress(0)
{
}

CHeapWatch::~CHeapWatch()
{
    Stop();
}

bool CHeapWatch::FreeCheckingOn()
{
    typedef ULONG(WINAPI * GlobalFlagsFunction)();
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    GlobalFlagsFunction flags = ntdll != nullptr ? reinterpret_cast<GlobalFlagsFunction>(reinterpret_cast<void*>(
                                                       GetProcAddress(ntdll, "RtlGetNtGlobalFlags")))
                                                 : nullptr;
    return flags != nullptr && (flags() & kFreeCheckFlag) != 0;
}

bool CHeapWatch::StartIfAsked()
{
    wchar_t value[8] = {};
    if (GetEnvironmentVariableW(L"VISTELLE_HEAPCHECK", value, 8) == 0 || wcscmp(value, L"1") != 0)
        return false;
    if (m_thread.IsValid())
        return true;
    if (!m_freeChecking)
        Line(L"heap check: freed blocks are not filled here (GlobalFlag 0x20 is not set): "
             L"only damage to the heaps' own records shows");
    m_stop.Reset();
    m_lastCleanTick = GetTickCount();
    m_thread.Attach(CreateThread(nullptr, 0, ThreadMain, this, 0, nullptr));
    if (!m_thread.IsValid()) {
        Line(L"heap check: the watching thread did not start (error %lu)", GetLastError());
        return false;
    }
    Line(L"heap check: watching every heap each 100 to 150 ms, freed blocks %s",
         m_freeChecking ? L"filled" : L"not filled");
    return true;
}

void CHeapWatch::Stop()
{
    if (!m_thread.IsValid())
        return;
    m_stop.Set();
    m_thread.Wait();
    m_thread.Close();
}

DWORD WINAPI CHeapWatch::ThreadMain(void* self)
{
    static_cast<CHeapWatch*>(self)->Run();
    return 0;
}

void CHeapWatch::Run()
{
    for (;;) {
        // Uneven pauses: a write that keeps step with the program's own timers still meets a pass.
        const DWORD pause = 100 + GetTickCount() % 51;
        if (m_stop.Wait(pause) != WAIT_TIMEOUT)
            return;
        if (!ValidateAll()) {
            // Ending here keeps the damage where it was found; the log holds the report.
            Line(L"heap check: the program ends here (STATUS_HEAP_CORRUPTION)");
            TerminateProcess(GetCurrentProcess(), kHeapCorruption);
        }
    }
}

bool CHeapWatch::ValidateAll()
{
    HANDLE heaps[kMaxHeaps];
    DWORD count = GetProcessHeaps(kMaxHeaps, heaps);
    if (count > kMaxHeaps)
        count = kMaxHeaps;
    for (DWORD i = 0; i < count; ++i) {
        // Held from the validation to the copy of the damaged blocks: a
        // block freed long enough ago is freed for good with the next frees,
        // and filled anew, and the write it showed would be gone.
        HeapLock(heaps[i]);
        bool valid = ValidateHeap(heaps[i]);
        // Wine's free marks a block held back and writes its fill before it
        // takes the heap's lock, so a validation can meet a fill half
        // written that nothing else touched. While the heap is held, only
        // that fill can make a changed fill whole again: any other write stays
        // until the heap lets the block go.
        const DWORD failedAt = GetTickCount();
        const bool failed = !valid;
        while (!valid && m_freeChecking && GetTickCount() - failedAt < kFillWaitMs) {
            Sleep(1);
            valid = ValidateHeap(heaps[i]);
        }
        const size_t found = valid || !m_freeChecking ? 0 : CopyDamagedBlocks(heaps[i]);
        HeapUnlock(heaps[i]);
        if (failed && valid) {
            ++m_fillsInProgress;
            Line(L"heap check: a freed block's fill was still being written by its free (heap %p, whole again after "
                 L"%lu ms with the heap held): no write",
                 heaps[i], GetTickCount() - failedAt);
        }
        if (!valid) {
            Report(heaps[i], i, count, found);
            return false;
        }
    }
    ++m_passes;
    m_lastCleanTick = GetTickCount();
    return true;
}

size_t CHeapWatch::CopyDamagedBlocks(HANDLE heap)
{
    size_t found = 0;
    PROCESS_HEAP_ENTRY entry = {};
    while (found < kMaxBlocks && HeapWalk(heap, &entry)) {
        if ((entry.wFlags & (PROCESS_HEAP_REGION | PROCESS_HEAP_UNCOMMITTED_RANGE)) != 0 || entry.lpData == nullptr)
            continue;
        const bool free = (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) == 0;
        const uint8_t* bytes = static_cast<const uint8_t*>(entry.lpData);
        size_t size = 0;
        if (free) {
            // A free block ends with the pointer back to its own start, outside the fill.
            bytes += kFreeFillGap;
            size = entry.cbData > sizeof(void*) + kFreeFillGap ? entry.cbData - sizeof(void*) - kFreeFillGap : 0;
        } else {
            const WineBlockHeader* header = reinterpret_cast<const WineBlockHeader*>(bytes) - 1;
            if ((entry.wFlags & PROCESS_HEAP_ENTRY_MOVEABLE) != 0 || header->type != kHeldBackBlock)
                continue;
            size = header->size * kBlockUnit - sizeof(WineBlockHeader);
        }
        if (size == 0 || !heapfill::FillChanged(bytes, size))
            continue;
        FoundBlock& block = g_found[found++];
        block.address = entry.lpData;
        block.size = size;
        block.free = free;
        block.copied = size < kCopiedBytes ? size : kCopiedBytes;
        memcpy(block.bytes, bytes, block.copied);
    }
    return found;
}

void CHeapWatch::Report(HANDLE heap, DWORD index, DWORD count, size_t found)
{
    const DWORD now = GetTickCount();
    typedef intptr_t(__cdecl * HeapHandleFunction)();
    HMODULE runtime = GetModuleHandleW(L"msvcrt.dll");
    HeapHandleFunction runtimeHeap = runtime != nullptr ? reinterpret_cast<HeapHandleFunction>(reinterpret_cast<void*>(
                                                              GetProcAddress(runtime, "_get_heap_handle")))
                                                        : nullptr;
    const wchar_t* kind = heap == GetProcessHeap() ? L", the process heap"
                          : runtimeHeap != nullptr && heap == reinterpret_cast<HANDLE>(runtimeHeap())
                              ? L", the C runtime's heap"
                              : L"";
    Line(L"heap check: heap %p (%lu of %lu%s) failed its validation; found by thread %lu after %lu clean passes, "
         L"the last %lu ms before",
         heap, index + 1, count, kind, GetCurrentThreadId(), m_passes, now - m_lastCleanTick);
    if (!m_freeChecking) {
        Line(L"heap check: freed blocks are not filled here: no block to show");
        return;
    }
    if (found == 0)
        Line(L"heap check: no freed block holds a changed fill: the heap's own records are damaged");
    for (size_t i = 0; i < found; ++i) {
        const FoundBlock& block = g_found[i];
        Line(L"heap check: free block overwritten at %p, %zu bytes, %s", block.address, block.size,
             block.free ? L"free" : L"held back since its free");
        for (const std::string& run : heapfill::DescribeRuns(block.bytes, block.copied, 24, 64))
            Line(L"heap check:   %hs", run.c_str());
        ReportPointersInto(block.address, block.size);
        // Values that point into a module: a virtual table names the class,
        // code the function that stored it.
        for (const heapfill::Run& run : heapfill::ChangedRuns(block.bytes, block.copied, 24)) {
            for (size_t at = (run.offset + 7) / 8 * 8; at + 8 <= run.offset + run.length; at += 8) {
                uint64_t value;
                memcpy(&value, block.bytes + at, sizeof(value));
                const std::wstring where = ModuleOffset(value);
                if (!where.empty())
                    Line(L"heap check:   +0x%04zx points into %s", at, where.c_str());
            }
        }
    }
}

void CHeapWatch::ReportPointersInto(const void* block, size_t size)
{
    // The stale pointer that wrote is often still kept: in the object that
    // outlived the block, in a static, or on the stack of the thread that
    // wrote. Every writable page of the process is read for words that point
    // into the block.
    const uintptr_t begin = reinterpret_cast<uintptr_t>(block), end = begin + size;
    const size_t kMaxHits = 12;
    uintptr_t holders[kMaxHits], values[kMaxHits];
    size_t hits = 0;
    static uint64_t chunk[8192];
    const uintptr_t skip[][2] = {
        {reinterpret_cast<uintptr_t>(g_found), reinterpret_cast<uintptr_t>(g_found + kMaxBlocks)},
        {reinterpret_cast<uintptr_t>(chunk), reinterpret_cast<uintptr_t>(chunk + 8192)},
    };
    MEMORY_BASIC_INFORMATION region = {};
    const DWORD writable = PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
    for (uintptr_t at = 0x10000; hits < kMaxHits &&
                                 VirtualQuery(reinterpret_cast<void*>(at), &region, sizeof(region)) == sizeof(region);
         at = reinterpret_cast<uintptr_t>(region.BaseAddress) + region.RegionSize) {
        if (region.State != MEM_COMMIT || (region.Protect & PAGE_GUARD) != 0 || (region.Protect & writable) == 0)
            continue;
        const uintptr_t base = reinterpret_cast<uintptr_t>(region.BaseAddress);
        for (uintptr_t part = base; part < base + region.RegionSize && hits < kMaxHits; part += sizeof(chunk)) {
            const size_t bytes = base + region.RegionSize - part < sizeof(chunk) ? base + region.RegionSize - part
                                                                                 : sizeof(chunk);
            bool ours = false;
            for (const auto& range : skip)
                ours = ours || (part < range[1] && part + bytes > range[0]);
            if (ours || (part >= begin && part < end) || !ReadOwn(part, chunk, bytes))
                continue;
            for (size_t i = 0; i < bytes / 8 && hits < kMaxHits; ++i) {
                if (chunk[i] >= begin && chunk[i] < end) {
                    holders[hits] = part + i * 8;
                    values[hits++] = static_cast<uintptr_t>(chunk[i]);
                }
            }
        }
    }
    if (hits == 0)
        Line(L"heap check:   no word of the process points into the block");

    // Where each holder lies: a thread's stack, a module's data, a heap block.
    DWORD threads[256];
    uintptr_t stackLow[256], stackHigh[256];
    size_t threadCount = 0;
    CHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    THREADENTRY32 thread = {};
    thread.dwSize = sizeof(thread);
    for (BOOL more = snapshot.IsValid() && Thread32First(snapshot, &thread); more && threadCount < 256;
         more = Thread32Next(snapshot, &thread)) {
        if (thread.th32OwnerProcessID == GetCurrentProcessId() &&
            ThreadStack(thread.th32ThreadID, stackLow[threadCount], stackHigh[threadCount]))
            threads[threadCount++] = thread.th32ThreadID;
    }
    // Every thread: its stack, and where it is now.
    for (size_t t = 0; t < threadCount; ++t) {
        std::wstring at = L"(the watch)";
        if (threads[t] != GetCurrentThreadId()) {
            CHandle handle(OpenThread(THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT, FALSE, threads[t]));
            CONTEXT context = {};
            context.ContextFlags = CONTEXT_CONTROL;
            bool got = false;
            if (handle.IsValid() && SuspendThread(handle) != static_cast<DWORD>(-1)) {
                got = GetThreadContext(handle, &context) != FALSE;
                ResumeThread(handle);
            }
            at = got ? ModuleOffset(InstructionPointer(context)) : L"?";
        }
        Line(L"heap check:   thread %lu, stack %p to %p, at %s", threads[t], reinterpret_cast<void*>(stackLow[t]),
             reinterpret_cast<void*>(stackHigh[t]), at.c_str());
    }
    bool shown[256] = {};
    for (size_t h = 0; h < hits; ++h) {
        std::wstring where;
        size_t onStack = threadCount;
        for (size_t t = 0; t < threadCount && where.empty(); ++t) {
            if (holders[h] >= stackLow[t] && holders[h] < stackHigh[t]) {
                where = L"the stack of thread " + std::to_wstring(threads[t]);
                onStack = t;
            }
        }
        if (where.empty())
            where = ModuleOffset(holders[h]);
        if (where.empty())
            where = HeapBlockAround(holders[h]);
        Line(L"heap check:   %p holds %p (+0x%llx into the block): %s", reinterpret_cast<void*>(holders[h]),
             reinterpret_cast<void*>(values[h]), static_cast<unsigned long long>(values[h] - begin), where.c_str());
        if (onStack < threadCount && !shown[onStack] && threads[onStack] != GetCurrentThreadId()) {
            shown[onStack] = true;
            ReportStack(threads[onStack], holders[h], stackHigh[onStack]);
        } else if (onStack == threadCount) {
            // The stack of a thread that has ended, often: what it called tells which.
            MEMORY_BASIC_INFORMATION region = {};
            if (VirtualQuery(reinterpret_cast<void*>(holders[h]), &region, sizeof(region)) == sizeof(region) &&
                region.Type == MEM_PRIVATE)
                ReportStack(0, holders[h], reinterpret_cast<uintptr_t>(region.BaseAddress) + region.RegionSize);
        }
    }
}

void CHeapWatch::ReportStack(DWORD threadId, uintptr_t from, uintptr_t stackHigh)
{
    // Where the thread is now, and the code addresses on its stack around and
    // above the word: the calls that used the pointer, returned or not.
    CHandle thread(threadId != 0 ? OpenThread(THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT, FALSE, threadId) : nullptr);
    CONTEXT context = {};
    context.ContextFlags = CONTEXT_CONTROL;
    if (thread.IsValid() && SuspendThread(thread) != static_cast<DWORD>(-1)) {
        const bool got = GetThreadContext(thread, &context) != FALSE;
        ResumeThread(thread);
        if (got)
            Line(L"heap check:   thread %lu is at %s, its stack pointer %p (the word is %s it)", threadId,
                 ModuleOffset(InstructionPointer(context)).c_str(), reinterpret_cast<void*>(StackPointer(context)),
                 from < StackPointer(context) ? L"below: a frame that has returned" : L"above: a frame still running");
    }
    uintptr_t low = from > 0x200 ? from - 0x200 : from;
    const uintptr_t high = from + 0x1000 < stackHigh ? from + 0x1000 : stackHigh;
    uint64_t words[(0x1200) / 8];
    size_t count = (high - low) / 8;
    if (!ReadOwn(low, words, count * 8)) {
        // The page below the word may be gone.
        low = from;
        count = (high - low) / 8;
        if (!ReadOwn(low, words, count * 8))
            return;
    }
    std::wstring calls;
    for (size_t i = 0; i < count; ++i) {
        const std::wstring where = ModuleOffset(words[i]);
        if (where.empty())
            continue;
        CStringW part;
        part.Format(L" [%+lld] %s", static_cast<long long>(low + i * 8) - static_cast<long long>(from), where.c_str());
        calls += part.GetString();
    }
    Line(L"heap check:   code addresses on the stack of thread %lu around the word:%s", threadId, calls.c_str());
    // The frame's other words: sizes, counts and handles beside the pointer.
    const size_t first = (from - low) / 8 >= 16 ? (from - low) / 8 - 16 : 0;
    for (size_t row = first; row < first + 48 && row < count; row += 8) {
        std::wstring text;
        for (size_t i = row; i < row + 8 && i < count; ++i) {
            CStringW part;
            part.Format(L" %llx", static_cast<unsigned long long>(words[i]));
            text += part.GetString();
        }
        Line(L"heap check:   stack [%+lld]:%s", static_cast<long long>(low + row * 8) - static_cast<long long>(from),
             text.c_str());
    }
}

std::wstring CHeapWatch::HeapBlockAround(uintptr_t address)
{
    HANDLE heaps[kMaxHeaps];
    DWORD count = GetProcessHeaps(kMaxHeaps, heaps);
    if (count > kMaxHeaps)
        count = kMaxHeaps;
    for (DWORD i = 0; i < count; ++i) {
        PROCESS_HEAP_ENTRY entry = {};
        while (HeapWalk(heaps[i], &entry)) {
            const uintptr_t data = reinterpret_cast<uintptr_t>(entry.lpData);
            if ((entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) == 0 || address < data || address >= data + entry.cbData)
                continue;
            uint64_t first = 0;
            ReadOwn(data, &first, sizeof(first));
            const std::wstring type = ModuleOffset(first);
            CStringW text;
            text.Format(L"+0x%llx of a block of %zu bytes at %p in heap %p, its first word 0x%llx%s%s",
                        static_cast<unsigned long long>(address - data), static_cast<size_t>(entry.cbData),
                        entry.lpData, heaps[i], static_cast<unsigned long long>(first), type.empty() ? L"" : L" = ",
                        type.c_str());
            return std::wstring(text.GetString());
        }
    }
    MEMORY_BASIC_INFORMATION region = {};
    VirtualQuery(reinterpret_cast<void*>(address), &region, sizeof(region));
    CStringW text;
    text.Format(L"memory of no heap block, region %p of %zu bytes", region.AllocationBase,
                static_cast<size_t>(region.RegionSize));
    return std::wstring(text.GetString());
}

void CHeapWatch::Line(const wchar_t* format, ...)
{
    CStringW text;
    va_list args;
    va_start(args, format);
    text.FormatV(format, args);
    va_end(args);
    if (m_sink)
        m_sink(std::wstring(text.GetString()));
}
