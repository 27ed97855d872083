// For tests of any program that needs the 'X264' codec: installs
// X264Codec.dll in the test's Wine prefix the way a codec is installed on
// Windows (the DLL in the system folder, the value vidc.X264 under Drivers32),
// so that ICOpen, ICLocate and DirectShow find it in every process of the
// prefix. The build copies X264Codec.dll into bin/tests; a test that uses this
// adds a dependency on the X264Codec target.
//
//   ASSERT_TRUE(InstallX264CodecForTests());
//   HIC hic = ICOpen(ICTYPE_VIDEO, mmioFOURCC('X', '2', '6', '4'), ICMODE_COMPRESS);
//
// Never call this outside a throwaway prefix: it changes the machine.
#pragma once

#include "outside/x264codec/ColourConvert.h"
#include "testsupport/VfwDriver.h"

#include <windows.h>

#include <string>
#include <vector>

// A bottom-up (or, with a negative height, top-down) RGB picture's format.
inline BITMAPINFOHEADER X264RgbFormat(LONG width, LONG height, WORD bitCount)
{
    BITMAPINFOHEADER bi = {};
    bi.biSize = sizeof(bi);
    bi.biWidth = width;
    bi.biHeight = height;
    bi.biPlanes = 1;
    bi.biBitCount = bitCount;
    bi.biCompression = BI_RGB;
    bi.biSizeImage = DWORD(ColourConvert::DibStride(width, bitCount) * size_t(height < 0 ? -height : height));
    return bi;
}

// The pixels of a bottom-up 24-bit picture of one colour, in the layout of
// X264RgbFormat(width, height, 24).
inline std::vector<BYTE> X264SolidPicture(LONG width, LONG height, COLORREF colour)
{
    const size_t stride = ColourConvert::DibStride(width, 24);
    std::vector<BYTE> bits(stride * size_t(height), 0);
    for (LONG y = 0; y < height; ++y) {
        for (LONG x = 0; x < width; ++x) {
            BYTE* p = &bits[size_t(y) * stride + size_t(x) * 3];
            p[0] = GetBValue(colour), p[1] = GetGValue(colour), p[2] = GetRValue(colour);
        }
    }
    return bits;
}

// The test executable's folder, with a trailing backslash.
inline std::wstring X264TestModuleFolder()
{
    wchar_t path[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return std::wstring();
    std::wstring folder(path, length);
    return folder.substr(0, folder.find_last_of(L"\\/") + 1);
}

// source: the DLL to install; by default X264Codec.dll beside the test.
inline bool InstallX264CodecForTests(const wchar_t* source = nullptr)
{
    std::wstring from = source ? std::wstring(source) : X264TestModuleFolder() + L"X264Codec.dll";
    return InstallVfwDriverForTests(from, L"X264Codec.dll", L"vidc.X264");
}

// Removes the registration (the DLL stays); for tests of the "no codec" path.
inline bool RemoveX264CodecForTests()
{
    return RemoveVfwDriverForTests(L"vidc.X264");
}
