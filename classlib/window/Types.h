// Value types of the window layer: a point, a size and a rectangle that are
// the system's own structures with a few conveniences, so they pass to Win32
// wherever a POINT, SIZE or RECT is asked for.
#pragma once

#include <windows.h>

// Each class adds neither a data member nor a virtual function, so an object keeps the exact
// layout of the structure it derives from. The constructors and comparisons take the plain
// structure, so what a Win32 call filled in converts or compares directly. CRect stores edges, not
// a size, and computes its CSize and CPoint results from them on request.
class CPoint : public POINT
{
public:
    CPoint() { x = 0; y = 0; }
    CPoint(int xValue, int yValue) { x = xValue; y = yValue; }
    CPoint(const POINT& point) { x = point.x; y = point.y; }

    bool operator==(const POINT& other) const { return x == other.x && y == other.y; }
    bool operator!=(const POINT& other) const { return !(*this == other); }
};

class CSize : public SIZE
{
public:
    CSize() { cx = 0; cy = 0; }
    CSize(int width, int height) { cx = width; cy = height; }
    CSize(const SIZE& size) { cx = size.cx; cy = size.cy; }

    bool operator==(const SIZE& other) const { return cx == other.cx && cy == other.cy; }
    bool operator!=(const SIZE& other) const { return !(*this == other); }
};

class CRect : public RECT
{
public:
    CRect() { SetRectEmpty(); }
    CRect(int l, int t, int r, int b) { left = l; top = t; right = r; bottom = b; }
    CRect(const RECT& rect) { ::CopyRect(this, &rect); }
    // Turns a size into edges: a corner at (10, 20) with a size of 30 by 40 gives right 40 and
    // bottom 60.
    CRect(const POINT& topLeft, const SIZE& size)
    {
        left = topLeft.x;
        top = topLeft.y;
        right = left + size.cx;
        bottom = top + size.cy;
    }

    operator LPRECT() { return this; }
    operator LPCRECT() const { return this; }

    // Negative while the edges are swapped: left 50 and right 10 give -40 until NormalizeRect
    // exchanges them.
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    CSize Size() const { return CSize(Width(), Height()); }
    CPoint TopLeft() const { return CPoint(left, top); }
    CPoint BottomRight() const { return CPoint(right, bottom); }
    // Integer division drops the fraction towards zero: edges 10 and 15 give 12.
    CPoint CenterPoint() const { return CPoint((left + right) / 2, (top + bottom) / 2); }

    BOOL IsRectEmpty() const { return ::IsRectEmpty(this); }
    // The right and bottom edges lie outside: in (0, 0, 10, 10) the point (9, 9) is inside and
    // (10, 9) is not.
    BOOL PtInRect(const POINT& point) const { return ::PtInRect(this, point); }
    void SetRect(int l, int t, int r, int b) { ::SetRect(this, l, t, r, b); }
    void SetRectEmpty() { ::SetRectEmpty(this); }
    void OffsetRect(int dx, int dy) { ::OffsetRect(this, dx, dy); }
    // Moves both opposite edges, so the width grows by twice dx; negative values shrink the
    // rectangle.
    void InflateRect(int dx, int dy) { ::InflateRect(this, dx, dy); }
    void NormalizeRect()
    {
        if (left > right) { LONG t = left; left = right; right = t; }
        if (top > bottom) { LONG t = top; top = bottom; bottom = t; }
    }

    bool operator==(const RECT& other) const { return ::EqualRect(this, &other) != FALSE; }
    bool operator!=(const RECT& other) const { return !(*this == other); }
};
