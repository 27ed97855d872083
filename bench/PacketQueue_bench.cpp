// Server events from one producer thread to the dispatcher thread, in events
// per second, through three queues in the same run, with the same events and
// the same number of rounds:
//  - CPacketQueue (nodes sized by their text and reused);
//  - the fixed-block ring it replaced (every node a 38,400-character block),
//    kept here as it was;
//  - a plain reference: a deque of strings under the same critical section,
//    one allocation per event.
// The events are built before the clock starts: mostly short texts (a user
// and a room), every 16th a 2,000-character user list. The producer looks at
// the count once per 32 events to stay below the cap, so nothing is dropped.
// The time from push to pop is measured in a run of its own (a timer read and
// formatting per event would cost as much as the queue itself).
// Before the clock, each queue carries the events once and every event popped
// is compared with the one pushed: a queue that changes, reorders or loses an
// event (and a latency run that drops one) ends the run with status 1, with
// the first event that differs. The ratio to the plain reference is printed
// beside its goal.
#include "foundation/CritSection.h"
#include "foundation/PacketQueue.h"

#include "bench/BenchClock.h"
#include "bench/BenchVerdict.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <deque>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace {

const int kEvents = 400000;
const int kRounds = 5;
const int kChecked = 20000;
// CPacketQueue's events per second over the plain reference's.
const double kGoal = 0.9;

// The ring as it was before its nodes were sized by their text.
class CFixedBlockQueue
{
public:
    enum { TextSize = 38400 };

    CFixedBlockQueue()
    {
        m_write = m_read = NewNode();
        m_write->next = m_write;
    }
    ~CFixedBlockQueue()
    {
        Node* node = m_write;
        do {
            Node* next = node->next;
            delete node;
            node = next;
        } while (node != m_write);
    }

    void PushCommand(unsigned short command, unsigned short subValue, const wchar_t* text, int length)
    {
        CCriticalSectionLock lock(m_sync);
        if (m_count > 100)
            return;
        Node* start = m_write;
        Node* node = nullptr;
        for (;;) {
            if (!m_write->used) {
                node = m_write;
                break;
            }
            Node* tail = m_write;
            m_write = m_write->next;
            if (m_write == start) {
                node = NewNode();
                node->next = start;
                tail->next = node;
                m_write = node;
                break;
            }
        }
        node->command = command;
        node->subValue = subValue;
        std::wmemset(node->senderId, L'\0', 50);
        int copied = std::min(std::max(length, 0), int(TextSize) - 1);
        std::wmemcpy(node->text, text, copied);
        node->text[copied] = L'\0';
        node->length = copied;
        node->used = 1;
        m_write = node->next;
        ++m_count;
    }

    int PopCommand(unsigned short& command, unsigned short& subValue, wchar_t* text, int& length)
    {
        CCriticalSectionLock lock(m_sync);
        if (!m_read->used)
            return 0;
        std::wmemcpy(text, m_read->text, m_read->length + 1);
        command = m_read->command;
        subValue = m_read->subValue;
        length = m_read->length;
        m_read->used = 0;
        m_read = m_read->next;
        --m_count;
        return 1;
    }

    int GetCount()
    {
        CCriticalSectionLock lock(m_sync);
        return m_count;
    }

private:
    struct Node
    {
        int used;
        unsigned short command;
        unsigned short subValue;
        wchar_t senderId[50];
        int length;
        wchar_t text[TextSize];
        Node* next;
    };
    static Node* NewNode()
    {
        Node* node = new Node;
        std::memset(node, 0, sizeof(*node));
        return node;
    }

    CCriticalSection m_sync;
    Node* m_write;
    Node* m_read;
    int m_count = 0;
};

// The least a locked queue of texts does: one string per event.
class CPlainQueue
{
public:
    void PushCommand(unsigned short command, unsigned short subValue, const wchar_t* text, int length)
    {
        CCriticalSectionLock lock(m_sync);
        if (m_events.size() > 100)
            return;
        m_events.push_back(Event{command, subValue, std::wstring(text, text + length)});
    }

    int PopCommand(unsigned short& command, unsigned short& subValue, wchar_t* text, int& length)
    {
        CCriticalSectionLock lock(m_sync);
        if (m_events.empty())
            return 0;
        Event& e = m_events.front();
        std::wmemcpy(text, e.text.c_str(), e.text.size() + 1);
        command = e.command;
        subValue = e.subValue;
        length = static_cast<int>(e.text.size());
        m_events.pop_front();
        return 1;
    }

    int GetCount()
    {
        CCriticalSectionLock lock(m_sync);
        return static_cast<int>(m_events.size());
    }

private:
    struct Event
    {
        unsigned short command;
        unsigned short subValue;
        std::wstring text;
    };
    CCriticalSection m_sync;
    std::deque<Event> m_events;
};

std::vector<std::wstring> MakeEvents()
{
    std::vector<std::wstring> events;
    for (int i = 0; i < 1024; ++i) {
        if (i % 16 == 15) {
            std::wstring list;
            while (list.size() < 2000)
                list += L"user" + std::to_wstring(list.size()) + L"\x0001" L"Guest\x0001" L"1\x0001";
            events.push_back(list);
        } else {
            events.push_back(L"user" + std::to_wstring(i) + L"\x0001room " + std::to_wstring(i % 7) + L"\x0001");
        }
    }
    return events;
}

struct Result
{
    double eventsPerSecond = 0;
    long long characters = 0;  // popped, to compare the queues
};

// The producer: count events in turn, looking at the queue's count once per
// 32 events to stay below its cap, so that nothing is dropped.
template <class Queue>
void Produce(Queue& queue, const std::vector<std::wstring>& events, int count)
{
    for (int i = 0; i < count; ++i) {
        if (i % 32 == 0) {
            while (queue.GetCount() > 64)
                std::this_thread::yield();
        }
        const std::wstring& e = events[i & 1023];
        queue.PushCommand(802, static_cast<unsigned short>(i), e.data(), static_cast<int>(e.size()));
    }
}

template <class Queue>
Result Throughput(const CBenchClock& clock, const std::vector<std::wstring>& events)
{
    Queue queue;
    std::unique_ptr<wchar_t[]> text(new wchar_t[CPacketNode::TextSize]);
    Result result;
    LARGE_INTEGER begin = clock.Now();
    std::thread producer([&] {
        Produce(queue, events, kEvents);
    });
    for (int received = 0; received < kEvents;) {
        unsigned short command, subValue;
        int length;
        if (!queue.PopCommand(command, subValue, text.get(), length)) {
            std::this_thread::yield();
            continue;
        }
        result.characters += length;
        ++received;
    }
    LARGE_INTEGER end = clock.Now();
    producer.join();
    result.eventsPerSecond = kEvents / clock.Seconds(begin, end);
    return result;
}

// Pushes the first count events through a fresh queue, paced as in the timed
// rounds, and compares each popped event with the one pushed; false (and the
// first difference printed) when one differs or is missing.
template <class Queue>
bool CarriesEvents(const char* name, const std::vector<std::wstring>& events, int count, CBenchVerdict& verdict)
{
    Queue queue;
    std::atomic<bool> pushed(false);
    std::thread producer([&] {
        Produce(queue, events, count);
        pushed = true;
    });
    std::unique_ptr<wchar_t[]> text(new wchar_t[CPacketNode::TextSize]);
    int received = 0;
    bool same = true;
    while (received < count) {
        unsigned short command, subValue;
        int length;
        if (!queue.PopCommand(command, subValue, text.get(), length)) {
            if (pushed && queue.GetCount() == 0)
                break;
            std::this_thread::yield();
            continue;
        }
        const std::wstring& e = events[received & 1023];
        if (same && (command != 802 || subValue != static_cast<unsigned short>(received) ||
                     std::wstring(text.get(), size_t(std::max(length, 0))) != e)) {
            same = false;
            size_t at = FirstDifference(text.get(), size_t(std::max(length, 0)) * sizeof(wchar_t), e.data(),
                                        e.size() * sizeof(wchar_t));
            verdict.Wrong("%s: event %d popped as command %u, value %u, %d characters, where %u, %u, %zu were pushed%s%zu",
                          name, received, unsigned(command), unsigned(subValue), length, 802u,
                          unsigned(static_cast<unsigned short>(received)), e.size(),
                          at == kNoDifference ? ", the text the same" : ", the text parting at character ",
                          at == kNoDifference ? size_t(0) : at / sizeof(wchar_t));
        }
        ++received;
    }
    producer.join();
    if (received < count) {
        verdict.Wrong("%s: %d of %d events came out", name, received, count);
        return false;
    }
    return same;
}

void KeepBest(Result& best, const Result& r)
{
    if (r.eventsPerSecond > best.eventsPerSecond)
        best = r;
}

void Latency(const CBenchClock& clock, CBenchVerdict& verdict)
{
    const int kStamped = 200000;
    CPacketQueue queue;
    std::vector<double> latency;
    latency.reserve(kStamped);
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    std::thread producer([&] {
        wchar_t text[64];
        for (int i = 0; i < kStamped; ++i) {
            while (queue.GetCount() >= 100)
                std::this_thread::yield();
            LARGE_INTEGER now = clock.Now();
            int n = _snwprintf(text, 64, L"%I64d\x0001room\x0001", now.QuadPart);
            queue.PushCommand(802, 0, text, n);
        }
    });
    std::unique_ptr<wchar_t[]> text(new wchar_t[CPacketNode::TextSize]);
    for (int received = 0; received < kStamped;) {
        unsigned short command, subValue;
        int length;
        if (!queue.PopCommand(command, subValue, text.get(), length)) {
            std::this_thread::yield();
            continue;
        }
        LARGE_INTEGER now = clock.Now();
        latency.push_back(double(now.QuadPart - _wtoi64(text.get())) / double(frequency.QuadPart) * 1e6);
        ++received;
    }
    producer.join();
    std::sort(latency.begin(), latency.end());
    std::printf("latency (own run, %d events): p50 %.1f us, p99 %.1f us, max %.1f us, dropped %u\n", kStamped,
                latency[latency.size() / 2], latency[latency.size() * 99 / 100], latency.back(),
                queue.GetDroppedCount());
    if (queue.GetDroppedCount() != 0)
        verdict.Wrong("the latency run's queue dropped %u events", queue.GetDroppedCount());
}

} // namespace

int main()
{
    const CBenchClock clock;
    const std::vector<std::wstring> events = MakeEvents();
    CBenchVerdict verdict;
    CarriesEvents<CPacketQueue>("CPacketQueue", events, kChecked, verdict);
    CarriesEvents<CFixedBlockQueue>("fixed-block ring", events, kChecked, verdict);
    CarriesEvents<CPlainQueue>("plain reference", events, kChecked, verdict);
    if (verdict.IsWrong())
        return verdict.Status();
    std::printf("%d events per round, best of %d rounds, one producer thread to one consumer\n", kEvents, kRounds);
    // Rounds take turns, so a change of the machine's load falls on all three.
    Result queue, fixed, plain;
    for (int round = 0; round < kRounds; ++round) {
        KeepBest(queue, Throughput<CPacketQueue>(clock, events));
        KeepBest(fixed, Throughput<CFixedBlockQueue>(clock, events));
        KeepBest(plain, Throughput<CPlainQueue>(clock, events));
    }
    std::printf("%-40s %14s %10s\n", "queue", "events_per_s", "ratio");
    std::printf("%-40s %14.0f %9.2fx\n", "CPacketQueue", queue.eventsPerSecond, 1.0);
    std::printf("%-40s %14.0f %9.2fx\n", "fixed 38,400-character blocks (before)", fixed.eventsPerSecond,
                queue.eventsPerSecond / fixed.eventsPerSecond);
    std::printf("%-40s %14.0f %9.2fx\n", "plain reference (deque of strings)", plain.eventsPerSecond,
                queue.eventsPerSecond / plain.eventsPerSecond);
    std::printf("ratio: CPacketQueue events per second / the queue's\n");
    long long pushed = 0;
    for (int i = 0; i < kEvents; ++i)
        pushed += static_cast<long long>(events[i & 1023].size());
    if (queue.characters != pushed || fixed.characters != pushed || plain.characters != pushed)
        verdict.Wrong("characters popped in a timed round: CPacketQueue %lld, fixed blocks %lld, plain %lld, of %lld "
                      "pushed", queue.characters, fixed.characters, plain.characters, pushed);
    verdict.AtLeast("CPacketQueue events per second / the plain reference's", queue.eventsPerSecond / plain.eventsPerSecond,
                    kGoal);
    Latency(clock, verdict);
    return verdict.Status();
}
