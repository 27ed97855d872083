// The device wizard's skin: the anchor rule, the layout items and placements
// the wizards rely on, the pictures (loaded only once GDI+ runs; a missing
// one leaves an empty slot) and the fonts and texts in the thread's language.
#include "devcheck/SkinLayoutTable.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "classlib/window/GdiplusSession.h"
#include "devcheck/WizardModule.h"
#include "testsupport/SkinTestSupport.h"

namespace {

// Rectangles are compared as text because RECT has no == of its own; a failure then prints all
// four edges of both sides, such as (20, 79, 91, 224).
std::string Text(const RECT& r)
{
    return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right) + ", " +
        std::to_string(r.bottom) + ")";
}

// The parent of the placed rectangles below. It has the size of the window's item 4241, so a
// window of another size needs new expected rectangles.
const RECT kClient = {0, 0, 624, 573};

// --- Anchor rule ------------------------------------------------------------

struct AnchorCase
{
    const char* name;
    // One code for each edge, in the order left, top, right, bottom; the offset at the same index
    // belongs to it. Codes 1 and 3 measure from the parent's left and right, 2 and 4 from its top
    // and bottom, 5 from the centre of either direction.
    int anchors[4];
    int offsets[4];
    RECT parent;
    RECT expected;
};

class AnchorRule : public ::testing::TestWithParam<AnchorCase> {};

TEST_P(AnchorRule, GivesTheEdgesOfTheTable)
{
    const AnchorCase& c = GetParam();
    EXPECT_EQ(Text(c.expected), Text(SkinAnchorRect(c.anchors, c.offsets, c.parent)));
}

// The expected edges can be worked out by hand. From the right, 640 - 100 is 540; from the centre,
// 480 / 2 - 20 is 220. With the shifted parent the right edge is 110 - 7 + 10, so 113, and the
// centre (10 + 111) / 2 is cut to 60, which with the origin 10 and the offset 1 makes 71. The case
// names become part of the test names, so they must be unique and hold letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Codes, AnchorRule,
    ::testing::Values(
        AnchorCase{"FromTheRightAndFromTheCentre", {3, 5, 0, 0}, {100, -20, 0, 0}, {0, 0, 640, 480}, {540, 220, 0, 0}},
        AnchorCase{"RectangleFromTheTopLeft", {1, 2, 1, 2}, {316, 160, 585, 195}, {0, 0, 624, 573},
                   {316, 160, 585, 195}},
        AnchorCase{"FromTheBottomRight", {3, 4, 3, 4}, {114, 44, 20, 17}, {0, 0, 624, 573}, {510, 529, 604, 556}},
        // The parent's own origin counts once more in codes 3, 4 and 5.
        AnchorCase{"ShiftedParentEdges", {1, 2, 3, 4}, {5, 6, 7, 8}, {10, 20, 110, 220}, {15, 26, 113, 232}},
        AnchorCase{"ShiftedParentCentre", {5, 5, 5, 5}, {1, 2, 3, 4}, {10, 20, 111, 221}, {71, 142, 73, 144}},
        AnchorCase{"CodesOfTheOtherDirectionTakeTheOffset", {2, 1, 4, 3}, {5, 6, 7, 8}, {10, 20, 110, 220},
                   {5, 6, 7, 8}},
        AnchorCase{"UnknownCodesTakeTheOffset", {0, 6, -1, 9}, {5, 6, 7, 8}, {10, 20, 110, 220}, {5, 6, 7, 8}}),
    [](const ::testing::TestParamInfo<AnchorCase>& info) { return info.param.name; });

// --- Layout items ---------------------------------------------------------------

struct ItemCase
{
    int id;
    // The size of the whole strip, not of one state; 0 by 0 where the anchors give all four edges,
    // so that the size is not needed.
    int width, height;
    int anchors[4];
    // Item 4243 shows how these lead to the placed rectangle: 624 - 114 is 510 and 573 - 44 is
    // 529; one state of its strip is 376 / 4, so 94 wide, which puts the right edge at 604 and the
    // bottom at 529 + 27, so 556.
    int offsets[4];
    int slot;     // -1: no picture
    RECT placed;  // inside the 624 x 573 client area
};

// The items whose geometry the wizard's frame depends on. Picture items take
// one state of their strip: the close button's 56 x 14 strip of 4 states is
// 14 x 14 on screen.
const ItemCase kItems[] = {
    {4242, 56, 14, {3, 2, 0, 0}, {25, 11, 0, 0}, 1, {599, 11, 613, 25}},
    {4243, 376, 27, {3, 4, 0, 0}, {114, 44, 0, 0}, 2, {510, 529, 604, 556}},
    {4244, 0, 0, {1, 2, 1, 2}, {20, 530, 250, 547}, -1, {20, 530, 250, 547}},
    {4245, 416, 23, {1, 2, 0, 0}, {143, 194, 0, 0}, 9, {143, 194, 247, 217}},
    {4246, 416, 23, {1, 2, 0, 0}, {143, 344, 0, 0}, 9, {143, 344, 247, 367}},
    {4247, 416, 23, {1, 2, 0, 0}, {143, 494, 0, 0}, 9, {143, 494, 247, 517}},
    {4248, 284, 145, {1, 2, 0, 0}, {20, 79, 0, 0}, 3, {20, 79, 91, 224}},
    {4249, 284, 145, {1, 2, 0, 0}, {20, 79, 0, 0}, 4, {20, 79, 91, 224}},
    {4250, 284, 145, {1, 2, 0, 0}, {20, 229, 0, 0}, 5, {20, 229, 91, 374}},
    {4251, 284, 145, {1, 2, 0, 0}, {20, 229, 0, 0}, 6, {20, 229, 91, 374}},
    {4252, 284, 145, {1, 2, 0, 0}, {20, 379, 0, 0}, 7, {20, 379, 91, 524}},
    {4253, 284, 145, {1, 2, 0, 0}, {20, 379, 0, 0}, 8, {20, 379, 91, 524}},
    {4254, 20, 19, {1, 2, 0, 0}, {85, 175, 0, 0}, 22, {85, 175, 105, 194}},
    {4255, 20, 19, {1, 2, 0, 0}, {85, 329, 0, 0}, 22, {85, 329, 105, 348}},
    {4256, 20, 19, {1, 2, 0, 0}, {85, 475, 0, 0}, 22, {85, 475, 105, 494}},
    {4263, 0, 0, {1, 2, 1, 2}, {343, 276, 555, 323}, -1, {343, 276, 555, 323}},
    {4286, 0, 0, {1, 2, 1, 2}, {316, 335, 585, 356}, 20, {316, 335, 585, 356}},
    {4362, 0, 0, {1, 2, 1, 2}, {365, 92, 537, 221}, -1, {365, 92, 537, 221}},
};

// Which slot each picture-bearing item shows; every other item has none.
std::map<int, int> PictureAssignment()
{
    // Written by slot because many items share one picture, then turned round for lookup by
    // identifier. Slots 15, 16 and 21 have no row, as no item in the table's range shows them.
    const std::vector<std::pair<int, std::vector<int>>> bySlot = {
        {0, {4241}},
        {1, {4242}},
        {2, {4243}},
        {3, {4248}},
        {4, {4249}},
        {5, {4250}},
        {6, {4251}},
        {7, {4252}},
        {8, {4253}},
        {9, {4245, 4246, 4247}},
        {10, {4270, 4285, 4296, 4298, 4317, 4319, 4332, 4346, 4359, 4361}},
        {11, {4266, 4328}},
        {12, {4267, 4268, 4269, 4282, 4283, 4284, 4297, 4315, 4316, 4318, 4329, 4330, 4331, 4343, 4344, 4345, 4357,
              4358, 4360}},
        {13, {4264, 4279, 4295, 4313, 4326, 4340, 4355}},
        {14, {4265, 4280, 4314, 4327, 4341, 4356}},
        {17, {4281, 4342}},
        {18, {4299}},
        {19, {4300}},
        {20, {4286, 4347}},
        {22, {4254, 4255, 4256}},
    };
    // An identifier entered in two rows would quietly keep the later slot, so each must stand in
    // one row only.
    std::map<int, int> slotOf;
    for (const auto& entry : bySlot)
        for (int id : entry.second)
            slotOf[id] = entry.first;
    return slotOf;
}

class SkinWithPictures : public ::testing::Test
{
protected:
    // The pictures are loaded before a test can look up an item, because the first lookup fixes
    // which pictures the items carry. A failed assertion here skips the test's body, while
    // TearDown still runs.
    void SetUp() override { ASSERT_TRUE(m_table.LoadPictures()); }
    void TearDown() override { m_table.Free(); }

    // Declared before the table, so GDI+ is already running when SetUp loads the pictures and ends
    // only after the table is destroyed.
    CGdiplusSession m_gdiplus;
    SkinLayoutTable m_table;
};

TEST_F(SkinWithPictures, ItemsTheFrameDependsOnAreWhereTheyArePlaced)
{
    for (const ItemCase& c : kItems) {
        SCOPED_TRACE(c.id);
        const SkinLayoutItem* item = m_table.GetLayoutItem(c.id);
        // Fatal, unlike the checks after it, because they read through the pointer.
        ASSERT_NE(nullptr, item);
        EXPECT_EQ(c.id, item->id);
        EXPECT_EQ(c.width, item->width);
        EXPECT_EQ(c.height, item->height);
        for (int edge = 0; edge < 4; ++edge) {
            EXPECT_EQ(c.anchors[edge], item->anchors[edge]) << "anchor " << edge;
            EXPECT_EQ(c.offsets[edge], item->offsets[edge]) << "offset " << edge;
        }
        // The handles themselves are compared: an item shares its slot's bitmap and does not make
        // one of its own.
        EXPECT_EQ(c.slot >= 0 ? m_table.Picture(c.slot).bitmap : nullptr, item->picture.bitmap);
        // For a picture item this also checks the division into states: 4248 is 284 wide with 4
        // states, so its tab runs from 20 to 20 + 71, which is 91.
        EXPECT_EQ(Text(c.placed), Text(SkinLayoutTable::ItemRect(*item, kClient)));
    }
}

TEST_F(SkinWithPictures, WindowItemCarriesItsSizePictureAndColours)
{
    const SkinLayoutItem* window = m_table.GetLayoutItem(4241);
    EXPECT_EQ(624, window->width);
    EXPECT_EQ(573, window->height);
    EXPECT_NE(nullptr, window->picture.bitmap);
    // The window's background is slot 0, a single picture of one state, so its item's width is the
    // window's full width.
    EXPECT_EQ(m_table.Picture(0).bitmap, window->picture.bitmap);
    EXPECT_EQ(RGB(47, 75, 125), window->colours[0]);
    EXPECT_EQ(RGB(113, 143, 202), window->colours[1]);
    EXPECT_EQ(0u, m_table.GetLayoutItem(4242)->colours[0]) << "only the window's item has colours";
}

TEST_F(SkinWithPictures, EveryItemIsFoundAtItsIdentifierWithItsSlotsPicture)
{
    const std::map<int, int> slotOf = PictureAssignment();
    // Both ends are included, so a new item at either end must also be added to PictureAssignment
    // if it has a picture.
    for (int id = kSkinFirstItem; id <= kSkinLastItem; ++id) {
        SCOPED_TRACE(id);
        const SkinLayoutItem* item = m_table.GetLayoutItem(id);
        ASSERT_EQ(id, item->id) << "the table is in identifier order, without gaps";
        auto slot = slotOf.find(id);
        // An item left out of the assignment must carry no picture at all, so a picture given to
        // the wrong item fails here and not just at the item that lost it.
        if (slot == slotOf.end()) {
            EXPECT_EQ(nullptr, item->picture.bitmap);
            EXPECT_EQ(0, item->picture.stateCount);
            continue;
        }
        // Bitmap, state count and key colour have to come from the same slot: a strip with another
        // slot's count would be cut at the wrong widths.
        const SkinPicture& picture = m_table.Picture(slot->second);
        ASSERT_NE(nullptr, picture.bitmap) << "slot " << slot->second;
        EXPECT_EQ(picture.bitmap, item->picture.bitmap);
        EXPECT_EQ(picture.stateCount, item->picture.stateCount);
        EXPECT_EQ(picture.keyColour, item->picture.keyColour);
        // Rectangle items (the level meters) stretch their frame; pictures are drawn as they are.
        if (item->anchors[2] == 0 && item->anchors[3] == 0) {
            // The size is read from the loaded bitmap itself, which ties the table's numbers to
            // the picture resource. If a picture is replaced by one of another size, the item's
            // width and height have to change with it.
            BITMAP info = {};
            ASSERT_NE(0, GetObjectW(picture.bitmap, sizeof(info), &info));
            EXPECT_EQ(item->width, info.bmWidth) << "the item's width is the whole strip's";
            EXPECT_EQ(item->height, info.bmHeight);
        }
    }
}

TEST_F(SkinWithPictures, SlotsKeepTheirStateCountsAndKeyColours)
{
    for (int slot = 0; slot < kSkinPictureCount; ++slot) {
        SCOPED_TRACE(slot);
        const SkinPicture& picture = m_table.Picture(slot);
        EXPECT_NE(nullptr, picture.bitmap);
        // Slots 1 to 12 are strips of four states. Of these, 3 to 8 are the step tabs, which alone
        // have a key colour.
        const bool buttonStrip = slot >= 1 && slot <= 12;
        EXPECT_EQ(buttonStrip ? 4 : 1, picture.stateCount);
        const bool tab = slot >= 3 && slot <= 8;
        // A key colour of -1 stands for none. It cannot clash with a real one, since RGB leaves
        // the top byte 0: the tabs' value is 16711935. The cast keeps both branches signed.
        EXPECT_EQ(tab ? int(RGB(255, 0, 255)) : -1, picture.keyColour);
    }
}

struct PlacementCase
{
    const char* name;
    SkinPage page;
    int code, id;
    RECT expected;  // all 0: the page hides the control on that code
};

// The fixture already derives from Test, so the parameter comes through WithParamInterface;
// TestWithParam would bring in Test a second time.
class Placements : public SkinWithPictures, public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(Placements, TextsMoveWithThePageCode)
{
    const PlacementCase& c = GetParam();
    const SkinPlacement* placement = m_table.GetPlacement(c.page, c.code, c.id);
    ASSERT_NE(nullptr, placement);
    // One edge is enough to tell the cases apart, because a text that is shown ends to the right
    // of 0.
    const bool hidden = c.expected.right == 0;
    // A shown text is a fixed rectangle with the codes 1, 2, 1, 2: even edges count from the left,
    // odd ones from the top. A hidden one has code 0 on each edge, which takes the offset as it
    // is, so zero offsets give an empty rectangle.
    for (int edge = 0; edge < 4; ++edge)
        EXPECT_EQ(hidden ? 0 : (edge % 2 == 0 ? 1 : 2), placement->anchors[edge]);
    EXPECT_EQ(Text(c.expected), Text(SkinLayoutTable::PlacementRect(*placement, kClient)));
}

// A control can move between codes of the same page. On code 2 the question 4278 spans 270 to 320
// while 4275 and 4277 are hidden; on code 4 it drops to 320 to 340, below the explanation that
// ends at 310.
INSTANTIATE_TEST_SUITE_P(
    Rows, Placements,
    ::testing::Values(PlacementCase{"Speaker4Heading", SkinPageSpeaker1, 4, 4275, {316, 160, 585, 195}},
                      PlacementCase{"Speaker4SecondLine", SkinPageSpeaker1, 4, 4276, {316, 210, 585, 230}},
                      PlacementCase{"Speaker4Explanation", SkinPageSpeaker1, 4, 4277, {316, 235, 585, 310}},
                      PlacementCase{"Speaker4Question", SkinPageSpeaker1, 4, 4278, {316, 320, 585, 340}},
                      PlacementCase{"Speaker2Question", SkinPageSpeaker1, 2, 4278, {316, 270, 585, 320}},
                      PlacementCase{"Speaker2HidesTheHeading", SkinPageSpeaker1, 2, 4275, {0, 0, 0, 0}},
                      PlacementCase{"Speaker2HidesTheExplanation", SkinPageSpeaker1, 2, 4277, {0, 0, 0, 0}},
                      PlacementCase{"Voice13Explanation", SkinPageVoice1, 13, 4304, {316, 300, 585, 340}},
                      PlacementCase{"Video2Code14Heading", SkinPageVideo2, 14, 4363, {317, 178, 585, 215}},
                      PlacementCase{"Video2Code14Explanation", SkinPageVideo2, 14, 4364, {340, 320, 560, 360}},
                      PlacementCase{"Mic1LastRowLastColumn", SkinPageMic1, 11, 4294, {0, 0, 0, 0}},
                      PlacementCase{"Mic2FirstRow", SkinPageMic2, 7, 4353, {316, 160, 585, 200}}),
    [](const ::testing::TestParamInfo<PlacementCase>& info) { return info.param.name; });

// Every page is shown every page code, and identifiers of other pages come
// by: a table answers only for its own rows and columns.
TEST(PlacementBounds, CodesAndIdentifiersOutsideATableHaveNoPlacement)
{
    // Several cases lie one step outside the table, where a wrong bound would show first: the
    // columns of SkinPageSpeaker1 take in 4275 to 4278, so 4274 and 4279 are asked for. Null
    // differs from a row of zeros, which is a real placement that hides the control.
    const struct
    {
        SkinPage page;
        int code, id;
    } outside[] = {
        {SkinPageSpeaker1, 1, 4275},   // the start page, before the first row
        {SkinPageSpeaker1, 7, 4275},   // a microphone code, past the last row
        {SkinPageSpeaker1, 16, 4278},
        {SkinPageVoice1, 2, 4304},
        {SkinPageVideo1, 13, 4321},
        {SkinPageVideo2, 17, 4363},
        {SkinPageSpeaker1, 4, 4274},   // before the first column
        {SkinPageSpeaker1, 4, 4279},   // past the last column
        {SkinPageMic2, 8, 4354},
    };
    // Placements do not depend on pictures, so neither GDI+ nor LoadPictures is needed here.
    SkinLayoutTable table;
    for (const auto& c : outside)
        EXPECT_EQ(nullptr, table.GetPlacement(c.page, c.code, c.id)) << c.page << ", " << c.code << ", " << c.id;
    EXPECT_NE(nullptr, table.GetPlacement(SkinPageVoice1, 12, 4303)) << "the first row and column";
    EXPECT_NE(nullptr, table.GetPlacement(SkinPageMic1, 11, 4294)) << "the last row and column";
}

// --- Pictures ---------------------------------------------------------------------

// A step tab holds four states side by side; only the first is drawn, at
// the tab's place, and nothing beside it.
TEST(SkinPictures, StripDrawsOneStateAtItsPlace)
{
    CGdiplusSession gdiplus;
    SkinLayoutTable table;
    ASSERT_TRUE(table.LoadPictures());
    const SkinLayoutItem tab = *table.GetLayoutItem(4248);
    ASSERT_EQ(4, tab.picture.stateCount);
    // Each pixel of the canvas starts with this colour, and one that differs afterwards counts as
    // drawn. The three channels differ, so a mix-up of red and blue in the read-back would make
    // the whole canvas look drawn.
    const COLORREF untouched = RGB(1, 2, 3);
    CBitmap canvas;
    canvas.Attach(skintest::MakeBitmap(kClient.right, kClient.bottom, [&](int, int) { return untouched; }));
    ASSERT_NE(nullptr, canvas.m_hObject);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ previous = SelectObject(dc, canvas);
    SkinLayoutTable::DrawPicture(dc, tab, kClient);
    // The canvas has to leave the device context before the context is deleted, and before the
    // bitmap itself can be deleted further down.
    SelectObject(dc, previous);
    DeleteDC(dc);
    // GDI may still hold drawing calls in its batch; they must be carried out before the pixels
    // are read straight from memory.
    GdiFlush();
    DIBSECTION section = {};
    // GetObjectW fills a whole DIBSECTION only for a bitmap that is a DIB section. Any other
    // returns a smaller size, and there would be no pixel pointer to read.
    ASSERT_EQ(int(sizeof(section)), GetObjectW(canvas, sizeof(section), &section));
    const DWORD* pixels = static_cast<const DWORD*>(section.dsBm.bmBits);
    auto at = [&](int x, int y) {
        // Rows lie top-down without padding, as each pixel takes a full DWORD. The pixel holds red
        // in its third byte and COLORREF holds it in the lowest, so the channels are taken apart
        // and put together again.
        const DWORD p = pixels[size_t(y) * size_t(kClient.right) + size_t(x)];
        return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    };
    const RECT place = SkinLayoutTable::ItemRect(tab, kClient);
    EXPECT_EQ(Text(RECT{20, 79, 91, 224}), Text(place));
    int drawn = 0, beside = 0;
    for (int y = place.top; y < place.bottom; ++y) {
        for (int x = place.left; x < place.right; ++x)
            drawn += at(x, y) != untouched ? 1 : 0;
        // Runs from 91 to 20 + 284, so 304: the strip of canvas that the other three states would
        // cover if the whole picture were drawn.
        for (int x = place.right; x < place.left + tab.width; ++x)
            beside += at(x, y) != untouched ? 1 : 0;
    }
    canvas.DeleteObject();
    // Half the area is asked for, not all of it, because pixels in the tab's key colour leave the
    // canvas as it was. The place is 71 x 145, so more than 5147 pixels must change.
    EXPECT_GT(drawn, (place.right - place.left) * (place.bottom - place.top) / 2);
    EXPECT_EQ(0, beside) << "the other states were drawn beside the tab";
    table.Free();
}

TEST(SkinPictures, LoadOnlyWhileGdiplusRuns)
{
    // This looks at the process-wide table, so it holds only as long as no other test in the same
    // program loads pictures into it.
    EXPECT_FALSE(g_skinLayout.PicturesLoaded()) << "loading the library loads no picture";
    EXPECT_EQ(nullptr, g_skinLayout.Picture(0).bitmap);

    SkinLayoutTable table;
    // The failed attempt must leave the table ready to try again: the same object is loaded below,
    // once a session exists.
    EXPECT_FALSE(table.LoadPictures()) << "GDI+ has not started";
    EXPECT_FALSE(table.PicturesLoaded());
    for (int slot = 0; slot < kSkinPictureCount; ++slot)
        EXPECT_EQ(nullptr, table.Picture(slot).bitmap) << slot;
    {
        CGdiplusSession gdiplus;
        ASSERT_TRUE(gdiplus.IsStarted());
        EXPECT_TRUE(table.LoadPictures()) << "a later call loads once GDI+ runs";
        for (int slot = 0; slot < kSkinPictureCount; ++slot)
            EXPECT_NE(nullptr, table.Picture(slot).bitmap) << slot;
        // The handle is kept because a second load that made new bitmaps would also return true;
        // only an unchanged handle shows that nothing was loaded again.
        HBITMAP first = table.Picture(0).bitmap;
        EXPECT_TRUE(table.LoadPictures());
        EXPECT_EQ(first, table.Picture(0).bitmap) << "loaded once";
    }
    // The session has ended with its block. The slots hold plain GDI bitmaps, so freeing them does
    // not need GDI+.
    table.Free();
    EXPECT_EQ(nullptr, table.Picture(0).bitmap);
    EXPECT_FALSE(table.PicturesLoaded());
}

TEST(SkinPictures, MissingPicturesLeaveEmptySlotsAndItems)
{
    CGdiplusSession gdiplus;
    SkinLayoutTable table;
    // A module without PNG resources.
    ASSERT_TRUE(table.LoadPictures(GetModuleHandleW(L"kernel32.dll")));
    // LoadPictures has returned true although it found nothing, so its result does not tell
    // whether a slot is filled; callers have to look at the bitmap.
    for (int slot = 0; slot < kSkinPictureCount; ++slot) {
        EXPECT_EQ(nullptr, table.Picture(slot).bitmap) << slot;
        EXPECT_EQ(0, table.Picture(slot).stateCount) << slot;
    }
    const SkinLayoutItem* button = table.GetLayoutItem(4243);
    EXPECT_EQ(nullptr, button->picture.bitmap);
    EXPECT_EQ(0, button->picture.stateCount);
    // The button is still 94 wide, 376 / 4, although its picture now reports 0 states. The place
    // must therefore not be worked out from the loaded picture's count.
    EXPECT_EQ(Text(RECT{510, 529, 604, 556}), Text(SkinLayoutTable::ItemRect(*button, kClient)))
        << "a missing picture does not move its control";
    EXPECT_EQ(nullptr, PictureFromResource(206, L"PNG", GetModuleHandleW(L"kernel32.dll")));
}

TEST(SkinPictures, ItemsLookedUpBeforeLoadingKeepNoPicture)
{
    CGdiplusSession gdiplus;
    SkinLayoutTable table;
    // This lookup comes before loading on purpose, the reverse of the order in SkinWithPictures.
    EXPECT_EQ(nullptr, table.GetLayoutItem(4242)->picture.bitmap);
    ASSERT_TRUE(table.LoadPictures());
    EXPECT_EQ(nullptr, table.GetLayoutItem(4242)->picture.bitmap)
        << "the items copy the slots at the first lookup: the wizard loads its pictures before";
    table.Free();
}

// --- Fonts and texts --------------------------------------------------------------

// Runs action with the thread's resource language set to language.
template <class Action>
void InLanguage(LANGID language, Action action)
{
    const LCID previous = GetThreadLocale();
    // Windows picks string resources by the thread's locale before Vista and by its UI language
    // from Vista on, so both are set and both are put back.
    SetThreadLocale(MAKELCID(language, SORT_DEFAULT));
    SetThreadUILanguage(language);
    // A failed ASSERT inside the action returns from the lambda only, so the language is still
    // restored for the tests that follow.
    action();
    SetThreadLocale(previous);
    SetThreadUILanguage(LANGIDFROMLCID(previous));
}

struct LanguageCase
{
    const char* name;
    LANGID language;
    const wchar_t* face;      // text 101, the face the wizard asks for
    // Null means that the face of the system's message font is expected instead.
    const wchar_t* fallback;  // the face taken when the system lacks it
    const wchar_t* caption;   // text 102
    const wchar_t* disabled;  // text 167
};

class SkinLanguages : public ::testing::TestWithParam<LanguageCase> {};

TEST_P(SkinLanguages, FontFaceAndTextsComeFromTheThreadsLanguage)
{
    const LanguageCase& c = GetParam();
    InLanguage(c.language, [&] {
        EXPECT_EQ(std::wstring(c.caption), LoadWizardString(102).GetString());
        EXPECT_EQ(std::wstring(c.disabled), LoadWizardString(167).GetString());
        EXPECT_EQ(std::wstring(c.face), LoadWizardString(101).GetString());
        // Made inside the language switch, because a font is created on first use with the face
        // that text 101 names in the language of that moment.
        SkinLayoutTable table;
        const SkinFont& bold = table.Font(kSkinBoldFont);
        ASSERT_NE(nullptr, bold.font);
        LOGFONTW font = {};
        // GetObjectW gives back the face name the font was created with, not the one GDI may
        // substitute while drawing, so it shows which face the table chose.
        ASSERT_NE(0, GetObjectW(bold.font, sizeof(font), &font));
        // The installed faces differ between machines, so the expected one is worked out in the
        // order wanted: the language's own face, then the fallback, then the system's.
        if (SystemHasFace(c.face)) {
            EXPECT_EQ(std::wstring(c.face), font.lfFaceName);
        } else if (c.fallback != nullptr) {
            EXPECT_EQ(std::wstring(c.fallback), font.lfFaceName);
        } else {
            NONCLIENTMETRICSW metrics = {};
            // SystemParametersInfoW needs the structure's size in this field and fails without it.
            metrics.cbSize = sizeof(metrics);
            ASSERT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0));
            EXPECT_EQ(std::wstring(metrics.lfMessageFont.lfFaceName), font.lfFaceName);
        }
        table.Free();
    });
}

// The face name is a translated text like the others, so languages 1041 and 2052, which take the
// English texts, also get Arial.
INSTANTIATE_TEST_SUITE_P(
    Languages, SkinLanguages,
    // Korean falls back to the program's Korean face, others to the system's face for messages.
    ::testing::Values(LanguageCase{"English", 1033, L"Arial", nullptr, L"Device Check", L"Disabled"},
                      LanguageCase{"Korean", 1042, L"새굴림", L"굴림", L"장치점검", L"사용안함"},
                      LanguageCase{"JapaneseFallsBackToEnglish", 1041, L"Arial", nullptr, L"Device Check", L"Disabled"},
                      LanguageCase{"ChineseFallsBackToEnglish", 2052, L"Arial", nullptr, L"Device Check", L"Disabled"}),
    [](const ::testing::TestParamInfo<LanguageCase>& info) { return info.param.name; });

// The wizard's texts in its own fonts show glyphs, not the missing-glyph
// boxes of a face the system lacks: every character of a text is drawn, and
// different characters differ.
TEST_P(SkinLanguages, TextsDrawGlyphsInBothFonts)
{
    const LanguageCase& c = GetParam();
    InLanguage(c.language, [&] {
        SkinLayoutTable table;
        // Texts 102 and 167 are Korean under language 1042, so both fonts must then have Hangul
        // glyphs; a face with Latin letters alone would fail.
        for (int slot : {kSkinNormalFont, kSkinBoldFont})
            for (int id : {102, 108, 167})
                EXPECT_EQ("", skintest::GlyphFault(table.Font(slot).font, LoadWizardString(id).GetString()))
                    << "font " << slot << ", text " << id;
        table.Free();
    });
}

TEST(SkinFonts, NinePointFontsAreMadeOnceOnFirstUse)
{
    SkinLayoutTable table;
    HFONT bold = table.Font(kSkinBoldFont).font;
    EXPECT_EQ(bold, table.Font(kSkinBoldFont).font) << "made once";
    HFONT normal = table.Font(kSkinNormalFont).font;
    EXPECT_NE(bold, normal);
    HDC screen = GetDC(nullptr);
    // Nine points in pixels at the screen's resolution: at 96 dots per inch 9 * 96 / 72 is 12, so
    // -12. The minus sign makes GDI take it as the height of the characters, not of the whole line
    // cell.
    const int height = -MulDiv(9, GetDeviceCaps(screen, LOGPIXELSY), 72);
    ReleaseDC(nullptr, screen);
    LOGFONTW font = {};
    ASSERT_NE(0, GetObjectW(bold, sizeof(font), &font));
    EXPECT_EQ(FW_BOLD, font.lfWeight);
    EXPECT_EQ(height, font.lfHeight);
    ASSERT_NE(0, GetObjectW(normal, sizeof(font), &font));
    EXPECT_EQ(FW_NORMAL, font.lfWeight);
    table.Free();
}

}  // namespace
