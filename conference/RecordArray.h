// The growable array of records behind each of the conference client's
// lists: records by value, in the order they came, found and removed by the
// first match.
#pragma once

#include <algorithm>
#include <vector>

template <class Record>
class CRecordArray
{
public:
    int GetCount() const { return static_cast<int>(m_records.size()); }
    // Null when i is out of range.
    Record* GetAt(int i)
    {
        if (i < 0 || i >= GetCount())
            return nullptr;
        return &m_records[static_cast<size_t>(i)];
    }
    void Clear() { m_records.clear(); }

protected:
    void Append(const Record& record) { m_records.push_back(record); }
    // Room for more records at least, growing by doubling: a list filled
    // reply by reply moves each record a bounded number of times.
    void Reserve(size_t more)
    {
        size_t needed = m_records.size() + more;
        if (needed > m_records.capacity())
            m_records.reserve(std::max(needed, m_records.capacity() * 2));
    }

    template <class Match>
    Record* FindFirst(Match match)
    {
        for (Record& record : m_records) {
            if (match(record))
                return &record;
        }
        return nullptr;
    }

    void RemoveAt(int i) { m_records.erase(m_records.begin() + i); }

    template <class Match>
    void RemoveFirst(Match match)
    {
        for (auto it = m_records.begin(); it != m_records.end(); ++it) {
            if (match(*it)) {
                m_records.erase(it);
                return;
            }
        }
    }

private:
    std::vector<Record> m_records;
};
