// CVideoPacketQueue: a thread-safe first-in first-out queue of received (or
// to be sent) video packets, each with its sender.
//
// Bounded twice: by packet count (at most capacity + 1 wait) and by the
// bytes held. Every packet is kept at its own length, so a full queue of the
// small packets video uses holds megabytes, not gigabytes; a packet that
// would pass either bound, or whose copy cannot be allocated, is dropped.
// Pure core: no Windows header.
#pragma once

#include <stddef.h>

#include <deque>
#include <mutex>
#include <string>
#include <vector>

class CVideoPacketQueue
{
public:
    enum { SenderMaxBytes = 39, PacketMaxBytes = 220000 };

    CVideoPacketQueue(int capacity, size_t byteBudget);
    CVideoPacketQueue(const CVideoPacketQueue&) = delete;
    CVideoPacketQueue& operator=(const CVideoPacketQueue&) = delete;

    // Copies the packet in (the sender is cut to 39 bytes; null for none).
    // False when it was dropped.
    bool Push(const char* sender, const void* data, size_t length);
    // Takes the oldest packet; false when the queue is empty.
    bool Pop(std::vector<unsigned char>& data, std::string& sender);
    void Clear();

    int GetCount() const;
    size_t GetBytes() const;

private:
    struct Node
    {
        std::string sender;
        std::vector<unsigned char> data;
    };

    const int m_capacity;
    const size_t m_byteBudget;
    mutable std::mutex m_lock;  // guards m_nodes and m_bytes
    std::deque<Node> m_nodes;
    size_t m_bytes;
};
