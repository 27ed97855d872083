// Owning pointer to a COM interface: one reference held, released on reset
// and destruction, so no code path has to remember a Release.
#pragma once

#include <unknwn.h>

#include <memory>

template <class T>
class ComPtr
{
public:
    ComPtr() = default;
    ComPtr(T* p) : m_p(p) { if (m_p != nullptr) m_p->AddRef(); }
    ComPtr(const ComPtr& other) : ComPtr(other.m_p) {}
    ComPtr(ComPtr&& other) noexcept : m_p(other.m_p) { other.m_p = nullptr; }
    ~ComPtr() { Reset(); }

    ComPtr& operator=(T* p)
    {
        if (p != nullptr)
            p->AddRef();
        Reset();
        m_p = p;
        return *this;
    }
    ComPtr& operator=(const ComPtr& other) { return *this = other.m_p; }
    ComPtr& operator=(ComPtr&& other) noexcept
    {
        if (this != std::addressof(other)) {
            Reset();
            m_p = other.m_p;
            other.m_p = nullptr;
        }
        return *this;
    }

    void Reset()
    {
        T* p = m_p;
        m_p = nullptr;
        if (p != nullptr)
            p->Release();
    }
    // For out-parameters: drops what is held and hands out the slot.
    T** operator&() { Reset(); return &m_p; }
    void** AsOut() { Reset(); return reinterpret_cast<void**>(&m_p); }
    // Gives the reference to the caller (e.g. into an out-parameter).
    T* Detach() { T* p = m_p; m_p = nullptr; return p; }
    // Takes over a reference the caller holds (e.g. a structure's out field).
    void Attach(T* p)
    {
        Reset();
        m_p = p;
    }

    T* Get() const { return m_p; }
    T* operator->() const { return m_p; }
    operator T*() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }

    template <class U>
    HRESULT As(ComPtr<U>& out, REFIID iid) const
    {
        if (m_p == nullptr)
            return E_POINTER;
        return m_p->QueryInterface(iid, out.AsOut());
    }

private:
    T* m_p = nullptr;
};
