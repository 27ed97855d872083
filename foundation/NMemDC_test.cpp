// The memory context of the picture viewer: it draws off screen over the
// rectangle, copies back only when asked, and an owner that deletes the
// context early does not make the destructor delete it a second time.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>

#include "foundation/NMemDC.h"

namespace {

// A 32-bpp DIB section selected into a memory context: the "screen".
class Target
{
public:
    Target()
    {
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth = 64;
        info.bmiHeader.biHeight = -32;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        m_bitmap.Attach(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
        m_pixels = static_cast<uint32_t*>(bits);
        dc.CreateCompatibleDC(nullptr);
        m_old = SelectObject(dc.m_hDC, m_bitmap);
        CRect all(0, 0, 64, 32);
        dc.FillSolidRect(all, RGB(255, 255, 255));
        GdiFlush();
    }
    ~Target()
    {
        SelectObject(dc.m_hDC, m_old);
        dc.DeleteDC();
        m_bitmap.DeleteObject();
    }
    uint32_t Pixel(int x, int y)
    {
        GdiFlush();
        return m_pixels[y * 64 + x] & 0xFFFFFF;
    }

    CDC dc;

private:
    CBitmap m_bitmap;
    HGDIOBJ m_old;
    uint32_t* m_pixels;
};

struct CopyCase {
    const char* name;
    bool copyBack;
    uint32_t expected;   // the target's pixel inside the rectangle afterwards
};

class NMemDCCopyTest : public ::testing::TestWithParam<CopyCase> {};

TEST_P(NMemDCCopyTest, DrawsOffScreenAndCopiesBackOnlyWhenAsked)
{
    Target target;
    CRect rect(10, 5, 30, 25);
    {
        CNMemDC memory(&target.dc, &rect, false, GetParam().copyBack);
        ASSERT_TRUE(memory.IsMemoryContext());
        // Logical coordinates are the target's: the origin is the rectangle's corner.
        memory.FillSolidRect(rect, RGB(0, 0, 255));
        EXPECT_EQ(0xFFFFFFu, target.Pixel(15, 10)) << "nothing reaches the target before the end";
    }
    EXPECT_EQ(GetParam().expected, target.Pixel(15, 10));
    EXPECT_EQ(0xFFFFFFu, target.Pixel(5, 10)) << "outside the rectangle nothing changes";
}

INSTANTIATE_TEST_SUITE_P(Copy, NMemDCCopyTest,
                         ::testing::Values(CopyCase{"CopyBack", true, 0x0000FFu},
                                           CopyCase{"NoCopyBack", false, 0xFFFFFFu}),
                         [](const ::testing::TestParamInfo<CopyCase>& info) { return info.param.name; });

TEST(NMemDC, CopyFirstTakesTheTargetsPixels)
{
    Target target;
    CRect dot(12, 6, 14, 8);
    target.dc.FillSolidRect(dot, RGB(255, 0, 0));
    CRect rect(10, 5, 30, 25);
    CNMemDC memory(&target.dc, &rect, true, false);
    EXPECT_EQ(RGB(255, 0, 0), memory.GetPixel(12, 6));
}

TEST(NMemDC, WithoutRectangleUsesTheClipBox)
{
    Target target;
    CNMemDC memory(&target.dc, nullptr, false, false);
    EXPECT_EQ(64, memory.GetRect().Width());
    EXPECT_EQ(32, memory.GetRect().Height());
}

TEST(NMemDC, EarlyDeleteLeavesNothingForTheDestructor)
{
    Target target;
    CRect rect(0, 0, 8, 8);
    HDC deleted = nullptr;
    HDC reused = nullptr;
    {
        CNMemDC memory(&target.dc, &rect, false, true);
        deleted = memory.m_hDC;
        // What the picture viewer does before it destroys the object.
        EXPECT_TRUE(memory.DeleteDC());
        EXPECT_EQ(0u, GetObjectType(deleted));
        // The next context may get the freed handle value; the destructor
        // must neither delete it nor copy back through it.
        reused = CreateCompatibleDC(nullptr);
    }
    EXPECT_EQ(static_cast<DWORD>(OBJ_MEMDC), GetObjectType(reused));
    DeleteDC(reused);
}

}  // namespace
