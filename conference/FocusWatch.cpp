#include "conference/FocusWatch.h"

namespace {

// The hook procedure gets no context: the watch that set it.
CFocusWatch* g_focusWatch = nullptr;

}  // namespace

bool CFocusWatch::Watch(HWND window, UINT message)
{
    Stop();
    m_window = window;
    m_message = message;
    m_posted = false;
    g_focusWatch = this;
    if (m_hook.Set(WH_CBT, &CFocusWatch::OnCbt, nullptr, ::GetCurrentThreadId()))
        return true;
    g_focusWatch = nullptr;
    m_window = nullptr;
    return false;
}

void CFocusWatch::Stop()
{
    m_hook.Unhook();
    if (g_focusWatch == this)
        g_focusWatch = nullptr;
    m_window = nullptr;
}

LRESULT CALLBACK CFocusWatch::OnCbt(int code, WPARAM wParam, LPARAM lParam)
{
    // Told before the focus moves; the posted message is taken after it has.
    if (code == HCBT_SETFOCUS && g_focusWatch != nullptr)
        g_focusWatch->OnFocus(reinterpret_cast<HWND>(wParam));
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

void CFocusWatch::OnFocus(HWND gaining)
{
    if (m_window == nullptr || m_posted || gaining == nullptr || ::GetAncestor(gaining, GA_ROOT) != m_window)
        return;
    m_posted = ::PostMessageW(m_window, m_message, 0, 0) != FALSE;
}
