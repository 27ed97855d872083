// The owner of a hook procedure the system calls (SetWindowsHookExW): it
// takes the hook out when the object goes, when it is set again, or on
// Unhook. The handle is public, as m_hWnd is in CWnd.
#pragma once

#include <windows.h>

class CWindowsHook
{
public:
    CWindowsHook() : m_hHook(nullptr) {}
    ~CWindowsHook() { Unhook(); }
    CWindowsHook(const CWindowsHook&) = delete;
    CWindowsHook& operator=(const CWindowsHook&) = delete;

    HHOOK m_hHook;  // null when no hook is set

    bool IsSet() const { return m_hHook != nullptr; }

    // SetWindowsHookExW; takes out the hook held first.
    bool Set(int id, HOOKPROC procedure, HINSTANCE module, DWORD threadId)
    {
        Unhook();
        m_hHook = ::SetWindowsHookExW(id, procedure, module, threadId);
        return m_hHook != nullptr;
    }
    // UnhookWindowsHookEx. True when the hook was taken out or none was set.
    bool Unhook()
    {
        if (m_hHook == nullptr)
            return true;
        BOOL removed = ::UnhookWindowsHookEx(m_hHook);
        m_hHook = nullptr;
        return removed != FALSE;
    }
};
