/*
 * Turns the constant skin tables into the rectangles, bitmaps and fonts that the wizard windows
 * use. Placements are worked out in the constructor, since they need nothing but plain memory;
 * items and fonts are made at their first request, pictures when LoadPictures is called. Items
 * hold copies of the picture slots, so LoadPictures has to succeed before the first GetLayoutItem,
 * or the items keep empty pictures until Free resets them. Lookups give anchors and offsets, which
 * SkinAnchorRect resolves against the current client rectangle. The table owns its bitmaps and
 * fonts and gives them up in Free.
 */
#include "devcheck/SkinLayoutTable.h"

#include <commctrl.h>
#include <objidl.h>
#include <gdiplus.h>
#include <string.h>

#include "classlib/com/ComPtr.h"
#include "classlib/window/GdiplusSession.h"
#include "devcheck/SkinLayoutData.h"
#include "devcheck/WizardModule.h"
#include "dshowbase/HResultLog.h"

SkinLayoutTable g_skinLayout;

namespace {

// low and high are the parent's left and right (or top and bottom) edges.
int AnchorEdge(int code, int offset, int low, int high, int centre, bool horizontal)
{
    // Codes 1 and 3 place the left and right edges, 2 and 4 the top and bottom.
    const int fromLow = horizontal ? 1 : 2;
    const int fromHigh = horizontal ? 3 : 4;
    if (code == fromLow)
        return low + offset;
    if (code == fromHigh)
        return low + high - offset;
    if (code == 5)
        return low + offset + centre;
    // Code 0 ends here, as does a code of the other axis, such as 3 for a top edge. A zeroed
    // placement therefore gives edges of 0.
    return offset;
}

// One call is proof that the face exists, so it sets the caller's flag and returns 0, which stops
// the enumeration.
int CALLBACK NoteFace(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found)
{
    *reinterpret_cast<bool*>(found) = true;
    return 0;
}

// The program's own face for Korean texts.
const wchar_t kKoreanFace[] = L"\uAD74\uB9BC";

// Relies on kSkinItems listing the identifiers in order without gaps: 4275 is row 34. The id is
// not checked and must lie in 4241..4372.
const SkinItemGeometry& GeometryOf(int id)
{
    return kSkinItems[id - kSkinFirstItem];
}

}  // namespace

RECT SkinAnchorRect(const int anchors[4], const int offsets[4], const RECT& parent)
{
    const int cx = parent.left + (parent.right - parent.left) / 2;
    const int cy = parent.top + (parent.bottom - parent.top) / 2;
    RECT rect;
    rect.left = AnchorEdge(anchors[0], offsets[0], parent.left, parent.right, cx, true);
    rect.top = AnchorEdge(anchors[1], offsets[1], parent.top, parent.bottom, cy, false);
    rect.right = AnchorEdge(anchors[2], offsets[2], parent.left, parent.right, cx, true);
    rect.bottom = AnchorEdge(anchors[3], offsets[3], parent.top, parent.bottom, cy, false);
    return rect;
}

// The caller owns the returned bitmap and must delete it; a GDI+ session has to be running.
Gdiplus::Bitmap* PictureFromResource(UINT id, const wchar_t* type, HMODULE module)
{
    HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(id), type);
    if (resource == nullptr)
        return nullptr;
    const DWORD size = SizeofResource(module, resource);
    HGLOBAL loaded = LoadResource(module, resource);
    const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
    if (size == 0 || bytes == nullptr)
        return nullptr;
    // CreateStreamOnHGlobal takes a movable block from GlobalAlloc, which resource memory is not,
    // so the bytes are copied first.
    HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, size);
    if (copy == nullptr)
        return nullptr;
    Gdiplus::Bitmap* bitmap = nullptr;
    if (void* target = GlobalLock(copy)) {
        memcpy(target, bytes, size);
        GlobalUnlock(copy);
        ComPtr<IStream> stream;
        if (SUCCEEDED(LogIfFailed(L"PictureFromResource", L"CreateStreamOnHGlobal",
                                  CreateStreamOnHGlobal(copy, FALSE, &stream)))) {
            bitmap = Gdiplus::Bitmap::FromStream(stream, FALSE);
            stream.Reset();
            // FromStream can return an object even when decoding failed, so its status is checked
            // too; callers then need to test for null alone.
            if (bitmap != nullptr && bitmap->GetLastStatus() != Gdiplus::Ok) {
                delete bitmap;
                bitmap = nullptr;
            }
        }
    }
    GlobalFree(copy);
    return bitmap;
}

SkinLayoutTable::SkinLayoutTable() : m_picturesLoaded(false), m_itemsFilled(false)
{
    memset(m_pictures, 0, sizeof(m_pictures));
    // Point size and weight are set once here and outlive FreeFonts; the handle stays null until
    // Font makes it.
    m_fonts[kSkinNormalFont] = {9, FW_NORMAL, nullptr};
    m_fonts[kSkinBoldFont] = {9, FW_BOLD, nullptr};
    memset(m_items, 0, sizeof(m_items));
    FillPlacements();
}

bool SkinLayoutTable::LoadPictures()
{
    return LoadPictures(WizardModule());
}

bool SkinLayoutTable::LoadPictures(HMODULE module)
{
    // Once set, the flag also answers a call for a different module: the pictures already loaded
    // stay until Free.
    if (m_picturesLoaded)
        return true;
    if (!CGdiplusSession::IsRunning())
        return false;
    for (int slot = 0; slot < kSkinPictureRowCount; ++slot) {
        const SkinPictureRow& row = kSkinPictureTable[slot];
        Gdiplus::Bitmap* picture = PictureFromResource(row.png, L"PNG", module);
        // A slot that fails here is not tried again before Free, because the loaded flag is set
        // after the loop regardless.
        if (picture == nullptr)
            continue;
        // Keyed pictures stand on their opaque key colour, the others on transparent white.
        const Gdiplus::Color background = row.keyColour == kSkinNoKey
            ? Gdiplus::Color(0, 255, 255, 255)
            : Gdiplus::Color(255, GetRValue(row.keyColour), GetGValue(row.keyColour), GetBValue(row.keyColour));
        HBITMAP bitmap = nullptr;
        // GetHBITMAP makes a separate GDI bitmap, so the GDI+ one can be deleted below while the
        // slot keeps the handle.
        if (picture->GetHBITMAP(background, &bitmap) == Gdiplus::Ok && bitmap != nullptr)
            m_pictures[slot] = {row.stateCount, row.keyColour, bitmap};
        delete picture;
    }
    m_picturesLoaded = true;
    return true;
}

// Item pointers handed out earlier still hold the deleted handles until the next GetLayoutItem
// refills the table, so don't draw with them in between.
void SkinLayoutTable::Free()
{
    for (SkinPicture& picture : m_pictures) {
        if (picture.bitmap != nullptr)
            DeleteObject(picture.bitmap);
        picture = {0, 0, nullptr};
    }
    FreeFonts();
    m_picturesLoaded = false;
    // The items' copies name deleted bitmaps: a later lookup fills them anew.
    m_itemsFilled = false;
}

bool SystemHasFace(const wchar_t* face)
{
    // An empty name would make the enumeration list every face and so report a hit for no face at
    // all.
    if (face == nullptr || face[0] == L'\0')
        return false;
    LOGFONTW wanted = {};
    wanted.lfCharSet = DEFAULT_CHARSET;
    lstrcpynW(wanted.lfFaceName, face, LF_FACESIZE);
    bool found = false;
    HDC screen = GetDC(nullptr);
    EnumFontFamiliesExW(screen, &wanted, &NoteFace, reinterpret_cast<LPARAM>(&found), 0);
    ReleaseDC(nullptr, screen);
    return found;
}

CStringW SkinFaceName()
{
    // A face the system lacks draws every text it cannot map as boxes.
    CStringW face = LoadWizardString(101);
    if (SystemHasFace(face))
        return face;
    if (PRIMARYLANGID(LANGIDFROMLCID(GetThreadLocale())) == LANG_KOREAN && SystemHasFace(kKoreanFace))
        return kKoreanFace;
    NONCLIENTMETRICSW metrics = {};
    metrics.cbSize = sizeof(metrics);
    // If this query fails too, the face of text 101 is returned although the system lacks it, and
    // GDI substitutes another when the font is made.
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0))
        return metrics.lfMessageFont.lfFaceName;
    return face;
}

// A window that was given one of these handles needs a new one from Font afterwards, since the old
// one is deleted here.
void SkinLayoutTable::FreeFonts()
{
    for (SkinFont& font : m_fonts) {
        if (font.font != nullptr)
            DeleteObject(font.font);
        font.font = nullptr;
    }
}

const SkinFont& SkinLayoutTable::Font(int slot)
{
    SkinFont& font = m_fonts[slot];
    // A creation that failed leaves the handle null, so the next call tries again.
    if (font.font != nullptr)
        return font;
    LOGFONTW description = {};
    HDC screen = GetDC(nullptr);
    // A negative height asks for the character height without internal leading. Nine points at 96
    // dpi give MulDiv(9, 96, 72) = 12, hence -12; at 120 dpi it is -15.
    description.lfHeight = -MulDiv(font.pointSize, GetDeviceCaps(screen, LOGPIXELSY), 72);
    ReleaseDC(nullptr, screen);
    description.lfWeight = font.weight;
    description.lfCharSet = DEFAULT_CHARSET;
    description.lfOutPrecision = OUT_DEFAULT_PRECIS;
    description.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    description.lfQuality = DEFAULT_QUALITY;
    description.lfPitchAndFamily = DEFAULT_PITCH;
    const CStringW face = SkinFaceName();
    lstrcpynW(description.lfFaceName, face.GetString(), LF_FACESIZE);
    font.font = CreateFontIndirectW(&description);
    return font;
}

void SkinLayoutTable::FillItems()
{
    for (int i = 0; i < kSkinItemCount; ++i) {
        const SkinItemGeometry& geometry = kSkinItems[i];
        SkinLayoutItem& item = m_items[i];
        // Clears what an earlier fill left, including picture handles that Free has deleted since.
        item = {};
        item.id = geometry.id;
        item.width = geometry.width;
        item.height = geometry.height;
        memcpy(item.anchors, geometry.anchors, sizeof(item.anchors));
        memcpy(item.offsets, geometry.offsets, sizeof(item.offsets));
        if (geometry.slot >= 0)
            item.picture = m_pictures[geometry.slot];
    }
    // Entry 0 is identifier 4241. The loop clears its colours, so they are set after it.
    m_items[0].colours[0] = RGB(47, 75, 125);
    m_items[0].colours[1] = RGB(113, 143, 202);
    m_itemsFilled = true;
}

const SkinLayoutItem* SkinLayoutTable::GetLayoutItem(int id)
{
    if (!m_itemsFilled)
        FillItems();
    return &m_items[id - kSkinFirstItem];
}

void SkinLayoutTable::FillPlacements()
{
    // Skipped rectangles keep these zeros. Each table must fit the 5 by 4 array, as no bounds are
    // tested below.
    memset(m_placements, 0, sizeof(m_placements));
    for (int t = 0; t < kSkinPlacementTableCount; ++t) {
        const SkinPlacementTable& table = kSkinPlacementTables[t];
        for (int row = 0; row < table.codes; ++row) {
            for (int column = 0; column < table.ids; ++column) {
                // Rows lie one after another: in a table four identifiers wide, row 2 and column 1
                // is rectangle 9.
                const SkinRect& rect = table.rects[row * table.ids + column];
                if (rect.left == 0 && rect.top == 0 && rect.right == 0 && rect.bottom == 0)
                    continue;
                SkinPlacement& placement = m_placements[t][row][column];
                // The right and bottom edges are also measured from the left and top, so the
                // offsets are the rectangle's plain coordinates and do not move when the client
                // area grows.
                const int anchors[4] = {1, 2, 1, 2};
                const int offsets[4] = {rect.left, rect.top, rect.right, rect.bottom};
                memcpy(placement.anchors, anchors, sizeof(anchors));
                memcpy(placement.offsets, offsets, sizeof(offsets));
            }
        }
    }
}

// Code 9 and identifier 4293 on SkinPageMic1 give row 2, column 2. A control that the page hides
// gives a zeroed placement, not null, so callers have to tell the two apart.
const SkinPlacement* SkinLayoutTable::GetPlacement(SkinPage page, int code, int id) const
{
    if (page < 0 || page >= SkinPageCount)
        return nullptr;
    const SkinPlacementTable& table = kSkinPlacementTables[page];
    const int row = code - table.firstCode;
    const int column = id - table.firstId;
    if (row < 0 || row >= table.codes || column < 0 || column >= table.ids)
        return nullptr;
    return &m_placements[page][row][column];
}

RECT SkinLayoutTable::ItemRect(const SkinLayoutItem& item, const RECT& client)
{
    RECT rect = SkinAnchorRect(item.anchors, item.offsets, client);
    // The state count comes from the constant table, not from the item's picture, so the size is
    // right even when no picture is loaded. A strip 400 wide with 4 states gives a rectangle 100
    // wide.
    const int slot = GeometryOf(item.id).slot;
    if (slot >= 0 && item.anchors[2] == 0 && item.anchors[3] == 0) {
        // A picture item: one state of its strip.
        rect.right = rect.left + item.width / kSkinPictureTable[slot].stateCount;
        rect.bottom = rect.top + item.height;
    }
    return rect;
}

void SkinLayoutTable::DrawPicture(HDC dc, const SkinLayoutItem& item, const RECT& client)
{
    // An empty slot has state count 0; taking it as 1 avoids a division by zero before the bitmap
    // is tested.
    const int states = item.picture.stateCount > 0 ? item.picture.stateCount : 1;
    const int width = item.width / states;
    if (item.picture.bitmap == nullptr || width <= 0 || item.height <= 0)
        return;
    // The strip cut into its states, of which the first (normal) is drawn:
    // the whole strip would lay the other states beside it.
    HIMAGELIST images = ImageList_Create(width, item.height, ILC_COLOR32, states, 0);
    if (images == nullptr)
        return;
    // The list cuts the bitmap by the width given at its creation and keeps copies, so the table's
    // bitmap is still its own afterwards. No mask is passed: the key colour plays no part here.
    ImageList_Add(images, item.picture.bitmap, nullptr);
    const RECT place = ItemRect(item, client);
    ImageList_Draw(images, 0, dc, place.left, place.top, ILD_NORMAL);
    ImageList_Destroy(images);
}

// A zeroed placement gives an empty rectangle at 0, 0, because code 0 returns the offset itself.
RECT SkinLayoutTable::PlacementRect(const SkinPlacement& placement, const RECT& client)
{
    return SkinAnchorRect(placement.anchors, placement.offsets, client);
}
