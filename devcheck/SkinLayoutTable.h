// The device wizard's skin: its pictures (PNG resources turned into GDI
// bitmaps), its two fonts, and the layout items that place every control and
// picture of the wizards by the control's identifier.
//
// A layout item carries anchor codes and offsets for its four edges; the
// anchor rule (SkinAnchorRect) turns them into a rectangle inside the
// wizard's client area. Picture items anchor only their top-left corner and
// take their size from their picture: width and height are the whole strip's,
// so one state is width / state count wide. Rectangle items give all four
// edges.
//
// One object for the process, g_skinLayout. Its pictures are loaded when the
// first wizard is created, after GDI+ has started (never while the library
// loads: GDI+ cannot start under the loader lock); the item table is filled
// on the first lookup with the pictures as they are at that moment.
#pragma once

#include <windows.h>

#include "classlib/String.h"

// The rectangle that the anchor codes and offsets (left, top, right, bottom)
// give inside the parent rectangle. Left and right edges: code 1 from the
// left edge, 3 from the right edge (inwards), 5 from the centre. Top and
// bottom edges: 2 from the top, 4 from the bottom (inwards), 5 from the
// centre. Any other code takes the offset as it is.
RECT SkinAnchorRect(const int anchors[4], const int offsets[4], const RECT& parent);

// One picture slot: state pictures side by side in the bitmap.
struct SkinPicture
{
    int stateCount;
    int keyColour;  // -1 for none, or the key colour
    HBITMAP bitmap;
};

struct SkinFont
{
    int pointSize;
    int weight;
    HFONT font;
};

struct SkinLayoutItem
{
    int id;
    int unused[2];
    int width, height;  // the whole picture; for 4241 the wizard window
    int anchors[4];
    int offsets[4];
    SkinPicture picture;  // a copy of the item's picture slot, or all zero
    COLORREF colours[2];  // only the wizard window's item has them
};
static_assert(sizeof(void*) != 4 || sizeof(SkinLayoutItem) == 72, "callers copy 72-byte items");

// The placement part of an item, for the texts that move with the page code.
struct SkinPlacement
{
    int unused[2];
    int width, height;
    int anchors[4];
    int offsets[4];
};
static_assert(sizeof(SkinPlacement) == 48, "twelve 32-bit fields");

// The step pages whose texts move with the page code, one placement table each.
enum SkinPage {
    SkinPageSpeaker1,  // codes 2..6, identifiers 4275..4278
    SkinPageMic1,      // codes 7..11, identifiers 4291..4294
    SkinPageVoice1,    // codes 12..13, identifiers 4303..4304
    SkinPageVideo1,    // codes 14..16, identifiers 4321..4322
    SkinPageSpeaker2,  // codes 2..6, identifiers 4337..4338
    SkinPageMic2,      // codes 7..11, identifiers 4352..4353
    SkinPageVideo2,    // codes 14..16, identifiers 4363..4364
    SkinPageCount
};

const int kSkinFirstItem = 4241;
const int kSkinLastItem = 4372;
const int kSkinPictureCount = 23;
const int kSkinNormalFont = 0;
const int kSkinBoldFont = 1;

class SkinLayoutTable
{
public:
    // Clears the picture and font slots; loads nothing.
    SkinLayoutTable();
    // Pictures and fonts are freed by Free, not here.
    ~SkinLayoutTable() {}
    SkinLayoutTable(const SkinLayoutTable&) = delete;
    SkinLayoutTable& operator=(const SkinLayoutTable&) = delete;

    // Loads every picture of the wizard's module once. Returns false and loads
    // nothing while no GDI+ session runs (a later call tries again); a picture
    // that does not load leaves its slot zero.
    bool LoadPictures();
    bool LoadPictures(HMODULE module);
    bool PicturesLoaded() const { return m_picturesLoaded; }
    // Deletes the pictures and fonts that exist and clears their slots; the
    // next lookup fills the items again.
    void Free();
    // Deletes the fonts only: the next use makes them in the thread's language.
    void FreeFonts();

    const SkinPicture& Picture(int slot) const { return m_pictures[slot]; }
    // The font of slot 0 (normal) or 1 (bold), made on first use, in the
    // face SkinFaceName gives.
    const SkinFont& Font(int slot);

    // The item of an identifier 4241..4372; the first lookup fills the table.
    const SkinLayoutItem* GetLayoutItem(int id);
    // The placement of an identifier on a page code of the page's table;
    // null for a code or identifier outside the table (another page's).
    const SkinPlacement* GetPlacement(SkinPage page, int code, int id) const;

    // The rectangle of an item inside the client area (see the opening comment).
    static RECT ItemRect(const SkinLayoutItem& item, const RECT& client);
    static RECT PlacementRect(const SkinPlacement& placement, const RECT& client);
    // Draws an item's picture at its place: one state of a strip, the first.
    static void DrawPicture(HDC dc, const SkinLayoutItem& item, const RECT& client);

private:
    void FillItems();
    void FillPlacements();

    SkinPicture m_pictures[kSkinPictureCount];
    SkinFont m_fonts[2];
    bool m_picturesLoaded;
    bool m_itemsFilled;
    SkinLayoutItem m_items[kSkinLastItem - kSkinFirstItem + 1];
    // Rows of page codes, columns of identifiers; the largest table is 5 x 4.
    SkinPlacement m_placements[SkinPageCount][5][4];
};

// The skin of the process.
extern SkinLayoutTable g_skinLayout;

// Whether the system lists a face of that name among its font families.
bool SystemHasFace(const wchar_t* face);
// The face of the wizard's fonts: its own (text 101) when the system has it;
// else, in Korean, the program's Korean face; else the system's face for
// message texts.
CStringW SkinFaceName();

// A GDI+ bitmap of a resource of the module (type "PNG" for the skin), or null.
namespace Gdiplus { class Bitmap; }
Gdiplus::Bitmap* PictureFromResource(UINT id, const wchar_t* type, HMODULE module);
