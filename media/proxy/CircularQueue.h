// Ring of outgoing packets that stay put until their send has completed.
//
// 500 slots of at most 4096 bytes; one slot always stays free to tell a
// full ring from an empty one, so 499 packets can be in flight. Head is the
// last slot whose send completed, tail the last slot filled. Worker threads
// may report completions out of order, so a slot is freed only once every
// older slot has completed too. Not locked: its owner holds the queue lock
// around every call.
#pragma once

#include <string.h>

class CCircularQueue
{
public:
    enum { SlotCount = 500, SlotBytes = 4096 };

    struct Slot
    {
        void* endpoint;
        char data[SlotBytes];
        int length;
        bool completed;
    };

    CCircularQueue() : m_head(0), m_tail(0) { memset(m_slots, 0, sizeof(m_slots)); }

    // Copies the packet into the next slot and gives its index, or -1 when
    // the ring is full, the packet does not fit or an argument is missing.
    int Push(void* endpoint, const char* data, int length)
    {
        if (!endpoint || !data || length <= 0 || length > SlotBytes)
            return -1;
        int next = (m_tail + 1) % SlotCount;
        if (next == m_head)
            return -1;
        m_slots[next].endpoint = endpoint;
        m_slots[next].length = length;
        m_slots[next].completed = false;
        memcpy(m_slots[next].data, data, size_t(length));
        m_tail = next;
        return next;
    }

    // The send of slot index completed: frees it and every completed slot
    // behind the head. An index not in flight changes nothing.
    void Complete(int index)
    {
        if (index < 0 || index >= SlotCount || !InFlight(index))
            return;
        m_slots[index].completed = true;
        while (m_head != m_tail && m_slots[(m_head + 1) % SlotCount].completed) {
            m_head = (m_head + 1) % SlotCount;
            m_slots[m_head].completed = false;
            m_slots[m_head].endpoint = nullptr;
        }
    }

    bool IsFull() const { return (m_tail + 1) % SlotCount == m_head; }
    bool IsEmpty() const { return m_head == m_tail; }
    int Count() const { return (m_tail - m_head + SlotCount) % SlotCount; }
    Slot& At(int index) { return m_slots[index]; }

private:
    bool InFlight(int index) const
    {
        int offset = (index - m_head + SlotCount) % SlotCount;
        return offset != 0 && offset <= Count();
    }

public:

private:
    Slot m_slots[SlotCount];
    int m_head;
    int m_tail;
};
