// Points of the whiteboard shapes that are computed rather than given:
// the triangles of a dragged rectangle and the two strokes of a cross.
// Pure C++.
#pragma once

#include "view/DrawPacket.h"

struct DrawTriangle
{
    DrawPoint points[3];
};

// Types 18 to 21: apex at the top, bottom, left or right of the rectangle,
// the base on the opposite side; other types give three zero points.
DrawTriangle TrianglePoints(const DrawRectangle& rect, int type);

// A cross over the drag from (x1, y1) to (x2, y2): a vertical and a
// horizontal stroke through the middle of the drag.
struct DrawCross
{
    DrawPoint verticalFrom, verticalTo;
    DrawPoint horizontalFrom, horizontalTo;
};

DrawCross CrossPoints(DrawPoint from, DrawPoint to);

// The rectangle spanned by two points, left <= right and top <= bottom.
DrawRectangle NormalisedRectangle(DrawPoint a, DrawPoint b);
