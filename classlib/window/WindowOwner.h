// The owner of a window object that its owner creates with new: when the
// owner goes, is given another or is Reset, the window is destroyed (if it
// still exists) and the object deleted, in that order. A window that
// destroys itself earlier leaves an object whose m_hWnd no longer names a
// window; DestroyWindow is then not asked for.
//
//   WindowOwner<CDlgChat> m_chat;
//   m_chat.Reset(new CDlgChat);
//   m_chat->Create(...);
#pragma once

template <typename T>
class WindowOwner
{
public:
    WindowOwner() : m_object(nullptr) {}
    explicit WindowOwner(T* object) : m_object(object) {}
    ~WindowOwner() { Reset(); }
    WindowOwner(const WindowOwner&) = delete;
    WindowOwner& operator=(const WindowOwner&) = delete;

    T* Get() const { return m_object; }
    T* operator->() const { return m_object; }
    T& operator*() const { return *m_object; }
    explicit operator bool() const { return m_object != nullptr; }

    // Destroys and deletes what is owned, then owns object.
    void Reset(T* object = nullptr)
    {
        T* old = m_object;
        m_object = object;
        if (old != nullptr) {
            if (old->IsWindow())
                old->DestroyWindow();
            delete old;
        }
    }

private:
    T* m_object;
};
