// Every whiteboard element as drawn on a device context: pen segments,
// lines and arrows, corners and crosses, rectangles, ellipses and
// triangles, and the rubber bands shown while the user drags.
//
// The plain operations draw the user's own pen segments and lines with the
// colours, width and alpha of the program's drawing state; the "With"
// operations draw with the colour and width given (a received record's, or
// the drawing state's for the user's own shapes) and the local alpha. Finished elements are drawn with GDI+ and anti-aliasing, rubber
// bands with GDI raster operations. No state is kept: each call makes and
// frees its own GDI+ objects. Coordinates are client coordinates.
#pragma once

#include <windows.h>

class CDrawPrimitives
{
public:
    void PenSegment(HDC dc, int x1, int y1, int x2, int y2);
    void PenSegmentWith(HDC dc, COLORREF colour, int width, POINT from, POINT to);
    // cap: the GDI+ end cap, 16 for a plain line, 20 for an arrow head.
    void DrawLine(HDC dc, POINT start, POINT end, int cap);
    void DrawLineWith(HDC dc, COLORREF colour, int width, POINT start, POINT end, int cap);
    // The path (x2, y1) -> (x1, y1) -> (x1, y2), the cap at both ends.
    void DrawCornerWith(HDC dc, COLORREF colour, int width, POINT start, POINT end, int cap);
    // Two strokes through the middle of the drag, the cap at every end.
    void DrawCrossWith(HDC dc, COLORREF colour, int width, POINT start, POINT end, int cap);
    void DrawRectWith(HDC dc, COLORREF colour, int width, const RECT& rect);
    void FillRectWith(HDC dc, COLORREF colour, int width, const RECT& rect);
    void DrawEllipseWith(HDC dc, COLORREF colour, int width, const RECT& rect);
    void FillEllipseWith(HDC dc, COLORREF colour, int width, const RECT& rect);
    void FillTriangleWith(HDC dc, COLORREF colour, int width, const RECT& rect, int type);
    // Erasers change no pixel: their area is repainted by the caller.
    void ErasePoint(HDC dc, POINT point, int size) {}
    void EraseRect(HDC dc, const RECT& rect) {}

    // Rubber bands: each erases the band it drew before by drawing it again;
    // a final call only erases. end and previous keep what was drawn.
    void RubberLine(HDC dc, POINT start, POINT point, POINT* end, bool final);
    void RubberRect(HDC dc, POINT start, POINT point, RECT* previous, RECT* result, bool final);
    void RubberEllipse(HDC dc, POINT start, POINT point, RECT* previous, RECT* result, bool final);
    void RubberTriangle(HDC dc, POINT start, POINT point, RECT* previous, RECT* result, bool final);
    // The band of a shape tool: rectangles, ellipses or triangles.
    void RubberShape(HDC dc, int tool, POINT start, POINT point, RECT* previous, RECT* result, bool final);

    // A shape of a type 9 to 12 or 18 to 21 in the colour and width given:
    // the user's own with the drawing state's, a received one with its record's.
    void DrawShapeWith(HDC dc, int type, COLORREF colour, int width, const RECT& rect);
};
