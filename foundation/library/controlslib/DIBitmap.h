// One device-independent bitmap in memory: info header with colour table,
// bottom-up pixel rows and, at 8 bits or fewer, a logical palette. Filled from
// a GDI bitmap, a resource, a picture file or a BMP file; drawn onto a device
// context; written as a BMP file.
#pragma once

#include <windows.h>

#include "classlib/File.h"
#include "classlib/window/Gdi.h"
#include "classlib/window/Types.h"

class CDIBitmap
{
public:
    // The logical palette built from the bitmap's colour table.
    class CBmpPalette : public CGdiObject
    {
    public:
        explicit CBmpPalette(CDIBitmap* bitmap);
        ~CBmpPalette() override {}
        operator HPALETTE() const { return static_cast<HPALETTE>(m_hObject); }
    };

    CDIBitmap();
    virtual ~CDIBitmap();
    CDIBitmap(const CDIBitmap&) = delete;
    CDIBitmap& operator=(const CDIBitmap&) = delete;

    virtual int DrawPart(HDC dc, int x, int y, const CRect& src);
    virtual int DrawRect(HDC dc, const CRect& dst, const CRect& src);
    virtual void Stretch(HDC dc, int x, int y, int width, int height);
    virtual void Draw(HDC dc, int x, int y);
    virtual void StretchRect(HDC dc, const CRect& dst, const CRect& src);
    virtual BOOL LoadFile(const wchar_t* path);
    // Reads a BMP file whose file header starts at the file's position.
    virtual BOOL Read(CFile* file);
    // FALSE when the file cannot be created or any write falls short.
    virtual BOOL SaveFile(const wchar_t* path);
    virtual BOOL Write(CFile* file);

    void DeleteData();
    BOOL DeleteObject();
    BOOL CreateFromBitmap(HDC dc, CBitmap* bitmap);
    BOOL LoadResourceBitmap(UINT id);
    BOOL LoadPicture(const wchar_t* path);
    static BOOL LoadImageFile(const wchar_t* path, CBitmap* bitmap);

    BOOL MakePalette();
    void DeletePalette();
    CBmpPalette* GetPalette() const { return m_pPalette; }
    BITMAPINFO* GetBitmapInfo() const { return reinterpret_cast<BITMAPINFO*>(m_pInfo); }
    RGBQUAD* GetColorTable() const
    {
        return m_pInfo ? reinterpret_cast<RGBQUAD*>(reinterpret_cast<BYTE*>(m_pInfo) + sizeof(BITMAPINFOHEADER)) : nullptr;
    }
    BYTE* GetBits() const { return m_pBits; }
    int GetWidth() const { return m_pInfo->biWidth; }
    int GetHeight() const { return m_pInfo->biHeight; }
    int GetBitCount() const { return m_pInfo->biBitCount; }
    int GetPaletteSize() const;
    int GetNumColors() const { return NumColors(m_pInfo); }
    static int NumColors(const BITMAPINFOHEADER* info);
    static int PackedRowBytes(int bits, int width);
    static int PaddedRowBytes(int bits, int width);
    BOOL PadRows();
    BOOL PackRows();

protected:
    BITMAPINFOHEADER* m_pInfo; // header plus colour table, one heap block
    BYTE* m_pBits;
    CBmpPalette* m_pPalette;
    int m_bPadded;

private:
    HPALETTE SelectPalette(HDC dc);
    void RestorePalette(HDC dc, HPALETTE old);
};
