// Catches the dialogs and message boxes a library shows on the calling
// thread: while the catcher lives, each one's caption and (for a box) text
// are recorded as it opens, and it is answered with a chosen command, so no
// dialog waits for a person.
//
//   DialogCatcher boxes;                  // answers IDOK
//   EXPECT_EQ(0, VantRecorder_StartRecord(...));
//   ASSERT_EQ(1u, boxes.Seen().size());
#pragma once

#include <windows.h>

#include <string>
#include <vector>

class DialogCatcher
{
public:
    struct Dialog
    {
        std::wstring caption;
        std::wstring text;  // a message box's text; empty for other dialogs
    };

    explicit DialogCatcher(int answer = IDOK) : m_answer(answer)
    {
        Current() = this;
        m_hook = SetWindowsHookExW(WH_CALLWNDPROCRET, Hook, nullptr, GetCurrentThreadId());
    }
    ~DialogCatcher()
    {
        UnhookWindowsHookEx(m_hook);
        Current() = nullptr;
    }
    DialogCatcher(const DialogCatcher&) = delete;
    DialogCatcher& operator=(const DialogCatcher&) = delete;

    bool IsHooked() const { return m_hook != nullptr; }
    const std::vector<Dialog>& Seen() const { return m_seen; }

private:
    static DialogCatcher*& Current()
    {
        static thread_local DialogCatcher* current = nullptr;
        return current;
    }

    // Sees each dialog once it is initialised, whether or not it ever becomes
    // the active window (another program on the display may be).
    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam)
    {
        DialogCatcher* self = Current();
        const CWPRETSTRUCT* call = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
        if (code == HC_ACTION && self != nullptr && call->message == WM_INITDIALOG) {
            wchar_t className[16] = {};
            GetClassNameW(call->hwnd, className, 16);
            if (wcscmp(className, L"#32770") == 0) {
                Dialog dialog;
                wchar_t text[1024] = {};
                GetWindowTextW(call->hwnd, text, 1024);
                dialog.caption = text;
                HWND boxText = GetDlgItem(call->hwnd, 0xFFFF);
                if (boxText != nullptr) {
                    text[0] = L'\0';
                    GetWindowTextW(boxText, text, 1024);
                    dialog.text = text;
                }
                self->m_seen.push_back(dialog);
                PostMessageW(call->hwnd, WM_COMMAND, WPARAM(self->m_answer), 0);
            }
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }

    int m_answer;
    HHOOK m_hook = nullptr;
    std::vector<Dialog> m_seen;
};
