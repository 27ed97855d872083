/*
 * Switches the layered style of a window and keeps two separate pictures, a GDI bitmap and a heap
 * copy of image bits. SetColorKey and SetAlpha share SetLayered, which needs the function pointer
 * looked up by the first constructor: before any CMaskWindow exists they return 0. Either picture
 * is created on first use, reused afterwards and released by the destructor.
 */
#include "foundation/MaskWindow.h"

#include <cstdlib>
#include <cstring>

namespace {

typedef BOOL(WINAPI* SetLayeredWindowAttributesFn)(HWND, COLORREF, BYTE, DWORD);

// Looked up once by the first constructor; null where the system lacks it.
SetLayeredWindowAttributesFn g_setLayered = nullptr;
bool g_lookedUp = false;

}  // namespace

CMaskWindow::CMaskWindow() : m_header(), m_image(nullptr)
{
    if (!g_lookedUp) {
        g_lookedUp = true;
        if (HMODULE user32 = GetModuleHandleW(L"USER32.DLL"))
            g_setLayered = reinterpret_cast<SetLayeredWindowAttributesFn>(
                reinterpret_cast<void*>(GetProcAddress(user32, "SetLayeredWindowAttributes")));
    }
}

CMaskWindow::~CMaskWindow()
{
    FreeImage();
    DeleteBitmap();
}

int CMaskWindow::SetLayered(HWND window, COLORREF colour, BYTE alpha, DWORD flags, BOOL on)
{
    if (g_setLayered == nullptr)
        return 0;
    LONG_PTR style = GetWindowLongPtrW(window, GWL_EXSTYLE);
    if (on) {
        // The style comes first, since the system refuses attributes for a window that is not
        // layered.
        SetWindowLongPtrW(window, GWL_EXSTYLE, style | WS_EX_LAYERED);
        return g_setLayered(window, colour, alpha, flags);
    }
    SetWindowLongPtrW(window, GWL_EXSTYLE, style & ~static_cast<LONG_PTR>(WS_EX_LAYERED));
    return RedrawWindow(window, nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_FRAME | RDW_ALLCHILDREN);
}

int CMaskWindow::SetColorKey(HWND window, COLORREF colour, BOOL on)
{
    return SetLayered(window, colour, 0, LWA_COLORKEY, on);
}

int CMaskWindow::SetAlpha(HWND window, int alpha, BOOL on)
{
    return SetLayered(window, 0, static_cast<BYTE>(alpha & 0xFF), LWA_ALPHA, on);
}

int CMaskWindow::SetBitmap(HDC dc, const BITMAPINFO* info, const void* bits)
{
    if (m_bitmap.m_hObject != nullptr) {
        // The height is negative for a top-down image, but the number of scan lines must be
        // positive.
        SetDIBits(dc, m_bitmap, 0, static_cast<UINT>(std::abs(info->bmiHeader.biHeight)), bits, info,
                  DIB_RGB_COLORS);
        return 1;
    }
    m_bitmap.Attach(CreateDIBitmap(dc, &info->bmiHeader, CBM_INIT, bits, info, DIB_RGB_COLORS));
    return m_bitmap.m_hObject != nullptr;
}

void CMaskWindow::DeleteBitmap()
{
    m_bitmap.DeleteObject();
}

int CMaskWindow::StoreImage(const BITMAPINFOHEADER* header, const void* bits)
{
    DWORD size = header->biSizeImage;
    if (m_image == nullptr) {
        // malloc(0) may return null, which would look like a failure.
        m_image = std::malloc(size != 0 ? size : 1);
        if (m_image == nullptr)
            return 0;
        m_header = *header;
    } else if (m_header.biSizeImage < size) {
        // A failed realloc leaves the old block valid, so m_image keeps it until the new one is
        // certain.
        void* grown = std::realloc(m_image, size);
        if (grown == nullptr)
            return 0;
        m_image = grown;
        m_header = *header;
    }
    std::memcpy(m_image, bits, size);
    return 1;
}

void CMaskWindow::FreeImage()
{
    std::free(m_image);
    // Null makes the next StoreImage allocate afresh and a repeated FreeImage harmless.
    m_image = nullptr;
}
