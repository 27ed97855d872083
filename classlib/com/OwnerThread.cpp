#include "classlib/com/OwnerThread.h"

namespace {

const UINT kRunPosted = WM_APP + 1;

}  // namespace

BOOL COwnerThreadQueue::Create()
{
    if (m_hWnd != nullptr)
        return TRUE;
    RECT none = {0, 0, 0, 0};
    if (!CreateEx(0, nullptr, L"", WS_POPUP, none, HWND_MESSAGE, 0))
        return FALSE;
    CCriticalSectionLock hold(m_lock);
    m_target = m_hWnd;
    m_ownerThread = GetCurrentThreadId();
    return TRUE;
}

void COwnerThreadQueue::Destroy()
{
    std::deque<std::function<void()>> dropped;
    {
        CCriticalSectionLock hold(m_lock);
        m_target = nullptr;
        dropped.swap(m_work);
    }
    // Messages still queued for the window go with it.
    DestroyWindow();
}

BOOL COwnerThreadQueue::Post(std::function<void()> work)
{
    HWND target;
    {
        CCriticalSectionLock hold(m_lock);
        if (m_target == nullptr)
            return FALSE;
        m_work.push_back(std::move(work));
        target = m_target;
    }
    // One message per piece: each runs in a message of its own, so a piece
    // that ends the object does so as the last thing the window does.
    return ::PostMessageW(target, kRunPosted, 0, 0);
}

bool COwnerThreadQueue::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    if (message != kRunPosted)
        return CWnd::OnMessage(message, wParam, lParam, result);
    std::function<void()> work;
    {
        CCriticalSectionLock hold(m_lock);
        if (m_work.empty())
            return true;
        work = std::move(m_work.front());
        m_work.pop_front();
    }
    result = 0;
    // Nothing of this object is touched after the work: it may have ended it.
    work();
    return true;
}
