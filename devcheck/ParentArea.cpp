/*
 * Converts between a control and its parent, so that the parent can paint behind it.
 */
#include "devcheck/ParentArea.h"

RECT RectInParent(HWND control)
{
    RECT rect = {};
    GetWindowRect(control, &rect);
    // Two points make up the rectangle's corners.
    MapWindowPoints(HWND_DESKTOP, GetParent(control), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

void RedrawParentArea(HWND control)
{
    HWND parent = GetParent(control);
    if (parent == nullptr)
        return;
    RECT rect = RectInParent(control);
    RedrawWindow(parent, &rect, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

void PaintParentBackground(HWND control, HDC dc)
{
    HWND parent = GetParent(control);
    if (parent == nullptr)
        return;
    POINT origin = {0, 0};
    MapWindowPoints(control, parent, &origin, 1);
    POINT old;
    // For a control at (30, 40), what the parent draws at (30, 40) lands on the control's (0, 0).
    OffsetWindowOrgEx(dc, origin.x, origin.y, &old);
    SendMessageW(parent, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    SetWindowOrgEx(dc, old.x, old.y, nullptr);
}
