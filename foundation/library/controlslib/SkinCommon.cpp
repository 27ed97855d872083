/*
 * Turns a bitmap into a window region by scanning a 32-bit copy row by row and handing runs of
 * non-key pixels to a builder, which batches them as rectangles for ExtCreateRegion. It also makes
 * windows layered through a function looked up at run time, rotates raw pixels by mapping
 * destination positions back to the source, and draws a bitmap without its key colour by way of a
 * mask. The builder has to be started before rectangles are added, and flushed before its region
 * is taken. The skin methods keep no state between calls; the frame rectangles and the hover flag
 * live in their own objects.
 */
#include "foundation/library/controlslib/SkinCommon.h"

#include <cmath>
#include <cstring>

#include "foundation/library/controlslib/DIBitmap.h"

namespace {

// Starting left and top of an empty bound: the largest LONG, so the first rectangle added replaces
// it.
const LONG kNoBound = 0x7FFFFFFF;

// The rectangles of a region being built, in movable memory as ExtCreateRegion
// takes them, flushed into the result every 2000 rectangles.
class CRegionBuilder
{
public:
    CRegionBuilder() : m_memory(nullptr), m_data(nullptr), m_capacity(0) {}
    ~CRegionBuilder()
    {
        // m_data is null whenever the block is not locked, so the unlock here matches a lock still
        // held.
        if (m_data)
            ::GlobalUnlock(m_memory);
        if (m_memory)
            ::GlobalFree(m_memory);
    }

    // Must succeed before Add or Flush, which both write through m_data. After a failure the
    // destructor frees whatever was obtained.
    bool Start()
    {
        m_capacity = kGrowth;
        m_memory = ::GlobalAlloc(GMEM_MOVEABLE, Bytes(m_capacity));
        if (!m_memory)
            return false;
        m_data = static_cast<RGNDATA*>(::GlobalLock(m_memory));
        if (!m_data)
            return false;
        m_data->rdh.dwSize = sizeof(RGNDATAHEADER);
        m_data->rdh.iType = RDH_RECTANGLES;
        m_data->rdh.nRgnSize = 0;
        Reset();
        return true;
    }

    bool Add(LONG left, LONG top, LONG right, LONG bottom)
    {
        // The block is full. It is unlocked first so that GlobalReAlloc may move it, and locked
        // again afterwards because its address can change.
        if (m_data->rdh.nCount >= m_capacity) {
            ::GlobalUnlock(m_memory);
            // Cleared so that the destructor does not unlock a second time if growing fails.
            m_data = nullptr;
            // A failed GlobalReAlloc leaves the old block valid, so m_memory keeps its handle
            // until the new one is known to be good.
            HGLOBAL grown = ::GlobalReAlloc(m_memory, Bytes(m_capacity + kGrowth), GMEM_MOVEABLE);
            if (!grown)
                return false;
            m_memory = grown;
            m_capacity += kGrowth;
            m_data = static_cast<RGNDATA*>(::GlobalLock(m_memory));
            if (!m_data)
                return false;
        }
        RECT* rects = reinterpret_cast<RECT*>(m_data->Buffer);
        ::SetRect(&rects[m_data->rdh.nCount], left, top, right, bottom);
        RECT& bound = m_data->rdh.rcBound;
        if (left < bound.left) bound.left = left;
        if (top < bound.top) bound.top = top;
        if (right > bound.right) bound.right = right;
        if (bottom > bound.bottom) bound.bottom = bottom;
        // Flushing at the limit sets the count back to 0, so the next Add starts again at the
        // front of the same block.
        if (++m_data->rdh.nCount == kFlushAt)
            return Flush();
        return true;
    }

    // Makes a region of the rectangles held (an empty one when there are none)
    // and joins it to the result.
    bool Flush()
    {
        CRgn part;
        // The size passed covers the whole block; nCount in the header says how many rectangles
        // are in use.
        if (!part.Attach(::ExtCreateRegion(nullptr, Bytes(m_capacity), m_data)))
            return false;
        // The first part becomes the result itself, its handle moved over by Detach; later parts
        // are joined to it by union.
        if (m_result.m_hObject)
            ::CombineRgn(m_result, m_result, part, RGN_OR);
        else
            m_result.Attach(part.Detach());
        Reset();
        return true;
    }

    // Hands the region over to the caller. Rectangles added since the last Flush are not in it.
    HRGN Take()
    {
        return static_cast<HRGN>(m_result.Detach());
    }

private:
    static const DWORD kGrowth = 100;
    // Twenty growth steps of 100 reach this limit, where Flush empties the block, so the capacity
    // stops at 2000.
    static const DWORD kFlushAt = 2000;

    static DWORD Bytes(DWORD capacity) { return sizeof(RGNDATAHEADER) + sizeof(RECT) * capacity; }
    void Reset()
    {
        m_data->rdh.nCount = 0;
        ::SetRect(&m_data->rdh.rcBound, kNoBound, kNoBound, 0, 0);
    }

    HGLOBAL m_memory;
    RGNDATA* m_data;  // the locked block while it is locked
    DWORD m_capacity;
    CRgn m_result;
};

// SetLayeredWindowAttributes looked up at run time, as on systems without it.
typedef BOOL(WINAPI* LayeredAttributesProc)(HWND, COLORREF, BYTE, DWORD);

LayeredAttributesProc FindLayeredAttributes()
{
    // GetModuleHandleW takes no reference on the module, so there is nothing to release
    // afterwards.
    HMODULE user = ::GetModuleHandleW(L"USER32.DLL");
    if (!user)
        return nullptr;
    return reinterpret_cast<LayeredAttributesProc>(
        reinterpret_cast<void*>(::GetProcAddress(user, "SetLayeredWindowAttributes")));
}

} // namespace

// Reads the pixels from a DIB section of known layout, so the bitmap's own colour depth does not
// matter. Each run of non-key pixels in a row becomes a rectangle one pixel high; a failure in the
// builder gives null instead of a partial region.
HRGN CSkinCommon::CreateRegionFromBitmap(HBITMAP bitmap, COLORREF key) const
{
    if (!bitmap)
        return nullptr;
    HDC memory = ::CreateCompatibleDC(nullptr);
    if (!memory)
        return nullptr;
    BITMAP info = {};
    ::GetObjectW(bitmap, sizeof(info), &info);
    const int width = info.bmWidth, height = info.bmHeight;

    BITMAPINFOHEADER header = {};
    header.biSize = sizeof(header);
    header.biWidth = width;
    header.biHeight = height;  // bottom-up: the top row is the last in memory
    header.biPlanes = 1;
    header.biBitCount = 32;
    header.biCompression = BI_RGB;
    void* pixels = nullptr;
    CBitmap section;
    section.Attach(::CreateDIBSection(memory, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &pixels,
                                      nullptr, 0));
    HRGN result = nullptr;
    if (section.m_hObject) {
        HGDIOBJ oldSection = ::SelectObject(memory, section);
        HDC source = ::CreateCompatibleDC(memory);
        if (source) {
            // A bitmap can be selected into only one device context at a time, so the caller must
            // not have it selected elsewhere. GDI may batch the copy; the flush after it makes
            // sure the pixels are written before they are read through the pointer.
            HGDIOBJ oldSource = ::SelectObject(source, bitmap);
            ::BitBlt(memory, 0, 0, width, height, source, 0, 0, SRCCOPY);
            ::GdiFlush();

            BITMAP sectionInfo = {};
            ::GetObjectW(section, sizeof(sectionInfo), &sectionInfo);
            int stride = sectionInfo.bmWidthBytes;
            if (stride % 4)
                stride = (stride / 4 + 1) * 4;

            const BYTE keyRed = GetRValue(key), keyGreen = GetGValue(key), keyBlue = GetBValue(key);
            CRegionBuilder builder;
            bool ok = builder.Start();
            for (int y = 0; ok && y < height; ++y) {
                // Row 0 of the region is the last row in memory: with a height of 3, y = 0 reads
                // memory row 2 and y = 2 reads row 0.
                const BYTE* row = static_cast<const BYTE*>(pixels) + size_t(height - 1 - y) * size_t(stride);
                auto transparent = [&](int x) {
                    const BYTE* p = row + 4 * x;  // blue, green, red, unused
                    return p[2] == keyRed && p[1] == keyGreen && p[0] == keyBlue;
                };
                for (int x = 0; ok && x < width; ++x) {
                    const int start = x;
                    // Stops on a key pixel or at the row's end, so x is the exclusive right edge.
                    // With key colour only at x = 1 in a row of 3, the runs are [0, 1) and [2, 3);
                    // the outer ++x steps over the key pixel.
                    while (x < width && !transparent(x))
                        ++x;
                    if (x > start)
                        ok = builder.Add(start, y, x, y + 1);
                }
            }
            // This last flush adds the rectangles below the limit, and makes an empty region when
            // the whole bitmap is in the key colour.
            if (ok && builder.Flush())
                result = builder.Take();
            ::SelectObject(source, oldSource);
            ::DeleteDC(source);
        }
        ::SelectObject(memory, oldSection);
        // Deleted only after it was selected out, as GDI does not delete a bitmap that a device
        // context still holds.
        section.DeleteObject();
    }
    ::DeleteDC(memory);
    return result;
}

BOOL CSkinCommon::LoadImageFile(const wchar_t* path, CBitmap* bitmap) const
{
    return CDIBitmap::LoadImageFile(path, bitmap);
}

BOOL CSkinCommon::SetWindowAlpha(HWND window, BYTE alpha) const
{
    if (!window || alpha == 0)
        return FALSE;
    // Looked up before the style is touched, so a system without the function leaves the window
    // unchanged. The layered style must then be set before the attributes, which apply only to
    // layered windows.
    LayeredAttributesProc setAttributes = FindLayeredAttributes();
    if (!setAttributes)
        return FALSE;
    ::SetWindowLongPtrW(window, GWL_EXSTYLE, ::GetWindowLongPtrW(window, GWL_EXSTYLE) | WS_EX_LAYERED);
    setAttributes(window, 0, alpha, LWA_ALPHA);
    return TRUE;
}

// Only LWA_COLORKEY is passed, so the alpha argument of 0 has no effect; the result is that of the
// system call.
BOOL CSkinCommon::SetWindowColorKey(HWND window, COLORREF colour) const
{
    if (!window)
        return FALSE;
    LayeredAttributesProc setAttributes = FindLayeredAttributes();
    if (!setAttributes)
        return FALSE;
    ::SetWindowLongPtrW(window, GWL_EXSTYLE, ::GetWindowLongPtrW(window, GWL_EXSTYLE) | WS_EX_LAYERED);
    return setAttributes(window, colour, 0, LWA_COLORKEY);
}

// Walks the destination and looks up the source position for each pixel, so rotation leaves no
// gaps between pixels. The angle is in radians. The buffers must not overlap, and both must hold
// copyWidth * height pixels as well as width * height.
int CSkinCommon::RotateImage(BYTE* dst, const BYTE* src, double angle, int width, int height, int bitsPerPixel,
                             int copyWidth) const
{
    const int bytes = bitsPerPixel / 8;
    std::memcpy(dst, src, size_t(copyWidth) * size_t(height) * size_t(bytes));
    const double c = std::cos(angle), s = std::sin(angle);
    const double cx = width / 2.0, cy = height / 2.0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double dx = x - cx, dy = y - cy;
            double sx = cx + dy * s + dx * c;
            double sy = cy + dy * c - dx * s;
            // Pulls positions just around the centre onto the centre pixel: with width 4, cx is
            // 2.0 and a value between 1.5 and 2 becomes 2.
            if (int(cx + 0.5) > sx && sx > cx - 0.5)
                sx = int(cx);
            if (int(cy + 0.5) > sy && sy > cy - 0.5)
                sy = int(cy);
            // Rounds to the nearest pixel before the cast cuts the fraction off: 2.7 becomes 3.2
            // and then 3, while 2.3 stays and gives 2.
            if (int(sx + 0.5) > int(sx))
                sx += 0.5;
            if (int(sy + 0.5) > int(sy))
                sy += 0.5;
            const int ix = int(sx), iy = int(sy);
            if (ix >= 0 && ix < width && iy >= 0 && iy < height)
                std::memcpy(dst + (size_t(y) * width + x) * bytes, src + (size_t(iy) * width + ix) * bytes,
                            size_t(bytes));
        }
    }
    return 0;
}

BOOL CSkinCommon::DrawTransparentBitmap(CBitmap* bitmap, HDC dc, int x, int y, COLORREF key) const
{
    if (!bitmap || !bitmap->GetSafeHandle() || !dc)
        return FALSE;
    BITMAP info = {};
    bitmap->GetBitmap(&info);
    const int w = info.bmWidth, h = info.bmHeight;

    // The result is put together off screen and reaches dc in one copy. Where the mask is 1, back
    // keeps the destination and image turns black; where it is 0, back turns black and image keeps
    // the picture. Joining the two with OR then gives the right pixel in both cases. The mask has
    // to be made before image is blacked out, as it is derived from it.
    HDC image = ::CreateCompatibleDC(dc), source = ::CreateCompatibleDC(dc);
    HDC mask = ::CreateCompatibleDC(dc), back = ::CreateCompatibleDC(dc);
    CBitmap imageBits, maskBits, backBits;
    imageBits.CreateCompatibleBitmap(dc, w, h);
    // One bit per pixel, since the conversion from colour to monochrome is what compares each
    // pixel with the background colour.
    maskBits.Attach(::CreateBitmap(w, h, 1, 1, nullptr));
    backBits.CreateCompatibleBitmap(dc, w, h);
    HGDIOBJ oldImage = ::SelectObject(image, imageBits);
    HGDIOBJ oldSource = ::SelectObject(source, bitmap->GetSafeHandle());
    HGDIOBJ oldMask = ::SelectObject(mask, maskBits);
    HGDIOBJ oldBack = ::SelectObject(back, backBits);

    // The solid fill also leaves the key as the background colour, which the
    // copy into the monochrome mask turns into 1.
    const RECT all = {0, 0, w, h};
    ::SetBkColor(image, key);
    ::ExtTextOutW(image, 0, 0, ETO_OPAQUE, &all, nullptr, 0, nullptr);
    ::BitBlt(image, 0, 0, w, h, source, 0, 0, SRCCOPY);
    ::BitBlt(mask, 0, 0, w, h, image, 0, 0, SRCCOPY);
    ::BitBlt(back, 0, 0, w, h, dc, x, y, SRCCOPY);
    ::BitBlt(back, 0, 0, w, h, mask, 0, 0, SRCAND);
    ::BitBlt(image, 0, 0, w, h, mask, 0, 0, 0x220326);  // image AND NOT mask
    ::BitBlt(back, 0, 0, w, h, image, 0, 0, SRCPAINT);
    ::BitBlt(dc, x, y, w, h, back, 0, 0, SRCCOPY);

    ::SelectObject(image, oldImage);
    ::SelectObject(source, oldSource);
    ::SelectObject(mask, oldMask);
    ::SelectObject(back, oldBack);
    imageBits.DeleteObject();
    maskBits.DeleteObject();
    backBits.DeleteObject();
    ::DeleteDC(image);
    ::DeleteDC(source);
    ::DeleteDC(mask);
    ::DeleteDC(back);
    return TRUE;
}

CBitmapMap::CBitmapMap() {}

void CBitmapMap::SetRect(int index, int left, int top, int right, int bottom)
{
    if (index < 0 || index >= PieceCount)
        return;
    m_rect[index].SetRect(left, top, right, bottom);
}

int CBitmapMap::GetWidth(int index) const
{
    // The right edge is exclusive, so 208 to 234 gives a width of 26.
    return index >= 0 && index < PieceCount ? m_rect[index].Width() : 0;
}

int CBitmapMap::GetHeight(int index) const
{
    return index >= 0 && index < PieceCount ? m_rect[index].Height() : 0;
}

// Asking does not set the flag: it turns true only through Enter. A null window leaves it as it
// was.
void CMouseHover::Track(HWND window)
{
    if (!window)
        return;
    if (!::IsWindowEnabled(window)) {
        m_hovering = false;
        return;
    }
    TRACKMOUSEEVENT track = {};
    track.cbSize = sizeof(track);
    track.dwFlags = TME_HOVER | TME_LEAVE;
    track.hwndTrack = window;
    track.dwHoverTime = 10;
    ::TrackMouseEvent(&track);
}
