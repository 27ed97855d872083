// An ordered list of strings with both ends open, read by index.
//
// Where the classic list walks by POSITION, this one is indexed: GetAt(i)
// and Find give and take indexes from 0 (head) to GetCount() - 1 (tail).
// Reading or removing at an end of an empty list, or an index out of range,
// is a programming error and asserts.
#pragma once

#include "classlib/String.h"

#include <cassert>
#include <deque>

template <class Char>
class CStringListT
{
public:
    typedef CStringT<Char> String;
    typedef typename std::deque<String>::iterator iterator;
    typedef typename std::deque<String>::const_iterator const_iterator;

    int GetCount() const { return static_cast<int>(m_items.size()); }
    int GetSize() const { return GetCount(); }
    bool IsEmpty() const { return m_items.empty(); }

    // Both return the index of the new string.
    int AddHead(const String& text)
    {
        m_items.push_front(text);
        return 0;
    }
    int AddTail(const String& text)
    {
        m_items.push_back(text);
        return GetCount() - 1;
    }

    String& GetHead()
    {
        assert(!IsEmpty());
        return m_items.front();
    }
    const String& GetHead() const
    {
        assert(!IsEmpty());
        return m_items.front();
    }
    String& GetTail()
    {
        assert(!IsEmpty());
        return m_items.back();
    }
    const String& GetTail() const
    {
        assert(!IsEmpty());
        return m_items.back();
    }

    String RemoveHead()
    {
        assert(!IsEmpty());
        String head(std::move(m_items.front()));
        m_items.pop_front();
        return head;
    }
    String RemoveTail()
    {
        assert(!IsEmpty());
        String tail(std::move(m_items.back()));
        m_items.pop_back();
        return tail;
    }
    void RemoveAll() { m_items.clear(); }

    String& GetAt(int index)
    {
        assert(index >= 0 && index < GetCount());
        return m_items[static_cast<size_t>(index)];
    }
    const String& GetAt(int index) const
    {
        assert(index >= 0 && index < GetCount());
        return m_items[static_cast<size_t>(index)];
    }
    void SetAt(int index, const String& text) { GetAt(index) = text; }
    void RemoveAt(int index)
    {
        assert(index >= 0 && index < GetCount());
        m_items.erase(m_items.begin() + index);
    }

    // Index of the first string equal to text (case matters), or -1.
    int Find(const Char* text) const
    {
        for (size_t i = 0; i < m_items.size(); ++i) {
            if (m_items[i] == text)
                return static_cast<int>(i);
        }
        return -1;
    }

    iterator begin() { return m_items.begin(); }
    iterator end() { return m_items.end(); }
    const_iterator begin() const { return m_items.begin(); }
    const_iterator end() const { return m_items.end(); }

private:
    std::deque<String> m_items;
};

typedef CStringListT<wchar_t> CStringListW;
typedef CStringListT<char> CStringListA;

#ifdef UNICODE
typedef CStringListW CStringList;
#else
typedef CStringListA CStringList;
#endif
