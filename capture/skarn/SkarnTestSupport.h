// What the Skarn tests share: the caller's own surface, the recording
// fixture with the 'X264' codec installed, and reading a recording back.
#pragma once

#include "capture/skarn/Skarn.h"
#include "classlib/window/Gdi.h"
#include "outside/x264codec/X264TestSupport.h"
#include "testsupport/AviChecks.h"
#include "testsupport/AviFrames.h"
#include "testsupport/TestFolders.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <mmsystem.h>

#include <string>

namespace skarntest {

inline const DWORD kX264 = mmioFOURCC('X', '2', '6', '4');

inline std::wstring TempFile(const wchar_t* name)
{
    return testsupport::TempPath(L"skarn_" + std::to_wstring(GetCurrentProcessId()) + L"_" + name);
}

// The caller's own surface: a memory DC with a 32-bit DIB section it paints.
struct CallerSurface
{
    CallerSurface(int width, int height) : width(width), height(height)
    {
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        dc = CreateCompatibleDC(nullptr);
        void* bits = nullptr;
        bitmap.Attach(CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
        pixels = static_cast<DWORD*>(bits);
        previous = SelectObject(dc, bitmap);
    }
    ~CallerSurface()
    {
        SelectObject(dc, previous);
        bitmap.DeleteObject();
        DeleteDC(dc);
    }
    void Fill(COLORREF colour)
    {
        RECT all = { 0, 0, width, height };
        FillRect(dc, &all, CBrush(colour));
        GdiFlush();
    }

    // Noise, which the codec takes its time over.
    void Noise(DWORD seed = 12345)
    {
        DWORD state = seed;
        for (size_t i = 0; i < size_t(width) * size_t(height); ++i) {
            state = state * 1664525u + 1013904223u;
            pixels[i] = state >> 8;
        }
        GdiFlush();
    }

    int width, height;
    DWORD* pixels = nullptr;
    HDC dc = nullptr;
    CBitmap bitmap;
    HGDIOBJ previous = nullptr;
};

class SkarnRecording : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(InstallX264CodecForTests()); }
    void TearDown() override
    {
        if (capture != nullptr) {
            SkarnStop(capture);
            SkarnDestroyCapture(capture);
        }
        testsupport::DeleteOutput(path);
    }

    // A capture of the whole surface at fps frames per second.
    void CreateOnSurface(CallerSurface& surface, int fps)
    {
        capture = SkarnCreateCapture(0, surface.dc, surface.bitmap);
        ASSERT_NE(nullptr, capture);
        RECT rect = { 0, 0, surface.width, surface.height };
        ASSERT_EQ(1, SkarnSetScreenInput(capture, 2, nullptr, &rect));
        SetVideo(fps);
    }

    // The X264 codec at fps frames per second, as the main program asks for it.
    void SetVideo(int fps)
    {
        ASSERT_EQ(1, SkarnSetAviVideoCodecProperty(capture, ICTYPE_VIDEO, kX264, 30, 8, 1000 / fps, 1));
        ASSERT_EQ(1, SkarnSetFileName(capture, path.c_str()));
    }

    HSKARNCAPTURE capture = nullptr;
    std::wstring path;
};

}  // namespace skarntest
