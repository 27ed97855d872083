// RuvoScrCap.dll: the bitmap of a device context to a 24-bit BMP file.
// Transcript: OUTSIDE_RUVOSCRCAP_LOG, one line per call.
#include "interfaces/ruvoscrcap.h"

#include <cstdio>
#include <vector>

#include "outside/include/transcript.h"

OUTSIDE_API BOOL RuvoScrCap_SaveDCToBitmap(HWND window, HDC dc, const wchar_t* path)
{
    HBITMAP bitmap = dc != nullptr ? static_cast<HBITMAP>(GetCurrentObject(dc, OBJ_BITMAP)) : nullptr;
    BITMAP shape = {};
    if (bitmap == nullptr || path == nullptr || GetObjectW(bitmap, sizeof(shape), &shape) == 0 || shape.bmWidth <= 0 ||
        shape.bmHeight <= 0) {
        AppendTranscriptLineToEnv(L"OUTSIDE_RUVOSCRCAP_LOG", "SaveDCToBitmap -> 0 (no bitmap)");
        return FALSE;
    }
    BITMAPINFOHEADER header = {};
    header.biSize = sizeof(header);
    header.biWidth = shape.bmWidth;
    header.biHeight = shape.bmHeight;  // bottom-up rows
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    const DWORD stride = ((DWORD(shape.bmWidth) * 24 + 31) / 32) * 4;
    header.biSizeImage = stride * DWORD(shape.bmHeight);
    std::vector<BYTE> bits(header.biSizeImage);
    // GetDIBits wants the bitmap out of the context on some systems: a copy
    // of the header is filled, the bitmap stays where it is.
    BITMAPINFO info = {};
    info.bmiHeader = header;
    if (GetDIBits(dc, bitmap, 0, UINT(shape.bmHeight), bits.data(), &info, DIB_RGB_COLORS) != shape.bmHeight) {
        AppendTranscriptLineToEnv(L"OUTSIDE_RUVOSCRCAP_LOG", "SaveDCToBitmap -> 0 (GetDIBits)");
        return FALSE;
    }
    BITMAPFILEHEADER file = {};
    file.bfType = 0x4D42;  // "BM"
    file.bfOffBits = sizeof(file) + sizeof(header);
    file.bfSize = file.bfOffBits + header.biSizeImage;
    FILE* out = _wfopen(path, L"wb");
    if (out == nullptr) {
        AppendTranscriptLineToEnv(L"OUTSIDE_RUVOSCRCAP_LOG", "SaveDCToBitmap -> 0 (cannot create the file)");
        return FALSE;
    }
    bool written = fwrite(&file, sizeof(file), 1, out) == 1 && fwrite(&header, sizeof(header), 1, out) == 1 &&
                   fwrite(bits.data(), 1, bits.size(), out) == bits.size();
    written = fclose(out) == 0 && written;
    AppendTranscriptLineToEnv(L"OUTSIDE_RUVOSCRCAP_LOG", "SaveDCToBitmap %ldx%ld -> %d", long(shape.bmWidth),
                              long(shape.bmHeight), written ? 1 : 0);
    return written ? TRUE : FALSE;
}
