/*
 * Holds one bitmap in two heap blocks, the header with its colour table and the pixel rows, plus a
 * logical palette at 8 bits or fewer. Every loader ends in CreateFromBitmap, which copies a GDI
 * bitmap through GetDIBits, or in Read, which checks and parses BMP data; both then rebuild the
 * palette from the new colour table. The drawing methods select that palette, pass the rows to GDI
 * and put the old palette back. Rows run bottom-up and are padded to 4 bytes once loaded.
 */
#include "foundation/library/controlslib/DIBitmap.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "foundation/Utils.h"
#include "foundation/library/controlslib/BmpFormat.h"

// NumColors and Write cast between these two header types and Read copies one over the other byte
// for byte, so their sizes have to match.
static_assert(sizeof(BITMAPINFOHEADER) == sizeof(bmp::InfoHeader), "info header layouts agree");
static_assert(sizeof(BITMAPFILEHEADER) == sizeof(bmp::FileHeader), "file header layouts agree");

namespace {

void Trace(const char* text)
{
    ::OutputDebugStringA(text);
}

} // namespace

// Copies the owner's colour table into a LOGPALETTE and attaches the resulting GDI palette. The
// owner's m_pInfo must already be set and its colour table filled, because both the entry count
// and the colours are read from there.
CDIBitmap::CBmpPalette::CBmpPalette(CDIBitmap* bitmap)
{
    int n = bitmap->GetNumColors();
    if (n > 256)
        n = 256; // the colour table holds no more
    // LOGPALETTE already contains one entry, so only n - 1 more are added: 16 colours need the
    // structure plus 15 entries. The test on n keeps the count from going negative for an empty
    // table.
    const size_t bytes = sizeof(LOGPALETTE) + sizeof(PALETTEENTRY) * (n > 0 ? n - 1 : 0);
    LOGPALETTE* log = static_cast<LOGPALETTE*>(std::calloc(1, bytes));
    if (!log)
        return;
    log->palVersion = 0x300;
    log->palNumEntries = WORD(n);
    const RGBQUAD* table = bitmap->GetColorTable();
    for (int i = 0; i < n; ++i) {
        // RGBQUAD stores blue first and PALETTEENTRY stores red first, so the entries are copied
        // field by field and not as a block.
        log->palPalEntry[i].peRed = table[i].rgbRed;
        log->palPalEntry[i].peGreen = table[i].rgbGreen;
        log->palPalEntry[i].peBlue = table[i].rgbBlue;
        log->palPalEntry[i].peFlags = 0;
    }
    Attach(::CreatePalette(log));
    std::free(log);
}

CDIBitmap::CDIBitmap() : m_pInfo(nullptr), m_pBits(nullptr), m_pPalette(nullptr), m_bPadded(0) {}

CDIBitmap::~CDIBitmap()
{
    DeleteData();
}

// Frees all three parts and nulls the pointers, so it can be called repeatedly and the object can
// be loaded again afterwards.
void CDIBitmap::DeleteData()
{
    std::free(m_pInfo);
    std::free(m_pBits);
    delete m_pPalette;
    m_pInfo = nullptr;
    m_pBits = nullptr;
    m_pPalette = nullptr;
}

BOOL CDIBitmap::DeleteObject()
{
    DeleteData();
    return TRUE;
}

int CDIBitmap::GetPaletteSize() const
{
    return int(bmp::PaletteEntries(m_pInfo->biBitCount));
}

int CDIBitmap::NumColors(const BITMAPINFOHEADER* info)
{
    return int(bmp::NumColours(*reinterpret_cast<const bmp::InfoHeader*>(info)));
}

int CDIBitmap::PackedRowBytes(int bits, int width)
{
    return int(bmp::PackedRowBytes(uint32_t(bits), uint32_t(width)));
}

int CDIBitmap::PaddedRowBytes(int bits, int width)
{
    return int(bmp::PaddedRowBytes(uint32_t(bits), uint32_t(width)));
}

// Replaces any earlier palette with one built from the current colour table. It returns FALSE for
// an empty bitmap and for depths above 8 bits, where having no palette is the normal state and not
// an error.
BOOL CDIBitmap::MakePalette()
{
    DeletePalette();
    if (m_pInfo && m_pInfo->biBitCount <= 8)
        m_pPalette = new CBmpPalette(this);
    return m_pPalette != nullptr;
}

void CDIBitmap::DeletePalette()
{
    delete m_pPalette;
    m_pPalette = nullptr;
}

// Converts a GDI bitmap into this object's own memory. Depths up to 8 bits are kept and anything
// deeper becomes 24 bits, so a 32-bit source ends up as 3 bytes a pixel. Any failure inside the
// try block is thrown to the single handler below, which does the cleanup.
BOOL CDIBitmap::CreateFromBitmap(HDC dc, CBitmap* bitmap)
{
    try {
        BITMAP bm{};
        if (!bitmap || !bitmap->GetBitmap(&bm))
            throw std::runtime_error("could not read the bitmap\n");
        const int bits = bm.bmBitsPixel <= 8 ? bm.bmBitsPixel : 24;
        const int height = bm.bmHeight < 0 ? -bm.bmHeight : bm.bmHeight;
        std::free(m_pBits);
        // Low depths get room for 8 bits a pixel, which is at least what their own rows need. At
        // 24 bits and width 5 a row takes 15 bytes padded to 16. The extra byte keeps the request
        // above zero.
        m_pBits = static_cast<BYTE*>(std::malloc(size_t(PaddedRowBytes(bm.bmBitsPixel <= 8 ? 8 : 24, bm.bmWidth)) * height + 1));
        if (!m_pBits)
            throw std::runtime_error("could not allocate data storage\n");
        const int entries = int(bmp::PaletteEntries(uint32_t(bm.bmBitsPixel)));
        std::free(m_pInfo);
        m_pInfo = static_cast<BITMAPINFOHEADER*>(std::calloc(1, sizeof(BITMAPINFOHEADER) + 4 * entries));
        if (!m_pInfo)
            throw std::runtime_error("could not allocate BITMAPINFO struct\n");
        m_pInfo->biSize = sizeof(BITMAPINFOHEADER);
        m_pInfo->biWidth = bm.bmWidth;
        // A positive height asks GetDIBits for bottom-up rows, the order on which the source
        // offsets in DrawPart and DrawRect depend.
        m_pInfo->biHeight = height;
        m_pInfo->biPlanes = bm.bmPlanes;
        m_pInfo->biBitCount = WORD(bits);
        m_pInfo->biCompression = BI_RGB;
        m_pInfo->biSizeImage = DWORD(PaddedRowBytes(bm.bmBitsPixel, bm.bmWidth) * height);
        // This call also writes the colour table behind the header, which is why that block was
        // allocated with the entries included. It returns the number of lines copied, so anything
        // but the full height counts as failure.
        if (::GetDIBits(dc, static_cast<HBITMAP>(bitmap->m_hObject), 0, UINT(height), m_pBits,
                        reinterpret_cast<BITMAPINFO*>(m_pInfo), DIB_RGB_COLORS) != height)
            throw std::runtime_error("call to GetDIBits did not return full number of requested scan lines\n");
    } catch (const std::exception& e) {
        char text[512];
        std::snprintf(text, sizeof(text), "CDIBitmap::CreateFromBitmap(): %s\n", e.what());
        Trace(text);
        // Both blocks go, whichever step failed, so a failed call never leaves a header without
        // pixels. Either pointer may be null here, which free accepts.
        std::free(m_pBits);
        std::free(m_pInfo);
        m_pBits = nullptr;
        m_pInfo = nullptr;
        return FALSE;
    }
    // The palette can only be built now, since GetDIBits has just filled the colour table it
    // reads.
    MakePalette();
    m_bPadded = 1;
    return TRUE;
}

BOOL CDIBitmap::LoadResourceBitmap(UINT id)
{
    // LR_CREATEDIBSECTION keeps the resource's own colour depth; without it the bitmap would be
    // converted to suit the display.
    HANDLE loaded = ::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION);
    if (!loaded)
        return FALSE;
    CBitmap bitmap;
    bitmap.Attach(loaded);
    HDC dc = ::GetDC(::GetDesktopWindow());
    const BOOL ok = CreateFromBitmap(dc, &bitmap);
    ::ReleaseDC(::GetDesktopWindow(), dc);
    return ok; // the bitmap object deletes the loaded bitmap
}

BOOL CDIBitmap::LoadPicture(const wchar_t* path)
{
    CBitmap bitmap;
    if (!LoadImageFile(path, &bitmap))
        return FALSE;
    HDC dc = ::GetDC(::GetDesktopWindow());
    const BOOL ok = CreateFromBitmap(dc, &bitmap);
    ::ReleaseDC(::GetDesktopWindow(), dc);
    return ok;
}

BOOL CDIBitmap::LoadImageFile(const wchar_t* path, CBitmap* bitmap)
{
    if (!bitmap)
        return FALSE;
    // A copy the bitmap object owns (the picture that loaded it is gone).
    HBITMAP copy = LoadPictureBitmap(path);
    if (!copy)
        return FALSE;
    bitmap->Attach(copy);
    return TRUE;
}

BOOL CDIBitmap::LoadFile(const wchar_t* path)
{
    CFile file;
    if (!path || !file.Open(path, CFile::modeRead | CFile::shareDenyWrite))
        return FALSE;
    return Read(&file);
}

// Parses into local blocks and hands them to the object only when everything has been read. The
// old header and pixels are released first, so a failure leaves those two null, while the old
// palette stays until a successful read replaces it.
BOOL CDIBitmap::Read(CFile* file)
{
    std::free(m_pInfo);
    std::free(m_pBits);
    m_pInfo = nullptr;
    m_pBits = nullptr;
    if (!file)
        return FALSE;

    // Offsets in the file header count from the start of the BMP data, not of the file, so the
    // starting position is kept for the later seek and for working out how many bytes remain.
    const ULONGLONG start = file->GetPosition();
    const ULONGLONG length = file->GetLength();
    const ULONGLONG available = length > start ? length - start : 0;
    bmp::FileHeader fh{};
    bmp::InfoHeader ih{};
    bmp::Error error = bmp::Error::None;
    if (file->Read(&fh, sizeof(fh)) != sizeof(fh) || bmp::CheckFileHeader(fh) != bmp::Error::None)
        error = bmp::Error::NotBmp;
    else if (file->Read(&ih, sizeof(ih)) != sizeof(ih) || bmp::CheckInfoHeaderSize(ih) != bmp::Error::None)
        error = bmp::Error::Os2Header;
    uint32_t pixelBytes = 0;
    if (error == bmp::Error::None)
        error = bmp::CheckHeaders(fh, ih, available, &pixelBytes);
    BITMAPINFOHEADER* info = nullptr;
    BYTE* bits = nullptr;
    if (error == bmp::Error::None) {
        // The table always gets its full size, zeroed, whatever the depth. Entries the file does
        // not supply therefore stay black.
        info = static_cast<BITMAPINFOHEADER*>(std::calloc(1, sizeof(BITMAPINFOHEADER) + bmp::kColourTableBytes));
        bits = static_cast<BYTE*>(std::malloc(pixelBytes));
        if (!info || !bits)
            error = bmp::Error::PixelsTooShort;
    }
    if (error == bmp::Error::None) {
        std::memcpy(info, &ih, sizeof(ih));
        // Fewer than 1024 bytes of colour table at the end of a file is no error.
        file->Read(reinterpret_cast<BYTE*>(info) + sizeof(BITMAPINFOHEADER), bmp::kColourTableBytes);
        // The table read may have run on into the pixels, so the position is set afresh. With 4
        // colours at 8 bits the pixels start at 70, but the read from 54 asks for 1024 bytes.
        file->Seek(LONGLONG(start + fh.pixelOffset), CFile::begin);
        unsigned got = 0;
        // A read may deliver less than requested, so it is repeated until the count is complete;
        // zero bytes means the end of the file.
        while (got < pixelBytes) {
            const unsigned n = file->Read(bits + got, pixelBytes - got);
            if (n == 0)
                break;
            got += n;
        }
        if (got != pixelBytes)
            error = bmp::Error::PixelsTooShort;
    }
    if (error != bmp::Error::None) {
        std::free(info);
        std::free(bits);
        char text[256];
        std::snprintf(text, sizeof(text), "%s(%d) : %s", __FILE__, __LINE__, bmp::ErrorText(error));
        Trace(text);
        return FALSE;
    }
    m_pInfo = info;
    m_pBits = bits;
    MakePalette();
    m_bPadded = 1;
    return TRUE;
}

BOOL CDIBitmap::SaveFile(const wchar_t* path)
{
    CFile file;
    if (!path || !file.Open(path, CFile::modeCreate | CFile::modeWrite))
        return FALSE;
    const BOOL ok = Write(&file);
    file.Close();
    return ok;
}

BOOL CDIBitmap::Write(CFile* file)
{
    if (!file || !m_pInfo || !m_pBits)
        return FALSE;
    PadRows();
    // The whole table for the depth is written, not just the colours in use: at 8 bits that is 256
    // entries, or 1024 bytes, which puts the pixels at 1078.
    const uint32_t entries = bmp::PaletteEntries(m_pInfo->biBitCount);
    const uint32_t pixels = uint32_t(PaddedRowBytes(m_pInfo->biBitCount, m_pInfo->biWidth)) * uint32_t(m_pInfo->biHeight);
    // Zero is a valid image size for uncompressed data. Note that this changes the header in
    // memory too.
    m_pInfo->biSizeImage = 0;
    const bmp::FileHeader fh = bmp::MakeFileHeader(*reinterpret_cast<const bmp::InfoHeader*>(m_pInfo));
    // A full disk or a failing device must not leave a truncated file
    // reported as saved.
    try {
        file->Write(&fh, sizeof(fh));
        file->Write(m_pInfo, sizeof(BITMAPINFOHEADER) + 4 * entries);
        file->Write(m_pBits, pixels);
    } catch (const CFileException&) {
        Trace("CDIBitmap::Write(): short write\n");
        return FALSE;
    }
    return TRUE;
}

BOOL CDIBitmap::PadRows()
{
    if (!m_pInfo || !m_pBits)
        return FALSE;
    const int packed = PackedRowBytes(m_pInfo->biBitCount, m_pInfo->biWidth);
    const int padded = PaddedRowBytes(m_pInfo->biBitCount, m_pInfo->biWidth);
    if (m_bPadded == 1 || packed == padded)
        return TRUE;
    BYTE* scratch = static_cast<BYTE*>(std::malloc(size_t(packed)));
    if (!scratch)
        return FALSE;
    // Widening moves rows to higher addresses, so it starts at the last one; going upwards would
    // overwrite rows not yet moved. With 9 packed and 12 padded bytes, row 2 goes from 18 to 24
    // before row 1 goes from 9 to 12. Row 0 is already in place.
    for (int n = m_pInfo->biHeight - 1; n >= 1; --n) {
        // Source and target can overlap, which memcpy does not allow, hence the detour through
        // scratch.
        std::memcpy(scratch, m_pBits + size_t(n) * packed, size_t(packed));
        std::memcpy(m_pBits + size_t(n) * padded, scratch, size_t(packed));
    }
    std::free(scratch);
    return TRUE;
}

BOOL CDIBitmap::PackRows()
{
    if (m_bPadded == 0)
        return TRUE;
    if (!m_pInfo || !m_pBits)
        return FALSE;
    const int packed = PackedRowBytes(m_pInfo->biBitCount, m_pInfo->biWidth);
    const int padded = PaddedRowBytes(m_pInfo->biBitCount, m_pInfo->biWidth);
    BYTE* scratch = static_cast<BYTE*>(std::malloc(size_t(packed)));
    if (!scratch)
        return FALSE;
    // Narrowing moves rows to lower addresses, so here the order is ascending.
    for (int i = 1; i < m_pInfo->biHeight; ++i) {
        std::memcpy(scratch, m_pBits + size_t(i) * padded, size_t(packed));
        std::memcpy(m_pBits + size_t(i) * packed, scratch, size_t(packed));
    }
    std::free(scratch);
    return TRUE;
}

// Returns the palette that was selected before, to be handed to RestorePalette after drawing. Null
// means the bitmap has no palette and the device context was left alone.
HPALETTE CDIBitmap::SelectPalette(HDC dc)
{
    if (!m_pPalette)
        return nullptr;
    HPALETTE old = ::SelectPalette(dc, *m_pPalette, FALSE);
    ::RealizePalette(dc);
    ::SetStretchBltMode(dc, COLORONCOLOR);
    return old;
}

void CDIBitmap::RestorePalette(HDC dc, HPALETTE old)
{
    if (m_pPalette)
        ::SelectPalette(dc, old, FALSE);
}

int CDIBitmap::DrawPart(HDC dc, int x, int y, const CRect& src)
{
    HPALETTE old = SelectPalette(dc);
    int lines = 0;
    if (m_pInfo && m_pBits) {
        const int h = m_pInfo->biHeight;
        // The source rectangle counts rows from the top, but GDI counts them from the bottom in a
        // bottom-up bitmap. For height 100 and rows 10 to 20 the source starts at 100 - 20 = 80.
        lines = ::SetDIBitsToDevice(dc, x, y, DWORD(src.Width()), DWORD(src.Height()), src.left, h - src.bottom, 0, UINT(h),
                                    m_pBits, GetBitmapInfo(), DIB_RGB_COLORS);
    }
    RestorePalette(dc, old);
    return lines;
}

int CDIBitmap::DrawRect(HDC dc, const CRect& dst, const CRect& src)
{
    HPALETTE old = SelectPalette(dc);
    int lines = 0;
    if (m_pInfo && m_pBits) {
        const int h = m_pInfo->biHeight;
        lines = ::SetDIBitsToDevice(dc, dst.left, dst.top, DWORD(dst.Width()), DWORD(dst.Height()), src.left, h - src.bottom,
                                    0, UINT(h), m_pBits, GetBitmapInfo(), DIB_RGB_COLORS);
    }
    RestorePalette(dc, old);
    return lines;
}

void CDIBitmap::Stretch(HDC dc, int x, int y, int width, int height)
{
    HPALETTE old = SelectPalette(dc);
    if (m_pInfo && m_pBits)
        ::StretchDIBits(dc, x, y, width, height, 0, 0, m_pInfo->biWidth, m_pInfo->biHeight, m_pBits, GetBitmapInfo(),
                        DIB_RGB_COLORS, SRCCOPY);
    RestorePalette(dc, old);
}

// Goes through the virtual Stretch at the bitmap's own size, so an override of Stretch also
// affects this call.
void CDIBitmap::Draw(HDC dc, int x, int y)
{
    if (m_pInfo)
        Stretch(dc, x, y, m_pInfo->biWidth, m_pInfo->biHeight);
}

void CDIBitmap::StretchRect(HDC dc, const CRect& dst, const CRect& src)
{
    HPALETTE old = SelectPalette(dc);
    if (m_pInfo && m_pBits)
        ::StretchDIBits(dc, dst.left, dst.top, dst.Width(), dst.Height(), src.left, src.top, src.Width(), src.Height(),
                        m_pBits, GetBitmapInfo(), DIB_RGB_COLORS, SRCCOPY);
    RestorePalette(dc, old);
}
