// The layered-window base: colour key and alpha switch the layered style on
// and off, and the image buffer grows for a larger image only.
#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

#include "classlib/window/Wnd.h"
#include "foundation/MaskWindow.h"

namespace {

// Gives each test a real window, because the layered state is read back from the system. The mask
// member matters even where only static functions are called: its constructor looks up the system
// function they need.
class MaskWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(window.CreateEx(0, nullptr, L"mask", WS_POPUP | WS_VISIBLE, CRect(10, 10, 110, 60), nullptr, 0));
    }
    bool Layered() const { return (window.GetExStyle() & WS_EX_LAYERED) != 0; }

    CWnd window;
    CMaskWindow mask;
};

TEST_F(MaskWindowTest, ColorKeyOnThenOffRemovesTheLayeredStyle)
{
    EXPECT_NE(0, CMaskWindow::SetColorKey(window.m_hWnd, RGB(254, 0, 0), TRUE));
    EXPECT_TRUE(Layered());
    COLORREF key = 0;
    DWORD flags = 0;
    // Asks the system itself, so the test does not rest on the return value alone.
    ASSERT_TRUE(GetLayeredWindowAttributes(window.m_hWnd, &key, nullptr, &flags));
    EXPECT_EQ(RGB(254, 0, 0), key);
    EXPECT_EQ(static_cast<DWORD>(LWA_COLORKEY), flags);

    // When switching off, the result is that of the redraw, not of the attribute call.
    EXPECT_NE(0, CMaskWindow::SetColorKey(window.m_hWnd, RGB(254, 0, 0), FALSE));
    EXPECT_FALSE(Layered());
}

TEST_F(MaskWindowTest, AlphaUsesTheLowEightBits)
{
    // 0x1280 & 0xFF is 0x80; the higher bits must not reach the window.
    EXPECT_NE(0, CMaskWindow::SetAlpha(window.m_hWnd, 0x1280, TRUE));
    BYTE alpha = 0;
    DWORD flags = 0;
    ASSERT_TRUE(GetLayeredWindowAttributes(window.m_hWnd, nullptr, &alpha, &flags));
    EXPECT_EQ(0x80, alpha);
    EXPECT_EQ(static_cast<DWORD>(LWA_ALPHA), flags);
}

// Pixels of 32 bits need no row padding, so 4 x 4 gives 64 bytes and 8 x 8 gives 256.
BITMAPINFOHEADER Header(int width, int height)
{
    BITMAPINFOHEADER header = {};
    header.biSize = sizeof(header);
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 32;
    header.biSizeImage = static_cast<DWORD>(width * height * 4);
    return header;
}

TEST_F(MaskWindowTest, ImageBufferTakesACopyAndGrows)
{
    std::vector<BYTE> small(4 * 4 * 4, 0x11), large(8 * 8 * 4, 0x22);
    BITMAPINFOHEADER smallHeader = Header(4, 4), largeHeader = Header(8, 8);
    ASSERT_EQ(1, mask.StoreImage(&smallHeader, small.data()));
    // Index 63 is the last byte of the small image, so the copy is complete.
    EXPECT_EQ(0x11, static_cast<const BYTE*>(mask.GetImage())[63]);
    // A larger image must not write past the first buffer.
    ASSERT_EQ(1, mask.StoreImage(&largeHeader, large.data()));
    // The last of 256 bytes, well beyond the first buffer's 64.
    EXPECT_EQ(0x22, static_cast<const BYTE*>(mask.GetImage())[255]);
    mask.FreeImage();
    EXPECT_EQ(nullptr, mask.GetImage());
}

TEST_F(MaskWindowTest, BitmapIsCreatedOnceAndThenUpdated)
{
    std::vector<DWORD> pixels(4 * 4, 0x00FF0000);
    BITMAPINFO info = {};
    info.bmiHeader = Header(4, 4);
    HDC screen = GetDC(nullptr);
    ASSERT_EQ(1, mask.SetBitmap(screen, &info, pixels.data()));
    HBITMAP first = mask.GetBitmap();
    ASSERT_NE(nullptr, first);
    std::fill(pixels.begin(), pixels.end(), 0x000000FF);
    EXPECT_EQ(1, mask.SetBitmap(screen, &info, pixels.data()));
    // The same handle shows that the second call wrote into the existing bitmap.
    EXPECT_EQ(first, mask.GetBitmap());
    ReleaseDC(nullptr, screen);
    mask.DeleteBitmap();
    EXPECT_EQ(nullptr, mask.GetBitmap());
    // Type 0 means the handle is no longer valid: the bitmap was destroyed, not just forgotten.
    EXPECT_EQ(0u, GetObjectType(first));
}

}  // namespace
