// Skinned controls show their parent's background through themselves: when
// one changes, the parent repaints the control's area at once, background
// first, then every child there.
#pragma once

#include <windows.h>

// The control's rectangle in its parent's client coordinates.
RECT RectInParent(HWND control);
void RedrawParentArea(HWND control);

// Paints the parent's background (its WM_ERASEBKGND) under the control into
// the control's context, so that the control can draw over it.
void PaintParentBackground(HWND control, HDC dc);
