// Helpers of the skin tests (the main program's and the device wizard's):
// bitmap files drawn pixel by pixel, bitmaps in memory, and an in-process
// capture of what a window shows.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "classlib/window/Gdi.h"
#include "testsupport/TestFolders.h"

namespace skintest {

using PixelFunction = std::function<COLORREF(int x, int y)>;

// What a window's client area shows, read back through its device context.
class CCapture
{
public:
    explicit CCapture(HWND window);
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    // The pixel as a COLORREF; CLR_INVALID outside the capture.
    COLORREF At(int x, int y) const;

private:
    int m_width, m_height;
    std::vector<DWORD> m_pixels;  // top-down rows of 0x00RRGGBB
};

// The skin test dialogs hold a trackbar, a common control.
inline void InitControls()
{
    INITCOMMONCONTROLSEX init = {sizeof(init), ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
    ::InitCommonControlsEx(&init);
}

inline void PutLittleEndian(std::vector<BYTE>& out, DWORD value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(BYTE(value >> (8 * i)));
}

// A 24-bit BMP file whose pixel (x, y), counted from the top, is pixel(x, y).
inline bool WriteBmp(const std::wstring& path, int width, int height, const PixelFunction& pixel)
{
    const DWORD row = DWORD((width * 24 + 31) / 32 * 4);
    const DWORD offset = 14 + 40;
    std::vector<BYTE> file;
    file.push_back('B');
    file.push_back('M');
    PutLittleEndian(file, offset + row * DWORD(height), 4);
    PutLittleEndian(file, 0, 4);
    PutLittleEndian(file, offset, 4);
    PutLittleEndian(file, 40, 4);
    PutLittleEndian(file, DWORD(width), 4);
    PutLittleEndian(file, DWORD(height), 4);
    PutLittleEndian(file, 1, 2);
    PutLittleEndian(file, 24, 2);
    for (int i = 0; i < 6; ++i)
        PutLittleEndian(file, 0, 4);
    for (int y = height - 1; y >= 0; --y) {
        const size_t start = file.size();
        for (int x = 0; x < width; ++x) {
            const COLORREF c = pixel(x, y);
            file.push_back(GetBValue(c));
            file.push_back(GetGValue(c));
            file.push_back(GetRValue(c));
        }
        while (file.size() - start < row)
            file.push_back(0);
    }
    return testsupport::WriteBytes(path, std::string(file.begin(), file.end()));
}

// A 32-bit DIB section holding the same pixels; the caller deletes it.
inline HBITMAP MakeBitmap(int width, int height, const PixelFunction& pixel)
{
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap)
        return nullptr;
    DWORD* px = static_cast<DWORD*>(bits);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const COLORREF c = pixel(x, y);
            px[size_t(y) * width + x] = (DWORD(GetRValue(c)) << 16) | (DWORD(GetGValue(c)) << 8) | GetBValue(c);
        }
    return bitmap;
}

// One character drawn black on white in the font, as the pixels of a 48 x 48
// picture: a face without the character's glyph draws its missing-glyph box,
// the same for every such character.
inline std::vector<DWORD> GlyphPixels(HFONT font, wchar_t character)
{
    CBitmap picture;
    if (!picture.Attach(MakeBitmap(48, 48, [](int, int) { return RGB(255, 255, 255); })))
        return {};
    HDC dc = ::CreateCompatibleDC(nullptr);
    HGDIOBJ oldBitmap = ::SelectObject(dc, picture);
    HGDIOBJ oldFont = ::SelectObject(dc, font);
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, RGB(0, 0, 0));
    ::TextOutW(dc, 8, 8, &character, 1);
    ::SelectObject(dc, oldFont);
    ::SelectObject(dc, oldBitmap);
    ::DeleteDC(dc);
    ::GdiFlush();
    DIBSECTION section = {};
    std::vector<DWORD> pixels;
    if (::GetObjectW(picture, sizeof(section), &section) == sizeof(section)) {
        const DWORD* bits = static_cast<const DWORD*>(section.dsBm.bmBits);
        pixels.assign(bits, bits + 48 * 48);
    }
    return pixels;
}

// What is wrong with the text's glyphs in the font, or empty: a character
// (other than a blank) that draws nothing, or two different characters that
// draw alike, as the missing-glyph boxes of a face without them do.
inline std::string GlyphFault(HFONT font, const std::wstring& text)
{
    std::vector<std::pair<wchar_t, std::vector<DWORD>>> glyphs;
    const std::vector<DWORD> blank(48 * 48, 0xFFFFFF);
    auto code = [](wchar_t c) {
        char name[16];
        snprintf(name, sizeof(name), "U+%04X", unsigned(c));
        return std::string(name);
    };
    for (wchar_t character : text) {
        if (character == L' ')
            continue;
        std::vector<DWORD> pixels = GlyphPixels(font, character);
        if (pixels.empty() || pixels == blank)
            return code(character) + " draws nothing";
        for (const auto& seen : glyphs)
            if (seen.first != character && seen.second == pixels)
                return code(seen.first) + " and " + code(character) + " draw alike";
        glyphs.emplace_back(character, std::move(pixels));
    }
    return std::string();
}

// A fresh temporary file name, deleted by the caller.
inline std::wstring TempPath(const wchar_t* prefix)
{
    wchar_t dir[MAX_PATH], name[MAX_PATH];
    ::GetTempPathW(MAX_PATH, dir);
    ::GetTempFileNameW(dir, prefix, 0, name);
    return name;
}

inline CCapture::CCapture(HWND window) : m_width(0), m_height(0)
{
    RECT client;
    ::GetClientRect(window, &client);
    m_width = client.right;
    m_height = client.bottom;
    if (m_width <= 0 || m_height <= 0)
        return;
    HDC source = ::GetDC(window);
    HDC memory = ::CreateCompatibleDC(source);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = m_width;
    info.bmiHeader.biHeight = -m_height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    CBitmap section;
    section.Attach(::CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    HGDIOBJ old = ::SelectObject(memory, section);
    ::BitBlt(memory, 0, 0, m_width, m_height, source, 0, 0, SRCCOPY);
    ::GdiFlush();
    const DWORD* px = static_cast<const DWORD*>(bits);
    m_pixels.assign(px, px + size_t(m_width) * size_t(m_height));
    ::SelectObject(memory, old);
    section.DeleteObject();
    ::DeleteDC(memory);
    ::ReleaseDC(window, source);
}

inline COLORREF CCapture::At(int x, int y) const
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return CLR_INVALID;
    const DWORD p = m_pixels[size_t(y) * m_width + x];
    return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

// Runs the thread's messages until the queue stays empty for a moment.
inline void Pump()
{
    for (int round = 0; round < 50; ++round) {
        MSG msg;
        bool any = false;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            any = true;
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        if (!any && ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 30, QS_ALLINPUT) == WAIT_TIMEOUT)
            return;
    }
}

// Keeps the real pointer away from the test windows.
inline void ParkCursor()
{
    ::SetCursorPos(::GetSystemMetrics(SM_CXSCREEN) - 2, ::GetSystemMetrics(SM_CYSCREEN) - 2);
}

} // namespace skintest
