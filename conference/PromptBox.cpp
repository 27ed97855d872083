#include "conference/PromptBox.h"

#include <windows.h>

#include "classlib/window/MessageBox.h"
#include "foundation/LoggerBinding.h"

namespace {

// The box being shown on this thread, innermost first.
thread_local CPromptBox* t_showing = nullptr;

// A box is a dialog: of the dialog class, named by its atom or its name.
bool IsDialogClass(const wchar_t* name)
{
    if (IS_INTRESOURCE(name))
        return LOWORD(reinterpret_cast<ULONG_PTR>(name)) == 0x8002;
    return lstrcmpiW(name, L"#32770") == 0;
}

}  // namespace

int CPromptBox::Show(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type)
{
    m_caption = caption != nullptr ? caption : L"";
    m_box = nullptr;
    m_outer = t_showing;
    t_showing = this;
    m_hook.Set(WH_CBT, &CPromptBox::OnCreation, nullptr, ::GetCurrentThreadId());
    const int answer = ShowMessageBox(owner, text, caption, type);
    m_hook.Unhook();
    t_showing = m_outer;
    m_outer = nullptr;
    m_box = nullptr;
    return answer;
}

LRESULT CALLBACK CPromptBox::OnCreation(int code, WPARAM wParam, LPARAM lParam)
{
    CPromptBox* prompt = t_showing;
    if (code == HCBT_CREATEWND && prompt != nullptr && prompt->m_box == nullptr) {
        const CBT_CREATEWNDW* creation = reinterpret_cast<const CBT_CREATEWNDW*>(lParam);
        if (creation != nullptr && creation->lpcs != nullptr && (creation->lpcs->style & WS_CHILD) == 0 &&
            IsDialogClass(creation->lpcs->lpszClass))
            prompt->m_box = reinterpret_cast<HWND>(wParam);
    }
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

bool CPromptBox::Answer(int button)
{
    // The button's command itself: a key press would go to whichever button
    // has the focus, and a box of a program in the background has none.
    const bool shown = m_box != nullptr && ::IsWindow(m_box) && ::IsWindowVisible(m_box);
    LogWriteln(0, L"CDlgConfceEx : box \"%s\" %s %d", static_cast<const wchar_t*>(m_caption),
               shown ? L"answered" : L"not shown for", button);
    if (!shown)
        return false;
    ::PostMessageW(m_box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
    return true;
}
