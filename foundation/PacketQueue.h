// Server events carried from the server library's thread to the UI thread.
//
// A first-in first-out ring of nodes: it starts with one node, grows by one
// node when every node is in use and never shrinks. Once more than 100 events
// wait, further events are dropped (so at most 101 wait and memory stays
// bounded); every dropped event is logged and counted.
//
// A node's text block is sized by the texts it carries: it grows when a
// longer text comes and is reused by the next events, so an event copies its
// own characters only and a ring of short events stays small.
#pragma once

#include "foundation/CritSection.h"

struct CPacketNode
{
    enum { TextSize = 38400, IdSize = 50 };

    int used;                      // 1 while the node holds an event
    unsigned short command;
    unsigned short subValue;
    wchar_t senderId[IdSize];      // only for events pushed with PushFromUser
    int length;                    // characters of text, without the terminator
    int capacity;                  // characters the text block holds, terminator included
    wchar_t* text;                 // terminated; at most TextSize - 1 characters
    CPacketNode* next;
};

class CPacketQueue
{
public:
    // Longest text an event keeps; a longer one is cut to this length.
    enum { MaxTextLength = CPacketNode::TextSize - 1 };

    CPacketQueue();
    ~CPacketQueue();
    CPacketQueue(const CPacketQueue&) = delete;
    CPacketQueue& operator=(const CPacketQueue&) = delete;

    // Copies at most MaxTextLength characters of text[0..length) and stores
    // the copied length; the caller's text need not be terminated.
    void PushCommand(unsigned short command, unsigned short subValue, const wchar_t* text, int length);
    void PushFromUser(const wchar_t* senderId, const wchar_t* text, int length);

    // Takes the oldest event; 0 when the queue is empty (outputs untouched).
    // text must hold CPacketNode::TextSize characters, senderId IdSize.
    int PopCommand(unsigned short& command, unsigned short& subValue, wchar_t* text, int& length);
    int PopFromUser(wchar_t* senderId, wchar_t* text, int& length);

    int HasData();
    void Clear();

    // Figures for diagnostics and tests.
    int GetCount();
    int GetNodeCount();
    unsigned GetDroppedCount();
    // Characters the nodes' text blocks hold in all.
    int GetTextCapacity();

private:
    // Guards every queue's nodes, positions and counters; class-wide, so
    // operations on two queues also exclude each other.
    static CCritSection m_sync;

    class CSyncGuard
    {
    public:
        CSyncGuard() { m_sync.Enter(); }
        ~CSyncGuard() { m_sync.Leave(); }
    };

    static CPacketNode* NewNode();
    static void DeleteNode(CPacketNode* node);
    // Makes room for length characters and the terminator; false when the
    // block cannot grow (the node keeps its old block).
    static bool Reserve(CPacketNode* node, int length);
    void FreeNodes();
    void Reset();
    void Push(unsigned short command, unsigned short subValue, const wchar_t* senderId,
              const wchar_t* text, int length);
    CPacketNode* TakeFreeNode();

    CPacketNode* m_write;   // the node the next push tries first
    CPacketNode* m_read;    // the node the next pop takes
    int m_count;            // events waiting
    int m_capacity;         // events beyond this many are dropped
    int m_nodes;            // nodes in the ring
    unsigned m_dropped;     // events dropped since construction
};
