/*
 * Passes events between threads through a circular list of reusable nodes under one lock. A push
 * fills the node at the write position and moves on; a pop empties the node at the read position
 * and follows. Used nodes therefore form one unbroken run from the read position to just before
 * the write position. Nodes and their text blocks stay in the ring after a pop, and only clearing
 * or destroying the queue frees them.
 */
#include "foundation/PacketQueue.h"

#include "foundation/LoggerBinding.h"

#include <cstring>
#include <cwchar>
#include <new>

CCritSection CPacketQueue::m_sync;

CPacketQueue::CPacketQueue()
{
    Reset();
}

CPacketQueue::~CPacketQueue()
{
    FreeNodes();
}

CPacketNode* CPacketQueue::NewNode()
{
    CPacketNode* node = new (std::nothrow) CPacketNode;
    // Zeroing marks the node free with no text block and capacity 0. It is valid only while
    // CPacketNode holds plain data.
    if (node != nullptr)
        std::memset(node, 0, sizeof(*node));
    return node;
}

void CPacketQueue::DeleteNode(CPacketNode* node)
{
    delete[] node->text;
    delete node;
}

bool CPacketQueue::Reserve(CPacketNode* node, int length)
{
    // Strictly less, because the terminator needs a place too. A new node has capacity 0, so even
    // an empty text gets a block. Length 63 needs 64 characters, length 64 needs 128.
    if (length < node->capacity)
        return true;
    // Whole steps of 64 characters, so texts of about one size share a block.
    int capacity = (length + 1 + 63) & ~63;
    if (capacity > CPacketNode::TextSize)
        capacity = CPacketNode::TextSize;
    wchar_t* text = new (std::nothrow) wchar_t[capacity];
    if (text == nullptr)
        return false;
    // The old block goes only after the new one exists. Its text is not carried over, since Push
    // overwrites it.
    delete[] node->text;
    node->text = text;
    node->capacity = capacity;
    return true;
}

// Overwrites the pointers without freeing anything, so Clear must call FreeNodes first. Clearing
// also restarts the drop count.
void CPacketQueue::Reset()
{
    m_write = m_read = NewNode();
    // A single node points to itself, so the ring has no end to test for.
    if (m_write != nullptr)
        m_write->next = m_write;
    m_count = 0;
    m_capacity = 100;
    m_nodes = m_write != nullptr ? 1 : 0;
    m_dropped = 0;
}

void CPacketQueue::FreeNodes()
{
    if (m_write == nullptr)
        return;
    CPacketNode* node = m_write;
    do {
        // Read before the node is deleted.
        CPacketNode* next = node->next;
        DeleteNode(node);
        node = next;
    } while (node != m_write);
    m_write = m_read = nullptr;
}

void CPacketQueue::Clear()
{
    // Held across both steps, so no other thread meets the queue without its ring.
    CSyncGuard guard;
    FreeNodes();
    Reset();
}

// Finds a free node from the write position on; when every node is used, a
// new one goes in right after the newest event and before the oldest, so the
// events still come out in the order they went in.
CPacketNode* CPacketQueue::TakeFreeNode()
{
    // The ring is missing when its first node could not be allocated; each accepted push tries
    // again.
    if (m_write == nullptr) {
        m_write = m_read = NewNode();
        if (m_write == nullptr)
            return nullptr;
        m_write->next = m_write;
        m_nodes = 1;
    }
    CPacketNode* start = m_write;
    for (;;) {
        if (!m_write->used)
            return m_write;
        CPacketNode* tail = m_write;
        m_write = m_write->next;
        // Back at the start means every node is used. The start is then the oldest event and tail
        // the newest, so the new node goes between them.
        if (m_write == start) {
            CPacketNode* node = NewNode();
            if (node == nullptr)
                return nullptr;
            node->next = start;
            tail->next = node;
            m_write = node;
            ++m_nodes;
            return node;
        }
    }
}

void CPacketQueue::Push(unsigned short command, unsigned short subValue, const wchar_t* senderId,
                        const wchar_t* text, int length)
{
    unsigned dropped = 0;
    int waiting = 0;
    {
        CSyncGuard guard;
        // A null text or a negative length is queued as an event with empty text.
        int copied = (text == nullptr || length < 0) ? 0 : length;
        if (copied > MaxTextLength)
            copied = MaxTextLength;
        // The limit is tested before a node is sought, so a refused event never makes the ring
        // grow. With 100 waiting the event is accepted, with 101 it is refused.
        CPacketNode* node = m_count > m_capacity ? nullptr : TakeFreeNode();
        if (node == nullptr || !Reserve(node, copied)) {
            // Copied to locals because the message is written after the lock is released.
            dropped = ++m_dropped;
            waiting = m_count;
        } else {
            // Every field but the block and the next pointer is set anew; the
            // text beyond its terminator is never read, so it need not be cleared.
            node->command = command;
            node->subValue = subValue;
            std::wmemset(node->senderId, L'\0', CPacketNode::IdSize);
            // Copies at most 49 characters; the zeros written before supply the terminator.
            if (senderId != nullptr)
                std::wcsncpy(node->senderId, senderId, CPacketNode::IdSize - 1);
            if (copied > 0)
                std::wmemcpy(node->text, text, copied);
            node->text[copied] = L'\0';
            node->length = copied;
            node->used = 1;
            // The write position passes the node only on success, so a node whose block could not
            // grow stays free for the next push.
            m_write = node->next;
            ++m_count;
        }
    }
    // Logged outside the lock: the logging library is another module's code.
    if (dropped != 0)
        LogWriteln(0, L"CPacketQueue : event dropped (command %u, sub-value %u), %d waiting, %u dropped in all",
                   command, subValue, waiting, dropped);
}

void CPacketQueue::PushCommand(unsigned short command, unsigned short subValue, const wchar_t* text, int length)
{
    Push(command, subValue, nullptr, text, length);
}

void CPacketQueue::PushFromUser(const wchar_t* senderId, const wchar_t* text, int length)
{
    Push(0, 0, senderId != nullptr ? senderId : L"", text, length);
}

// Takes the oldest event whichever push method stored it; a sender id it carries is not handed
// out.
int CPacketQueue::PopCommand(unsigned short& command, unsigned short& subValue, wchar_t* text, int& length)
{
    CSyncGuard guard;
    // The used flag, not a comparison of positions, tells empty from full, as both positions meet
    // in either case.
    if (m_read == nullptr || !m_read->used)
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

int CPacketQueue::PopFromUser(wchar_t* senderId, wchar_t* text, int& length)
{
    CSyncGuard guard;
    if (m_read == nullptr || !m_read->used)
        return 0;
    // Copies the whole 50-character field, terminator included.
    std::wmemcpy(senderId, m_read->senderId, CPacketNode::IdSize);
    std::wmemcpy(text, m_read->text, m_read->length + 1);
    length = m_read->length;
    m_read->used = 0;
    m_read = m_read->next;
    --m_count;
    return 1;
}

int CPacketQueue::HasData()
{
    CSyncGuard guard;
    return (m_read != nullptr && m_read->used) ? 1 : 0;
}

int CPacketQueue::GetCount()
{
    CSyncGuard guard;
    return m_count;
}

int CPacketQueue::GetNodeCount()
{
    CSyncGuard guard;
    return m_nodes;
}

unsigned CPacketQueue::GetDroppedCount()
{
    CSyncGuard guard;
    return m_dropped;
}

// Counts free nodes too, since they keep their blocks. A fresh queue gives 0, and one short event
// makes it 64.
int CPacketQueue::GetTextCapacity()
{
    CSyncGuard guard;
    int characters = 0;
    if (m_write != nullptr) {
        CPacketNode* node = m_write;
        do {
            characters += node->capacity;
            node = node->next;
        } while (node != m_write);
    }
    return characters;
}
