// Controls of dialog templates, attached to an existing control window.
//
// A control object only names the control's window: Attach does not bind the
// window's messages and the destructor leaves the window to its dialog.
#pragma once

#include <windows.h>
#include <commctrl.h>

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

class CEdit : public CControl
{
public:
    // At most `characters` can be typed; 0 restores the control's default.
    void SetLimitText(UINT characters) { ::SendMessageW(m_hWnd, EM_SETLIMITTEXT, characters, 0); }
};

class CComboBox : public CControl
{
public:
    int GetCount() const { return static_cast<int>(::SendMessageW(m_hWnd, CB_GETCOUNT, 0, 0)); }
    int AddString(const wchar_t* text)
    {
        return static_cast<int>(::SendMessageW(m_hWnd, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)));
    }
    void ResetContent() { ::SendMessageW(m_hWnd, CB_RESETCONTENT, 0, 0); }
    // CB_ERR when nothing is selected.
    int GetCurSel() const { return static_cast<int>(::SendMessageW(m_hWnd, CB_GETCURSEL, 0, 0)); }
    int SetCurSel(int index) { return static_cast<int>(::SendMessageW(m_hWnd, CB_SETCURSEL, static_cast<WPARAM>(index), 0)); }
    // The entry's text; empty for an index outside the list.
    CStringW GetLBText(int index) const
    {
        CStringW text;
        int length = static_cast<int>(::SendMessageW(m_hWnd, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0));
        if (length == CB_ERR)
            return text;
        wchar_t* buffer = text.GetBuffer(length);
        buffer[0] = L'\0';
        ::SendMessageW(m_hWnd, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer));
        text.ReleaseBuffer();
        return text;
    }
    int SetItemData(int index, DWORD_PTR data)
    {
        return static_cast<int>(::SendMessageW(m_hWnd, CB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(data)));
    }
    DWORD_PTR GetItemData(int index) const
    {
        return static_cast<DWORD_PTR>(::SendMessageW(m_hWnd, CB_GETITEMDATA, static_cast<WPARAM>(index), 0));
    }
};

// Track bar (msctls_trackbar32).
class CSliderCtrl : public CControl
{
public:
    void SetRange(int minimum, int maximum, BOOL redraw = FALSE)
    {
        ::SendMessageW(m_hWnd, TBM_SETRANGEMIN, FALSE, minimum);
        ::SendMessageW(m_hWnd, TBM_SETRANGEMAX, redraw, maximum);
    }
    int GetRangeMin() const { return static_cast<int>(::SendMessageW(m_hWnd, TBM_GETRANGEMIN, 0, 0)); }
    int GetRangeMax() const { return static_cast<int>(::SendMessageW(m_hWnd, TBM_GETRANGEMAX, 0, 0)); }
    int GetPos() const { return static_cast<int>(::SendMessageW(m_hWnd, TBM_GETPOS, 0, 0)); }
    void SetPos(int position) { ::SendMessageW(m_hWnd, TBM_SETPOS, TRUE, position); }
};
