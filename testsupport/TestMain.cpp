// The test programs' main. It runs GoogleTest as its own main does, and
// first waits until the thread GoogleTest starts to watch the main thread
// is running: Wine 8 (32-bit) kills a process with a Unix SIGSEGV now and
// then when the process ends while one of its threads is still starting
// (docs/platform.md), and in a test program that runs for a few
// milliseconds that thread is just starting when the tests are done.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>

namespace {

std::atomic<long> g_threadsStarted{0};

// Called in each new thread before its own code runs.
void NTAPI CountStartedThread(PVOID, DWORD reason, PVOID)
{
    if (reason == DLL_THREAD_ATTACH)
        g_threadsStarted.fetch_add(1);
}

} // namespace

extern "C" {
__attribute__((section(".CRT$XLV"), used))
extern const PIMAGE_TLS_CALLBACK testMainThreadStarted = CountStartedThread;
}

int main(int argc, char** argv)
{
    const long startedBefore = g_threadsStarted.load();
    testing::InitGoogleTest(&argc, argv);
    {
        // The first per-thread value on this thread starts the watcher.
        testing::ScopedTrace firstTrace(__FILE__, __LINE__, "");
    }
    const DWORD waitMs = 10000;
    const DWORD since = GetTickCount();
    while (g_threadsStarted.load() == startedBefore) {
        if (GetTickCount() - since > waitMs) {
            std::fprintf(stderr, "test main: GoogleTest's thread watcher did not start in %lu ms\n",
                         static_cast<unsigned long>(waitMs));
            break;
        }
        Sleep(1);
    }
    return RUN_ALL_TESTS();
}
