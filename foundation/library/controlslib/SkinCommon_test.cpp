// The skin common base: regions by key colour, layered windows, rotation,
// and the frame map's bounds.
#include "foundation/library/controlslib/SkinCommon.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "classlib/window/Wnd.h"
#include "testsupport/SkinTestSupport.h"

namespace {

using skintest::MakeBitmap;
using skintest::PixelFunction;

const COLORREF kKey = RGB(255, 0, 255);
const COLORREF kInk = RGB(10, 20, 30);

// Builds the expected region by uniting plain rectangles, a different way from the ExtCreateRegion
// blocks under test. An empty list gives an empty region, and the caller owns the result.
HRGN RegionOf(const std::vector<RECT>& rects)
{
    HRGN region = ::CreateRectRgn(0, 0, 0, 0);
    for (const RECT& r : rects) {
        CRgn part;
        part.Attach(::CreateRectRgnIndirect(&r));
        ::CombineRgn(region, region, part, RGN_OR);
    }
    return region;
}

struct RegionCase {
    const char* name;
    int width, height;
    PixelFunction pixel;
    std::vector<RECT> expected;
};

class RegionFromBitmap : public ::testing::TestWithParam<RegionCase> {};

// EqualRgn compares the area covered, not how it was cut into rectangles, so the expected list may
// be split differently from the runs the scan finds.
TEST_P(RegionFromBitmap, HolesAreExactlyTheKeyColouredPixels)
{
    const RegionCase& c = GetParam();
    CBitmap bitmap;
    bitmap.Attach(MakeBitmap(c.width, c.height, c.pixel));
    ASSERT_NE(nullptr, bitmap.m_hObject);
    CSkinCommon skin;
    CRgn region, expected;
    region.Attach(skin.CreateRegionFromBitmap(bitmap, kKey));
    ASSERT_NE(nullptr, region.m_hObject) << "an empty outline is still a region";
    expected.Attach(RegionOf(c.expected));
    EXPECT_TRUE(::EqualRgn(region, expected));
}

// The near-magenta case differs from the key by one step of blue, which shows that the match is
// exact. In the margin case the scan yields one run for each of rows 1 and 2, and together they
// equal the single expected rectangle.
INSTANTIATE_TEST_SUITE_P(
    Bitmaps, RegionFromBitmap,
    ::testing::Values(
        RegionCase{"MiddleColumnKeyGivesFourRectangles", 3, 2,
                   [](int x, int) { return x == 1 ? kKey : kInk; },
                   {{0, 0, 1, 1}, {2, 0, 3, 1}, {0, 1, 1, 2}, {2, 1, 3, 2}}},
        RegionCase{"AllKeyGivesAnEmptyRegion", 4, 3, [](int, int) { return kKey; }, {}},
        RegionCase{"NearMagentaStaysOpaque", 2, 1,
                   [](int x, int) { return x == 0 ? RGB(255, 0, 254) : kKey; }, {{0, 0, 1, 1}}},
        // 2500 runs pass the 2000 rectangles that go into one block.
        RegionCase{"MoreRectanglesThanOneBlockHolds", 5000, 1,
                   [](int x, int) { return x % 2 ? kKey : kInk; },
                   [] {
                       std::vector<RECT> runs;
                       // Even columns 0 to 4998 give 2500 rectangles one pixel wide: 2000 go out
                       // in the first flush and 500 in the last, so the union of two parts is
                       // exercised.
                       for (int x = 0; x < 5000; x += 2)
                           runs.push_back({x, 0, x + 1, 1});
                       return runs;
                   }()},
        RegionCase{"MarginAroundAShape", 6, 5,
                   [](int x, int y) { return x >= 2 && x < 5 && y >= 1 && y < 3 ? kInk : kKey; },
                   {{2, 1, 5, 3}}}),
    [](const ::testing::TestParamInfo<RegionCase>& info) { return info.param.name; });

TEST(RegionFromBitmapArguments, NoBitmapGivesNoRegion)
{
    CSkinCommon skin;
    EXPECT_EQ(nullptr, skin.CreateRegionFromBitmap(nullptr, kKey));
}

TEST(BitmapMap, IndexesOutsideTheEightPiecesAreIgnored)
{
    CBitmapMap map;
    // 7 is the last valid index; 8 and -1 lie just outside on either side.
    map.SetRect(7, 208, 140, 234, 233);
    map.SetRect(8, 1, 2, 3, 4);
    map.SetRect(-1, 1, 2, 3, 4);
    // 234 - 208 = 26 and 233 - 140 = 93, so the two ignored calls did not alter piece 7.
    EXPECT_EQ(26, map.GetWidth(7));
    EXPECT_EQ(93, map.GetHeight(7));
    EXPECT_EQ(0, map.GetWidth(8));
    EXPECT_EQ(0, map.GetHeight(-1));
    for (int i = 0; i < 7; ++i)
        EXPECT_TRUE(map.m_rect[i].IsRectEmpty()) << i;
}

TEST(SkinCommonWindows, LayeredOnlyWithAWindowAndAnAlpha)
{
    CWnd window;
    ASSERT_TRUE(window.CreateEx(0, nullptr, L"layered", WS_POPUP, CRect(0, 0, 40, 30), nullptr, 0));
    CSkinCommon skin;
    // The refused alpha comes first, while the window is not yet layered, so the style check after
    // it shows that a refusal leaves the window untouched.
    EXPECT_FALSE(skin.SetWindowAlpha(window.m_hWnd, 0));
    EXPECT_FALSE(window.GetExStyle() & WS_EX_LAYERED);
    EXPECT_FALSE(skin.SetWindowAlpha(nullptr, 200));
    EXPECT_TRUE(skin.SetWindowAlpha(window.m_hWnd, 200));
    EXPECT_TRUE(window.GetExStyle() & WS_EX_LAYERED);
    EXPECT_FALSE(skin.SetWindowColorKey(nullptr, kKey));
    EXPECT_TRUE(skin.SetWindowColorKey(window.m_hWnd, kKey));
}

TEST(SkinCommonRotation, AngleZeroReproducesTheSource)
{
    const int width = 5, height = 3;
    // None of the source bytes set below equals the 0xEE fill, so a target byte left unwritten
    // would show.
    std::vector<BYTE> source(width * height * 3), target(source.size(), 0xEE);
    // The 45 values are all different, so a pixel fetched from the wrong place cannot match by
    // chance.
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = BYTE(i * 11 + 1);
    CSkinCommon skin;
    EXPECT_EQ(0, skin.RotateImage(target.data(), source.data(), 0.0, width, height, 24, width));
    EXPECT_EQ(source, target);
}

TEST(SkinCommonRotation, QuarterTurnAboutTheCentreKeepsPixelsWithoutASource)
{
    // 4 x 4 at 8 bits, value = 10 * row + column, centre (2.0, 2.0): the
    // destination (x, y) takes the source (column y, row 4 - x); for x = 0
    // that row lies outside, so the first column keeps the copied source.
    const int n = 4;
    std::vector<BYTE> source(n * n), target(n * n, 0xEE);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            source[y * n + x] = BYTE(10 * y + x);
    CSkinCommon skin;
    // acos(-1) / 2 is a quarter turn in radians. Its cosine is not exactly 0 in floating point, so
    // the positions rely on the rounding to land on whole pixels.
    skin.RotateImage(target.data(), source.data(), std::acos(-1.0) / 2, n, n, 8, n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            // For x = 1, y = 2 this is row 3, column 2 of the source, value 32. In the first
            // column it is the source pixel at the same place.
            const BYTE expected = x == 0 ? source[y * n] : source[(n - x) * n + y];
            EXPECT_EQ(expected, target[y * n + x]) << "x " << x << " y " << y;
        }
}

} // namespace
