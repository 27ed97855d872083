// The drawing history of an overlay: the whiteboard records drawn or
// received since the overlay last merged them into its picture. Records are
// added on the UI thread (own drawing) and on the relay's receive thread
// (received records); the overlay takes them out when it repaints.
//
// A list of groups by key (only key 0 is used), each a list of entries of a
// record type, its length and up to 512 data bytes. Pure C++; one lock per
// history guards every read and change.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

class CDrawHistory
{
public:
    enum
    {
        ENTRY_DATA = 512,
        // A record of this many data bytes or more is drawn but not kept.
        MAX_KEPT = 256,
    };

    struct Entry
    {
        int32_t type;
        int32_t length;
        uint8_t data[ENTRY_DATA];
    };

    // False (nothing kept) when length is negative or at least MAX_KEPT.
    bool Add(int key, int type, const void* data, int length);
    int Count(int key) const;
    // Copies entry index of the key's group; false when there is none.
    bool Get(int key, int index, Entry* entry) const;
    void Clear();
    // Takes every entry of the key's group out at once, in order. A record
    // added while the caller draws what it took waits for the next call.
    std::vector<Entry> Take(int key);

private:
    struct Group
    {
        int key;
        std::vector<Entry> entries;
    };

    const Group* Find(int key) const;

    mutable std::mutex m_lock;  // guards m_groups
    std::vector<Group> m_groups;
};
