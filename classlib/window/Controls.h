// Controls of dialog templates, attached to an existing control window.
//
// A control object only names the control's window: Attach does not bind the
// window's messages and the destructor leaves the window to its dialog.
#pragma once

#include <windows.h>

#include "classlib/String.h"

class CControl
{
public:
    CControl() : m_hWnd(nullptr) {}
    HWND m_hWnd;

    operator HWND() const { return m_hWnd; }
    void Attach(HWND window) { m_hWnd = window; }
    HWND Detach()
    {
        HWND window = m_hWnd;
        m_hWnd = nullptr;
        return window;
    }
    // Attaches the dialog's control with this identifier; FALSE when there is none.
    BOOL AttachDlgItem(HWND dialog, int id)
    {
        m_hWnd = ::GetDlgItem(dialog, id);
        return m_hWnd != nullptr;
    }

    void SetWindowText(const wchar_t* text) { ::SetWindowTextW(m_hWnd, text); }
    CStringW GetWindowText() const
    {
        CStringW text;
        int length = ::GetWindowTextLengthW(m_hWnd);
        wchar_t* buffer = text.GetBuffer(length);
        buffer[0] = L'\0';
        ::GetWindowTextW(m_hWnd, buffer, length + 1);
        text.ReleaseBuffer();
        return text;
    }
    BOOL EnableWindow(BOOL enable = TRUE) { return ::EnableWindow(m_hWnd, enable); }
    BOOL ShowWindow(int command) { return ::ShowWindow(m_hWnd, command); }
};

class CStatic : public CControl
{
};

class CButton : public CControl
{
public:
    int GetCheck() const { return static_cast<int>(::SendMessageW(m_hWnd, BM_GETCHECK, 0, 0)); }
    void SetCheck(int state) { ::SendMessageW(m_hWnd, BM_SETCHECK, static_cast<WPARAM>(state), 0); }
};
