// A window of the class layer: one object owns one window handle.
//
// Every member is one Win32 call on m_hWnd. A class derived from CWnd reads
// its messages in one place, an override of OnMessage that switches on the
// message, calls a typed handler and returns true; whatever it leaves goes
// to its base class's OnMessage and then to the window's default procedure.
//
// Owner-draw, colour and notification messages (WM_DRAWITEM, WM_CTLCOLOR...,
// WM_NOTIFY) that a parent's OnMessage leaves go on to the child control they
// concern, when this layer made that child: its OnReflectedMessage may answer
// them, so that a control draws and colours itself.
//
// Windows that this layer creates (CreateEx, dialogs) are bound to their
// object before their first message, so even WM_NCCREATE and WM_CREATE of a
// dialog reach OnMessage. The binding ends with WM_NCDESTROY, after which
// PostNcDestroy runs (an object that owns itself may delete itself there).
#pragma once

#include <windows.h>

#include "classlib/String.h"
#include "classlib/window/Types.h"

class CWnd
{
public:
    CWnd() : m_hWnd(nullptr), m_superProc(nullptr) {}
    // Destroys the window if the object still owns one.
    virtual ~CWnd();
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    HWND m_hWnd;

    operator HWND() const { return m_hWnd; }
    HWND GetSafeHwnd() const { return m_hWnd; }

    // The object of a window this layer created, or null for any other window.
    static CWnd* FromHandlePermanent(HWND window);

    // className null: the layer's own plain window class. parent HWND_MESSAGE
    // makes a message-only window, which needs no display.
    BOOL CreateEx(DWORD exStyle, const wchar_t* className, const wchar_t* title, DWORD style,
                  const RECT& rect, HWND parent, UINT_PTR idOrMenu);
    virtual BOOL DestroyWindow();

    BOOL IsWindow() const { return m_hWnd != nullptr && ::IsWindow(m_hWnd); }
    BOOL ShowWindow(int command) { return ::ShowWindow(m_hWnd, command); }
    BOOL UpdateWindow() { return ::UpdateWindow(m_hWnd); }
    BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
    BOOL EnableWindow(BOOL enable = TRUE) { return ::EnableWindow(m_hWnd, enable); }
    BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
    BOOL IsIconic() const { return ::IsIconic(m_hWnd); }
    void SetWindowText(const wchar_t* text) { ::SetWindowTextW(m_hWnd, text); }
    void GetWindowText(CStringW& text) const;
    BOOL MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE)
    {
        return ::MoveWindow(m_hWnd, x, y, width, height, repaint);
    }
    BOOL SetWindowPos(HWND insertAfter, int x, int y, int width, int height, UINT flags)
    {
        return ::SetWindowPos(m_hWnd, insertAfter, x, y, width, height, flags);
    }
    void GetClientRect(LPRECT rect) const { ::GetClientRect(m_hWnd, rect); }
    void GetWindowRect(LPRECT rect) const { ::GetWindowRect(m_hWnd, rect); }
    BOOL CenterWindow(HWND alternateOwner = nullptr);
    HWND GetDlgItem(int id) const { return ::GetDlgItem(m_hWnd, id); }
    void SetDlgItemText(int id, const wchar_t* text) { ::SetDlgItemTextW(m_hWnd, id, text); }
    void GetDlgItemText(int id, CStringW& text) const;
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0)
    {
        return ::SendMessageW(m_hWnd, message, wParam, lParam);
    }
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0)
    {
        return ::PostMessageW(m_hWnd, message, wParam, lParam);
    }
    HICON SetIcon(HICON icon, BOOL big)
    {
        return reinterpret_cast<HICON>(SendMessage(WM_SETICON, big ? ICON_BIG : ICON_SMALL,
                                                   reinterpret_cast<LPARAM>(icon)));
    }
    DWORD GetStyle() const { return static_cast<DWORD>(::GetWindowLongPtrW(m_hWnd, GWL_STYLE)); }
    DWORD GetExStyle() const { return static_cast<DWORD>(::GetWindowLongPtrW(m_hWnd, GWL_EXSTYLE)); }
    // Removes, then adds extended style bits; SWP flags other than 0 apply them to the frame.
    BOOL ModifyStyleEx(DWORD remove, DWORD add, UINT swpFlags = 0);
    void Invalidate(BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, nullptr, erase); }
    BOOL RedrawWindow(const RECT* update, HRGN region, UINT flags)
    {
        return ::RedrawWindow(m_hWnd, update, region, flags);
    }
    UINT_PTR SetTimer(UINT_PTR id, UINT elapse) { return ::SetTimer(m_hWnd, id, elapse, nullptr); }
    BOOL KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }

protected:
    // The message map of the class (see the header's opening comment).
    virtual bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
    // The window's own default processing of a message (for a dialog, the
    // system's dialog processing).
    LRESULT Default(UINT message, WPARAM wParam, LPARAM lParam);
    // After the window is gone and the object no longer holds it.
    virtual void PostNcDestroy() {}
    // A message about this control that its parent left (see the header's
    // opening comment); true when answered in result.
    virtual bool OnReflectedMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) { return false; }

    // The next window this thread creates between the two calls is bound to
    // this object from its first message on. Derived classes that create
    // windows through other Win32 calls (dialogs) bracket the call with them.
    void BeginCreate();
    void EndCreate();

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK CreationHook(int code, WPARAM wParam, LPARAM lParam);
    static bool ReflectToChild(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
    void Bind(HWND window);

    WNDPROC m_superProc;  // the procedure the window had before it was bound
};
