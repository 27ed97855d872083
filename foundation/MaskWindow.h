// A base for windows that are layered: transparent through a colour key or
// a uniform alpha. It can also hold a bitmap and a copy of an image.
#pragma once

#include <windows.h>

#include "classlib/window/Gdi.h"

class CMaskWindow
{
public:
    CMaskWindow();
    virtual ~CMaskWindow();
    CMaskWindow(const CMaskWindow&) = delete;
    CMaskWindow& operator=(const CMaskWindow&) = delete;

    // 0 without the system's SetLayeredWindowAttributes. On: layered with the
    // key colour, the system's result. Off: no longer layered, redrawn whole.
    static int SetColorKey(HWND window, COLORREF colour, BOOL on);
    static int SetAlpha(HWND window, int alpha, BOOL on);

    int SetBitmap(HDC dc, const BITMAPINFO* info, const void* bits);
    void DeleteBitmap();
    int StoreImage(const BITMAPINFOHEADER* header, const void* bits);
    void FreeImage();

    HBITMAP GetBitmap() const { return m_bitmap; }
    const void* GetImage() const { return m_image; }

private:
    static int SetLayered(HWND window, COLORREF colour, BYTE alpha, DWORD flags, BOOL on);

    CBitmap m_bitmap;
    BITMAPINFOHEADER m_header;
    void* m_image;
};
