/*
 * A bounded first-in, first-out queue of packets and their senders, shared between threads under
 * one mutex. Push copies its input and refuses what does not fit, without waiting or dropping
 * older packets. The byte total changes under the same lock as the list, so it matches the data
 * held.
 */
#include "media/video/VideoPacketQueue.h"

#include <new>

CVideoPacketQueue::CVideoPacketQueue(int capacity, size_t byteBudget)
    : m_capacity(capacity), m_byteBudget(byteBudget), m_bytes(0)
{
}

bool CVideoPacketQueue::Push(const char* sender, const void* data, size_t length)
{
    if ((data == nullptr && length > 0) || length > PacketMaxBytes)
        return false;
    std::lock_guard<std::mutex> hold(m_lock);
    if (static_cast<int>(m_nodes.size()) > m_capacity || m_bytes + length > m_byteBudget)
        return false;
    // If memory runs out, the node is dropped and m_bytes, raised only after the append, stays
    // right.
    try {
        Node node;
        if (sender != nullptr) {
            size_t n = 0;
            while (n < SenderMaxBytes && sender[n] != '\0')
                ++n;
            node.sender.assign(sender, n);
        }
        const unsigned char* bytes = static_cast<const unsigned char*>(data);
        node.data.assign(bytes, bytes + length);
        m_nodes.push_back(std::move(node));
    } catch (const std::bad_alloc&) {
        return false;
    }
    m_bytes += length;
    return true;
}

bool CVideoPacketQueue::Pop(std::vector<unsigned char>& data, std::string& sender)
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_nodes.empty())
        return false;
    Node& node = m_nodes.front();
    // The size must be taken before the swap, which leaves the caller's old buffer in the node.
    m_bytes -= node.data.size();
    data.swap(node.data);
    sender.swap(node.sender);
    m_nodes.pop_front();
    return true;
}

void CVideoPacketQueue::Clear()
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_nodes.clear();
    m_bytes = 0;
}

int CVideoPacketQueue::GetCount() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return static_cast<int>(m_nodes.size());
}

size_t CVideoPacketQueue::GetBytes() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_bytes;
}
