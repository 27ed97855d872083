// Ownership of GDI handles and the value types.
#include <windows.h>

#include <gtest/gtest.h>

#include "classlib/window/Gdi.h"
#include "classlib/window/Types.h"

namespace {

TEST(DeviceContext, DeleteDcDetachesSoTheDestructorDeletesNothingMore)
{
    HDC handle = nullptr;
    {
        CDC dc;
        ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
        handle = dc.m_hDC;
        EXPECT_TRUE(dc.DeleteDC());
        EXPECT_EQ(nullptr, dc.m_hDC);
        // GetObjectType gives 0 for a handle that no longer names a GDI object, which is how these
        // tests see a deletion.
        EXPECT_EQ(0u, GetObjectType(handle));
        // A second delete finds nothing attached.
        EXPECT_FALSE(dc.DeleteDC());
        // A new context may get the same handle value; the destructor must leave it alone.
        HDC other = CreateCompatibleDC(nullptr);
        ASSERT_NE(nullptr, other);
        // Carried out of the block, so that the check below runs after dc's destructor.
        handle = other;
    }
    EXPECT_EQ(static_cast<DWORD>(OBJ_MEMDC), GetObjectType(handle));
    DeleteDC(handle);
}

TEST(DeviceContext, DestructorDeletesWhatIsStillAttachedAndDetachKeepsIt)
{
    HDC deleted = nullptr, kept = nullptr;
    {
        CDC owner, lender;
        ASSERT_TRUE(owner.CreateCompatibleDC(nullptr));
        ASSERT_TRUE(lender.CreateCompatibleDC(nullptr));
        deleted = owner.m_hDC;
        // Detach leaves lender empty, so its destructor deletes nothing and the test has to delete
        // kept itself.
        kept = lender.Detach();
    }
    EXPECT_EQ(0u, GetObjectType(deleted));
    EXPECT_EQ(static_cast<DWORD>(OBJ_MEMDC), GetObjectType(kept));
    DeleteDC(kept);
}

TEST(DeviceContext, ClientContextIsReleasedNotDeleted)
{
    HDC screen = nullptr;
    {
        // A null window asks for the context of the whole screen.
        CClientDC dc(nullptr);
        screen = dc.m_hDC;
        ASSERT_NE(nullptr, screen);
    }
    // Releasing the screen context twice would fail; deleting it would break later GetDC.
    HDC again = GetDC(nullptr);
    EXPECT_NE(nullptr, again);
    ReleaseDC(nullptr, again);
}

TEST(GdiObject, AttachReplacesAndDeletesTheOldObject)
{
    CBrush brush(RGB(1, 2, 3));
    HGDIOBJ first = brush.m_hObject;
    ASSERT_NE(nullptr, first);
    // The new brush exists before Attach deletes the old one, so the two handles cannot be equal.
    ASSERT_TRUE(brush.CreateSolidBrush(RGB(4, 5, 6)));
    EXPECT_NE(first, brush.m_hObject);
    EXPECT_EQ(0u, GetObjectType(first));
    HGDIOBJ second = brush.Detach();
    EXPECT_EQ(static_cast<DWORD>(OBJ_BRUSH), GetObjectType(second));
    DeleteObject(second);
    EXPECT_FALSE(brush.DeleteObject());
}

TEST(GdiObject, BitmapAndFontReportTheirDescriptions)
{
    HDC screen = GetDC(nullptr);
    CBitmap bitmap;
    ASSERT_TRUE(bitmap.CreateCompatibleBitmap(screen, 17, 9));
    // The bitmap does not depend on the context it was modelled on, which can go back at once.
    ReleaseDC(nullptr, screen);
    BITMAP info = {};
    ASSERT_NE(0, bitmap.GetBitmap(&info));
    EXPECT_EQ(17, info.bmWidth);
    EXPECT_EQ(9, info.bmHeight);

    LOGFONTW font = {};
    font.lfHeight = -12;
    wcscpy(font.lfFaceName, L"Tahoma");
    CFont object;
    ASSERT_TRUE(object.CreateFontIndirect(&font));
    LOGFONTW read = {};
    ASSERT_NE(0, object.GetLogFont(&read));
    EXPECT_EQ(-12, read.lfHeight);
}

// One rectangle with its expected values. Width and height are those before normalization and
// carry a sign: the inverted case gives 1 - 11 = -10 and 2 - 7 = -5.
struct RectCase {
    const char* name;
    CRect rect;
    int width, height;
    CRect normalized;
};

class RectTest : public ::testing::TestWithParam<RectCase> {};

TEST_P(RectTest, SizesAndNormalization)
{
    // A copy, because NormalizeRect changes the rectangle in place and GetParam returns a const
    // reference.
    RectCase c = GetParam();
    EXPECT_EQ(c.width, c.rect.Width());
    EXPECT_EQ(c.height, c.rect.Height());
    c.rect.NormalizeRect();
    EXPECT_TRUE(c.rect == c.normalized);
}

// The lambda makes each case's name the suffix of its test name, so names must be unique and hold
// only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Rects, RectTest,
                         ::testing::Values(RectCase{"Plain", CRect(1, 2, 11, 7), 10, 5, CRect(1, 2, 11, 7)},
                                           RectCase{"Inverted", CRect(11, 7, 1, 2), -10, -5, CRect(1, 2, 11, 7)},
                                           RectCase{"Empty", CRect(), 0, 0, CRect()}),
                         [](const ::testing::TestParamInfo<RectCase>& info) { return info.param.name; });

TEST(ValueTypes, PointAndSizeMakeARect)
{
    // The size is added to the corner: 3 + 5 = 8 and 4 + 6 = 10 give the bottom right.
    CRect rect(CPoint(3, 4), CSize(5, 6));
    EXPECT_TRUE(rect.TopLeft() == CPoint(3, 4));
    EXPECT_TRUE(rect.BottomRight() == CPoint(8, 10));
    EXPECT_TRUE(rect.Size() == CSize(5, 6));
    EXPECT_TRUE(rect.PtInRect(CPoint(3, 4)));
    // The right and bottom edges lie outside the rectangle, unlike the left and top ones.
    EXPECT_FALSE(rect.PtInRect(CPoint(8, 10)));
}

}  // namespace
