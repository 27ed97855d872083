/*
 * Stores copies of drawing records by key until Take removes them, with each public method locking
 * for itself.
 */
#include "view/DrawHistory.h"

#include <cstring>

bool CDrawHistory::Add(int key, int type, const void* data, int length)
{
    // 255 bytes is the longest record kept. Null data is accepted only with length 0.
    if (length < 0 || length >= MAX_KEPT || (length > 0 && data == nullptr))
        return false;
    // Zeroed, so the bytes past the length are defined. Filling the entry before locking keeps the
    // lock short.
    Entry entry = {};
    entry.type = type;
    entry.length = length;
    if (length > 0)
        std::memcpy(entry.data, data, size_t(length));

    std::lock_guard<std::mutex> guard(m_lock);
    for (Group& group : m_groups) {
        if (group.key == key) {
            group.entries.push_back(entry);
            return true;
        }
    }
    m_groups.push_back(Group{key, {entry}});
    return true;
}

// Takes no lock: the callers already hold m_lock, and locking a std::mutex twice on one thread is
// not allowed. The pointer is good only while they hold it.
const CDrawHistory::Group* CDrawHistory::Find(int key) const
{
    for (const Group& group : m_groups)
        if (group.key == key)
            return &group;
    return nullptr;
}

int CDrawHistory::Count(int key) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    const Group* group = Find(key);
    return group != nullptr ? static_cast<int>(group->entries.size()) : 0;
}

bool CDrawHistory::Get(int key, int index, Entry* entry) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    const Group* group = Find(key);
    if (group == nullptr || index < 0 || size_t(index) >= group->entries.size())
        return false;
    *entry = group->entries[size_t(index)];
    return true;
}

void CDrawHistory::Clear()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_groups.clear();
}

std::vector<CDrawHistory::Entry> CDrawHistory::Take(int key)
{
    std::vector<Entry> taken;
    std::lock_guard<std::mutex> guard(m_lock);
    for (Group& group : m_groups) {
        if (group.key == key) {
            // The swap leaves the group in place with an empty list. An unknown key returns an
            // empty vector.
            taken.swap(group.entries);
            break;
        }
    }
    return taken;
}
