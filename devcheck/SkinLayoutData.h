// The fixed data of the wizard's skin: the picture table, the geometry of
// every layout item and the per-page placement tables. Plain data, no
// Windows header; SkinLayoutTable turns it into layout items.
#pragma once

// One row of the picture table: the picture's state count (1, or 4 button
// states side by side), its key colour (-1 for none) and PNG resource number.
struct SkinPictureRow
{
    int stateCount;
    int keyColour;
    unsigned png;
};

const int kSkinPictureRowCount = 23;
const int kSkinNoKey = -1;
const int kSkinMagenta = 0xFF00FF;  // RGB(255, 0, 255) as a COLORREF
extern const SkinPictureRow kSkinPictureTable[kSkinPictureRowCount];

// One layout item's geometry and the picture slot it shows (-1 for none).
struct SkinItemGeometry
{
    int id;
    int width, height;
    int anchors[4];
    int offsets[4];
    int slot;
};

const int kSkinItemCount = 132;  // identifiers 4241..4372, in order
extern const SkinItemGeometry kSkinItems[kSkinItemCount];

struct SkinRect
{
    int left, top, right, bottom;
};

// The placement tables: a row per page code, a column per identifier.
struct SkinPlacementTable
{
    int firstCode, codes;
    int firstId, ids;
    const SkinRect* rects;  // codes x ids, row by row; all 0: the page hides the control
};

const int kSkinPlacementTableCount = 7;
extern const SkinPlacementTable kSkinPlacementTables[kSkinPlacementTableCount];
