// The level meter: a picture frame (left, middle and right thirds of one
// bitmap, the middle repeated) with a coloured bar inside it.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include "classlib/window/Types.h"
#include "classlib/window/Wnd.h"

class CProgressSkin : public CWnd
{
public:
    CProgressSkin() : m_frameBitmap(nullptr), m_barColour(RGB(0, 0, 255)) {}

    // A progress bar (msctls_progress32).
    BOOL Create(DWORD style, const RECT& rect, HWND parent, UINT id);
    void SetRange(int lower, int upper) { SendMessage(PBM_SETRANGE32, lower, upper); }
    void SetPos(int position) { SendMessage(PBM_SETPOS, position); }
    int GetPos() { return static_cast<int>(SendMessage(PBM_GETPOS)); }

    // The bar's width for a position inside a range over an inner width.
    static int BarWidth(int position, int lower, int upper, int innerWidth);

    HBITMAP m_frameBitmap;  // not owned; nothing is drawn without it
    CRect m_barMargins;     // insets of the bar from the left, top, right and bottom edges
    COLORREF m_barColour;

protected:
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    bool OnReflectedMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    void Paint(HDC dc);
};
