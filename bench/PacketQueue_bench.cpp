// Server events from a producer thread to a consumer thread: events per
// second, and the time from push to pop.
#include "foundation/PacketQueue.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <memory>
#include <thread>
#include <vector>

int main()
{
    const int kEvents = 200000;
    LARGE_INTEGER freq;
    QueryPerformanceFrequency(&freq);

    CPacketQueue queue;
    std::vector<double> latency;
    latency.reserve(kEvents);

    LARGE_INTEGER begin, end;
    QueryPerformanceCounter(&begin);
    std::thread producer([&] {
        wchar_t text[64];
        for (int i = 0; i < kEvents; ++i) {
            while (queue.GetCount() >= 100)
                std::this_thread::yield();
            LARGE_INTEGER now;
            QueryPerformanceCounter(&now);
            int n = _snwprintf(text, 64, L"%I64d\x0001room\x0001", now.QuadPart);
            queue.PushCommand(802, 0, text, n);
        }
    });
    std::unique_ptr<wchar_t[]> text(new wchar_t[CPacketNode::TextSize]);
    for (int received = 0; received < kEvents;) {
        unsigned short command, subValue;
        int length;
        if (!queue.PopCommand(command, subValue, text.get(), length)) {
            std::this_thread::yield();
            continue;
        }
        LARGE_INTEGER now;
        QueryPerformanceCounter(&now);
        long long pushed = _wtoi64(text.get());
        latency.push_back(double(now.QuadPart - pushed) / double(freq.QuadPart) * 1e6);
        ++received;
    }
    QueryPerformanceCounter(&end);
    producer.join();

    std::sort(latency.begin(), latency.end());
    double seconds = double(end.QuadPart - begin.QuadPart) / double(freq.QuadPart);
    std::printf("events          %d\n", kEvents);
    std::printf("events_per_s    %.0f\n", kEvents / seconds);
    std::printf("latency_p50_us  %.1f\n", latency[latency.size() / 2]);
    std::printf("latency_p99_us  %.1f\n", latency[latency.size() * 99 / 100]);
    std::printf("latency_max_us  %.1f\n", latency.back());
    std::printf("dropped         %u\n", queue.GetDroppedCount());
    return 0;
}
