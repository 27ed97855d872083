/*
 * Draws a Windows progress bar control as a skinned level meter. The control itself keeps the
 * range, position, text and font, and Paint asks it for them, so nothing is stored twice.
 * OnMessage takes over painting and erasing and leaves the other messages to CWnd. Paint draws the
 * frame first, then the bar, then the text on top.
 */
#include "devcheck/ProgressSkin.h"

#include <commctrl.h>

#include "classlib/String.h"
#include "classlib/window/Gdi.h"

BOOL CProgressSkin::Create(DWORD style, const RECT& rect, HWND parent, UINT id)
{
    return CreateEx(0, PROGRESS_CLASSW, L"", style | WS_CHILD, rect, parent, id);
}

int CProgressSkin::BarWidth(int position, int lower, int upper, int innerWidth)
{
    if (upper <= lower || innerWidth <= 0)
        return 0;
    // Computed in double so the product cannot overflow an int: position 30 in 0..100 over 200
    // pixels gives 60. Positions outside the range are clamped to 0 or the full width.
    const int width = static_cast<int>(static_cast<double>(position - lower) * innerWidth / (upper - lower));
    return width < 0 ? 0 : (width > innerWidth ? innerWidth : width);
}

bool CProgressSkin::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(m_hWnd, &paint);
        Paint(dc);
        EndPaint(m_hWnd, &paint);
        result = 0;
        return true;
    }
    // Claims the erase without drawing, so the background does not flash before the picture is
    // painted.
    case WM_ERASEBKGND:
        result = TRUE;
        return true;
    }
    return CWnd::OnMessage(message, wParam, lParam, result);
}

bool CProgressSkin::OnReflectedMessage(UINT message, WPARAM, LPARAM lParam, LRESULT& result)
{
    if (message == WM_NOTIFY && reinterpret_cast<const NMHDR*>(lParam)->code == NM_CUSTOMDRAW) {
        result = CDRF_DODEFAULT;
        return true;
    }
    return false;
}

void CProgressSkin::Paint(HDC dc)
{
    BITMAP frame = {};
    if (m_frameBitmap == nullptr || GetObjectW(m_frameBitmap, sizeof(frame), &frame) == 0)
        return;
    RECT client;
    GetClientRect(&client);
    const int width = client.right, height = client.bottom;
    const int part = frame.bmWidth / 3;
    const int rows = height < frame.bmHeight ? height : frame.bmHeight;
    HDC picture = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(picture, m_frameBitmap);
    BitBlt(dc, 0, 0, part, rows, picture, 0, 0, SRCCOPY);
    // Fills the gap between the end pieces, cutting the last copy short: with a width of 100 and a
    // part of 30, copies start at 30 and 60, the second 10 wide. The part > 0 test keeps a bitmap
    // narrower than 3 pixels from looping for ever.
    for (int x = part; part > 0 && x < width - part; x += part) {
        const int span = x + part <= width - part ? part : width - part - x;
        BitBlt(dc, x, 0, span, rows, picture, part, 0, SRCCOPY);
    }
    BitBlt(dc, width - part, 0, part, rows, picture, 2 * part, 0, SRCCOPY);
    SelectObject(picture, old);
    DeleteDC(picture);

    PBRANGE range = {};
    SendMessage(PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range));
    RECT bar = {m_barMargins.left, m_barMargins.top, width - m_barMargins.right, height - m_barMargins.bottom};
    bar.right = bar.left + BarWidth(static_cast<int>(SendMessage(PBM_GETPOS)), range.iLow, range.iHigh,
                                    bar.right - bar.left);
    if (bar.right > bar.left && bar.bottom > bar.top) {
        CBrush brush(m_barColour);
        FillRect(dc, &bar, brush);
    }

    CStringW text;
    GetWindowText(text);
    if (!text.IsEmpty()) {
        const int savedDc = SaveDC(dc);
        SetBkMode(dc, TRANSPARENT);
        if (HFONT font = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT)))
            SelectObject(dc, font);
        DrawTextW(dc, text.GetString(), text.GetLength(), &client, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        RestoreDC(dc, savedDc);
    }
}
