// Catches the message boxes a library shows on the calling thread: while the
// catcher lives, each box's caption and text are recorded as it appears and
// the box is closed with OK, so no box waits for a person.
//
//   MessageBoxCatcher boxes;
//   EXPECT_EQ(0, VantRecorder_StartRecord(...));
//   ASSERT_EQ(1u, boxes.Seen().size());
#pragma once

#include <windows.h>

#include <string>
#include <vector>

class MessageBoxCatcher
{
public:
    struct Box
    {
        std::wstring caption;
        std::wstring text;
    };

    MessageBoxCatcher()
    {
        Current() = this;
        m_hook = SetWindowsHookExW(WH_CALLWNDPROCRET, Hook, nullptr, GetCurrentThreadId());
    }
    ~MessageBoxCatcher()
    {
        UnhookWindowsHookEx(m_hook);
        Current() = nullptr;
    }
    MessageBoxCatcher(const MessageBoxCatcher&) = delete;
    MessageBoxCatcher& operator=(const MessageBoxCatcher&) = delete;

    bool IsHooked() const { return m_hook != nullptr; }
    const std::vector<Box>& Seen() const { return m_seen; }

private:
    static MessageBoxCatcher*& Current()
    {
        static thread_local MessageBoxCatcher* current = nullptr;
        return current;
    }

    // Sees each box once its dialog is initialised, whether or not it ever
    // becomes the active window (another program on the display may be).
    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam)
    {
        MessageBoxCatcher* self = Current();
        const CWPRETSTRUCT* call = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
        if (code == HC_ACTION && self != nullptr && call->message == WM_INITDIALOG) {
            wchar_t className[16] = {};
            GetClassNameW(call->hwnd, className, 16);
            HWND textItem = GetDlgItem(call->hwnd, 0xFFFF);
            if (wcscmp(className, L"#32770") == 0 && textItem != nullptr) {
                Box box;
                wchar_t text[1024] = {};
                GetWindowTextW(call->hwnd, text, 1024);
                box.caption = text;
                text[0] = L'\0';
                GetWindowTextW(textItem, text, 1024);
                box.text = text;
                self->m_seen.push_back(box);
                PostMessageW(call->hwnd, WM_COMMAND, IDOK, 0);
            }
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }

    HHOOK m_hook = nullptr;
    std::vector<Box> m_seen;
};
