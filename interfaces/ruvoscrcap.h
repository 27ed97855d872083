// RuvoScrCap.dll: saves the bitmap selected into a device context as a
// 24-bit bottom-up BMP file.
//
//   RuvoScrCap_SaveDCToBitmap(window, dc, path)
//
// FALSE on any failure or short write (the snapshot viewer ignores it).
#ifndef OUTSIDE_RUVOSCRCAP_H
#define OUTSIDE_RUVOSCRCAP_H

#include <windows.h>

#include "interfaces/outside_abi.h"

OUTSIDE_API BOOL RuvoScrCap_SaveDCToBitmap(HWND window, HDC dc, const wchar_t* path);

#endif
