// The skin toolkit's common base and its frame map.
//
// CSkinCommon is a stateless mix-in of the skinned dialog and the skinned
// button: it turns a bitmap into a window region by a key colour, loads a
// picture file into a GDI bitmap, makes a window layered, and rotates a raw
// pixel buffer. CBitmapMap holds the eight source rectangles that cut a skin
// bitmap into the pieces of a window frame. CMouseHover keeps whether the
// mouse rests on a skinned window.
#pragma once

#include <windows.h>

#include "classlib/window/Gdi.h"
#include "classlib/window/Types.h"

// Transparent pixels of every skin bitmap.
const COLORREF kSkinKeyColour = RGB(255, 0, 255);

class CSkinCommon
{
public:
    CSkinCommon() {}
    virtual ~CSkinCommon() {}

    // A region of every pixel not in the key colour; the caller owns it. Null
    // without a bitmap or when no memory context or DIB section can be made.
    HRGN CreateRegionFromBitmap(HBITMAP bitmap, COLORREF key) const;
    BOOL LoadImageFile(const wchar_t* path, CBitmap* bitmap) const;
    BOOL SetWindowAlpha(HWND window, BYTE alpha) const;
    BOOL SetWindowColorKey(HWND window, COLORREF colour) const;
    // Rotates an unpadded row-major buffer about its centre (nearest neighbour);
    // destination pixels without a source keep the source's value there.
    int RotateImage(BYTE* dst, const BYTE* src, double angle, int width, int height, int bitsPerPixel,
                    int copyWidth) const;

protected:
    // Copies the bitmap to (x, y) leaving the key-coloured pixels' background.
    BOOL DrawTransparentBitmap(CBitmap* bitmap, HDC dc, int x, int y, COLORREF key) const;
};

class CBitmapMap
{
public:
    // Pieces of a window frame, by index.
    enum Piece {
        TopEdge = 0,
        BottomEdge = 1,
        LeftEdge = 2,
        RightEdge = 3,
        TopLeft = 4,
        TopRight = 5,
        BottomLeft = 6,
        BottomRight = 7,
        PieceCount = 8
    };

    CBitmapMap();
    virtual ~CBitmapMap() {}

    // An index outside 0..7 is ignored.
    void SetRect(int index, int left, int top, int right, int bottom);
    // 0 for an index outside 0..7.
    int GetWidth(int index) const;
    int GetHeight(int index) const;

    // Source rectangles in the skin bitmap's coordinates (origin top-left).
    CRect m_rect[PieceCount];
};

// Whether the mouse rests on a window. The system sends WM_MOUSEHOVER and
// WM_MOUSELEAVE only once asked, and each ask ends with its message, so the
// window asks again on every mouse move.
class CMouseHover
{
public:
    CMouseHover() : m_hovering(false) {}

    // Asks for WM_MOUSEHOVER after a 10 ms rest and for WM_MOUSELEAVE. A
    // disabled window cannot be hovered: nothing is asked, and the hover ends.
    void Track(HWND window);
    // On WM_MOUSEHOVER and WM_MOUSELEAVE.
    void Enter() { m_hovering = true; }
    void Leave() { m_hovering = false; }
    bool IsHovering() const { return m_hovering; }

private:
    bool m_hovering;
};
