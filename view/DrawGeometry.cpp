/*
 * Computes triangle corners, cross strokes and ordered rectangles with integer arithmetic, keeping
 * no state between calls.
 */
#include "view/DrawGeometry.h"

#include <cstdlib>

DrawTriangle TrianglePoints(const DrawRectangle& r, int type)
{
    // Integer division drops the half: left 10 and right 25 give cx 17.
    int32_t cx = (r.left + r.right) / 2;
    int32_t cy = (r.top + r.bottom) / 2;
    switch (type) {
    case DRAW_TRIANGLE1:
        return DrawTriangle{{{cx, r.top}, {r.left, r.bottom}, {r.right, r.bottom}}};
    case DRAW_TRIANGLE2:
        return DrawTriangle{{{cx, r.bottom}, {r.left, r.top}, {r.right, r.top}}};
    case DRAW_TRIANGLE3:
        return DrawTriangle{{{r.left, cy}, {r.right, r.top}, {r.right, r.bottom}}};
    case DRAW_TRIANGLE4:
        return DrawTriangle{{{r.right, cy}, {r.left, r.top}, {r.left, r.bottom}}};
    default:
        return DrawTriangle{{{0, 0}, {0, 0}, {0, 0}}};
    }
}

DrawCross CrossPoints(DrawPoint from, DrawPoint to)
{
    // Half the distance is counted from the start, so direction matters for odd lengths: 10 to 25
    // gives mx 17, 25 to 10 gives 18.
    int32_t halfWidth = std::abs(from.x - to.x) / 2;
    int32_t halfHeight = std::abs(from.y - to.y) / 2;
    // The middle lies from the start towards the end of the drag.
    int32_t mx = from.x < to.x ? from.x + halfWidth : from.x - halfWidth;
    int32_t my = from.y < to.y ? from.y + halfHeight : from.y - halfHeight;
    // Both strokes keep the drag's direction, from start to end.
    return DrawCross{{mx, from.y}, {mx, to.y}, {from.x, my}, {to.x, my}};
}

DrawRectangle NormalisedRectangle(DrawPoint a, DrawPoint b)
{
    // Equal coordinates give a width or height of zero.
    DrawRectangle r;
    r.left = a.x < b.x ? a.x : b.x;
    r.right = a.x < b.x ? b.x : a.x;
    r.top = a.y < b.y ? a.y : b.y;
    r.bottom = a.y < b.y ? b.y : a.y;
    return r;
}
