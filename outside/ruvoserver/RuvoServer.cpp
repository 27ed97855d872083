// Stand-in of the conference server's client library.
//
// In this form it has no connection: requests report "not completed", and
// server events come only from the test hook, which hands bursts of events to
// the library's event thread. That thread calls the registered callback just
// as a receive thread would, so the program's event intake runs for real.
//
// Every call and every delivered event is written as one line to the
// transcript named by OUTSIDE_RUVOSERVER_LOG, when it is set.
#include <windows.h>

#include <cstdio>
#include <deque>
#include <string>

#include "outside/include/ruvoserver.h"

namespace {

const int kMaxTextChars = 38399;

struct PendingEvent {
    unsigned short command;
    unsigned long sub;
    bool hasText;
    std::wstring text;
    int lengthChars;
};

// Guards the pending events, the thread handle and the busy flag.
CRITICAL_SECTION g_queueLock;
// Held by the event thread around each callback call. SetCallbackFunc
// stores the new pointer first and then takes this lock once: a callback
// that was running has returned by then, and every later delivery reads the
// new pointer inside the lock, so none starts with the old one.
CRITICAL_SECTION g_callbackLock;
INIT_ONCE g_locksOnce = INIT_ONCE_STATIC_INIT;

ServerCommandProc volatile g_callback = nullptr;  // written by SetCallbackFunc, read inside g_callbackLock
std::deque<PendingEvent> g_pending;       // under g_queueLock
bool g_delivering = false;                // under g_queueLock: an event is out of the queue
HANDLE g_thread = nullptr;                // under g_queueLock
HANDLE g_wake = nullptr;                  // auto-reset: events were queued
HANDLE g_idle = nullptr;                  // manual-reset: set while nothing is pending
volatile LONG g_delivered = 0;

BOOL CALLBACK InitLocks(PINIT_ONCE, PVOID, PVOID*)
{
    InitializeCriticalSection(&g_queueLock);
    InitializeCriticalSection(&g_callbackLock);
    g_wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    g_idle = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    return TRUE;
}

void EnsureLocks()
{
    InitOnceExecuteOnce(&g_locksOnce, InitLocks, nullptr, nullptr);
}

// One transcript line, UTF-8, appended; any failure only loses the line.
void Transcript(const wchar_t* format, ...)
{
    wchar_t path[MAX_PATH];
    DWORD length = GetEnvironmentVariableW(L"OUTSIDE_RUVOSERVER_LOG", path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return;
    wchar_t line[512];
    va_list args;
    va_start(args, format);
    int written = _vsnwprintf(line, 510, format, args);
    va_end(args);
    if (written < 0)
        written = 510;
    line[written] = L'\r';
    line[written + 1] = L'\n';
    char utf8[2048];
    int bytes = WideCharToMultiByte(CP_UTF8, 0, line, written + 2, utf8, sizeof(utf8), nullptr, nullptr);
    HANDLE file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD done = 0;
    WriteFile(file, utf8, static_cast<DWORD>(bytes), &done, nullptr);
    CloseHandle(file);
}

void Deliver(const PendingEvent& event)
{
    EnterCriticalSection(&g_callbackLock);
    ServerCommandProc callback = g_callback;
    if (callback != nullptr) {
        callback(event.command, event.sub, event.hasText ? event.text.c_str() : nullptr, event.lengthChars);
        InterlockedIncrement(&g_delivered);
        Transcript(L"event %u sub %lu length %d", event.command, event.sub, event.lengthChars);
    } else {
        Transcript(L"event %u discarded: no callback", event.command);
    }
    LeaveCriticalSection(&g_callbackLock);
}

// The event thread lives from the first events to the end of the process:
// the library is linked by import and never unloaded before the process ends.
DWORD WINAPI EventThread(void*)
{
    for (;;) {
        WaitForSingleObject(g_wake, INFINITE);
        for (;;) {
            EnterCriticalSection(&g_queueLock);
            if (g_pending.empty()) {
                g_delivering = false;
                SetEvent(g_idle);
                LeaveCriticalSection(&g_queueLock);
                break;
            }
            PendingEvent event = std::move(g_pending.front());
            g_pending.pop_front();
            g_delivering = true;
            LeaveCriticalSection(&g_queueLock);
            Deliver(event);
        }
    }
}

bool StartEventThread()
{
    EnterCriticalSection(&g_queueLock);
    if (g_thread == nullptr)
        g_thread = CreateThread(nullptr, 0, EventThread, nullptr, 0, nullptr);
    bool running = g_thread != nullptr;
    LeaveCriticalSection(&g_queueLock);
    return running;
}

}  // namespace

// Cheap by contract: the event thread starts with the first events.
OUTSIDE_API int RuvoServer_Init(void)
{
    EnsureLocks();
    Transcript(L"Init");
    return 1;
}

OUTSIDE_API void RuvoServer_SetCallbackFunc(void* callback)
{
    EnsureLocks();
    InterlockedExchangePointer(reinterpret_cast<void* volatile*>(&g_callback), callback);
    // Waits here for a callback that is running on the event thread.
    EnterCriticalSection(&g_callbackLock);
    LeaveCriticalSection(&g_callbackLock);
    Transcript(callback != nullptr ? L"SetCallbackFunc set" : L"SetCallbackFunc cleared");
}

OUTSIDE_API int RuvoServer_ConnectToServer(const wchar_t* host, const unsigned& port)
{
    Transcript(L"ConnectToServer %s:%u failed: no server in this build", host ? host : L"", port);
    return 0;
}

OUTSIDE_API void RuvoServer_DisconnectFromServer(void)
{
    Transcript(L"DisconnectFromServer");
}

OUTSIDE_API int VantServer_SendPacket(unsigned short command, unsigned short, const wchar_t*, int,
                                      unsigned short&, unsigned short&, wchar_t*, int&, int, int)
{
    Transcript(L"SendPacket %u not completed: not connected", command);
    return 0;
}

OUTSIDE_API int RuvoServer_TestInjectEvents(const RuvoServerTestEvent* events, int count)
{
    EnsureLocks();
    if (events == nullptr || count <= 0 || !StartEventThread())
        return 0;
    EnterCriticalSection(&g_queueLock);
    for (int i = 0; i < count; ++i) {
        PendingEvent event;
        event.command = events[i].command;
        event.sub = events[i].sub;
        event.hasText = events[i].text != nullptr;
        int length = events[i].lengthChars;
        if (length < 0)
            length = 0;
        if (length > kMaxTextChars)
            length = kMaxTextChars;
        if (event.hasText)
            event.text.assign(events[i].text, static_cast<size_t>(length));
        event.lengthChars = length;
        g_pending.push_back(std::move(event));
    }
    ResetEvent(g_idle);
    LeaveCriticalSection(&g_queueLock);
    SetEvent(g_wake);
    return count;
}

OUTSIDE_API int RuvoServer_TestWaitIdle(unsigned timeoutMs)
{
    EnsureLocks();
    return WaitForSingleObject(g_idle, timeoutMs) == WAIT_OBJECT_0 ? 1 : 0;
}

OUTSIDE_API unsigned RuvoServer_TestDeliveredCount(void)
{
    return static_cast<unsigned>(InterlockedCompareExchange(&g_delivered, 0, 0));
}
