// A growable array of values, indexed from 0.
//
// ArgType is how the members take an element, as in the classic class
// (CArray<int, int>); it defaults to a const reference. An index out of
// range is a programming error and asserts; it is not a run-time condition.
#pragma once

#include <cassert>
#include <type_traits>
#include <vector>

template <class T, class ArgType = const T&>
class CArray
{
    // std::vector<bool> keeps bits, not elements: no GetData, no T&.
    static_assert(!std::is_same<T, bool>::value, "use CArray<BOOL> or CArray<unsigned char> for flags");

public:
    int GetSize() const { return static_cast<int>(m_items.size()); }
    int GetCount() const { return GetSize(); }
    int GetUpperBound() const { return GetSize() - 1; }
    bool IsEmpty() const { return m_items.empty(); }

    // New elements are value-initialised: numbers and pointers are 0.
    void SetSize(int size)
    {
        assert(size >= 0);
        m_items.resize(size > 0 ? static_cast<size_t>(size) : 0);
    }

    // Returns the index of the new element.
    int Add(ArgType value)
    {
        m_items.push_back(value);
        return GetSize() - 1;
    }

    const T& GetAt(int index) const
    {
        assert(index >= 0 && index < GetSize());
        return m_items[static_cast<size_t>(index)];
    }
    T& ElementAt(int index)
    {
        assert(index >= 0 && index < GetSize());
        return m_items[static_cast<size_t>(index)];
    }
    void SetAt(int index, ArgType value) { ElementAt(index) = value; }
    T& operator[](int index) { return ElementAt(index); }
    const T& operator[](int index) const { return GetAt(index); }

    // Inserts count copies of value before index. An index past the end
    // first grows the array to it with value-initialised elements.
    void InsertAt(int index, ArgType value, int count = 1)
    {
        assert(index >= 0 && count > 0);
        if (index < 0 || count <= 0)
            return;
        // value may be an element of this array, which growing would move.
        const T copy(value);
        if (index > GetSize())
            m_items.resize(static_cast<size_t>(index));
        m_items.insert(m_items.begin() + index, static_cast<size_t>(count), copy);
    }

    void RemoveAt(int index, int count = 1)
    {
        assert(index >= 0 && count >= 0 && index <= GetSize() - count);
        if (index < 0 || count <= 0 || index >= GetSize())
            return;
        const int last = count > GetSize() - index ? GetSize() : index + count;
        m_items.erase(m_items.begin() + index, m_items.begin() + last);
    }

    void RemoveAll() { m_items.clear(); }

    // Null when the array is empty.
    T* GetData() { return m_items.empty() ? nullptr : m_items.data(); }
    const T* GetData() const { return m_items.empty() ? nullptr : m_items.data(); }

    T* begin() { return m_items.data(); }
    T* end() { return m_items.data() + m_items.size(); }
    const T* begin() const { return m_items.data(); }
    const T* end() const { return m_items.data() + m_items.size(); }

private:
    std::vector<T> m_items;
};
