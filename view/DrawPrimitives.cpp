/*
 * Draws whiteboard elements on a caller's device context in two ways. Finished elements go through
 * small helpers that build a GDI+ canvas and a pen or brush, draw once and release them on return,
 * so GDI+ must already be started. Rubber bands use GDI drawing that cancels itself when repeated,
 * so a drag must pass back the same end or previous rectangle on each call and finish with a final
 * call. The drawing state is read at the moment of each call: it supplies the alpha of pen
 * segments, lines and triangles, and the colours and width where the caller gives none.
 */
#include "view/DrawPrimitives.h"

#include <gdiplus.h>

#include "classlib/window/Gdi.h"
#include "foundation/DrawingState.h"
#include "view/DrawGeometry.h"

namespace {

using Gdiplus::REAL;

// The GDI+ set-up every finished element shares.
class Canvas
{
public:
    explicit Canvas(HDC dc) : graphics(dc)
    {
        graphics.SetInterpolationMode(Gdiplus::InterpolationModeHighQuality);
        graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    }
    Gdiplus::Graphics graphics;
};

// COLORREF keeps red in its lowest byte, while the GDI+ constructor takes alpha, red, green, blue,
// so the channels are picked out one by one: 0x241CED gives red 0xED, green 0x1C, blue 0x24. The
// cast keeps only the low 8 bits of alpha, so it has to lie within 0 to 255.
Gdiplus::Color ColourOf(COLORREF colour, int alpha)
{
    return Gdiplus::Color(static_cast<BYTE>(alpha), GetRValue(colour), GetGValue(colour), GetBValue(colour));
}

// A solid pen; both line caps and, for dashes, the triangle cap.
class StrokePen : public Gdiplus::Pen
{
public:
    StrokePen(COLORREF colour, int alpha, int width, int startCap, int endCap)
        : Gdiplus::Pen(ColourOf(colour, alpha), static_cast<REAL>(width))
    {
        SetStartCap(static_cast<Gdiplus::LineCap>(startCap));
        SetEndCap(static_cast<Gdiplus::LineCap>(endCap));
        SetDashCap(Gdiplus::DashCapTriangle);
        SetDashStyle(Gdiplus::DashStyleSolid);
    }
};

const int kRoundCap = Gdiplus::LineCapRound;
const int kFlatCap = Gdiplus::LineCapFlat;

// A record's payload carries no alpha, so received pen segments, lines and triangles also use this
// local value. It is read afresh for each element, and a change affects only what is drawn
// afterwards.
int LocalAlpha()
{
    return g_drawingState.alpha;
}

// A stroke arrives as many separate segments. Round caps at both ends fill the wedge that would
// otherwise stay open where two segments meet at an angle.
void Segment(HDC dc, COLORREF colour, int alpha, int width, POINT from, POINT to)
{
    Canvas canvas(dc);
    StrokePen pen(colour, alpha, width, kRoundCap, kRoundCap);
    canvas.graphics.DrawLine(&pen, static_cast<INT>(from.x), static_cast<INT>(from.y), static_cast<INT>(to.x),
                             static_cast<INT>(to.y));
}

// Only the far end takes the caller's cap, so an arrow gets its head at end while start stays
// flat.
void Line(HDC dc, COLORREF colour, int alpha, int width, POINT start, POINT end, int cap)
{
    Canvas canvas(dc);
    StrokePen pen(colour, alpha, width, kFlatCap, cap);
    canvas.graphics.DrawLine(&pen, static_cast<INT>(start.x), static_cast<INT>(start.y), static_cast<INT>(end.x),
                             static_cast<INT>(end.y));
}

// GDI+ takes a corner and a size, not two corners: {10, 20, 110, 220} is drawn at (10, 20), 100
// wide and 200 high. The rectangle should therefore already have left <= right and top <= bottom.
void Outline(HDC dc, COLORREF colour, int width, const RECT& r)
{
    Canvas canvas(dc);
    StrokePen pen(colour, 255, width, kFlatCap, kFlatCap);
    canvas.graphics.DrawRectangle(&pen, static_cast<INT>(r.left), static_cast<INT>(r.top),
                                  static_cast<INT>(r.right - r.left), static_cast<INT>(r.bottom - r.top));
}

void Fill(HDC dc, COLORREF colour, const RECT& r)
{
    Canvas canvas(dc);
    Gdiplus::SolidBrush brush(ColourOf(colour, 255));
    canvas.graphics.FillRectangle(&brush, static_cast<INT>(r.left), static_cast<INT>(r.top),
                                  static_cast<INT>(r.right - r.left), static_cast<INT>(r.bottom - r.top));
}

// An arc swept through the full 360 degrees is the whole outline, so the starting angle does not
// matter.
void EllipseOutline(HDC dc, COLORREF colour, int width, const RECT& r)
{
    Canvas canvas(dc);
    StrokePen pen(colour, 255, width, kFlatCap, kFlatCap);
    canvas.graphics.DrawArc(&pen, static_cast<INT>(r.left), static_cast<INT>(r.top),
                            static_cast<INT>(r.right - r.left), static_cast<INT>(r.bottom - r.top), 0.0f, 360.0f);
}

void EllipseFill(HDC dc, COLORREF colour, const RECT& r)
{
    Canvas canvas(dc);
    Gdiplus::SolidBrush brush(ColourOf(colour, 255));
    canvas.graphics.FillEllipse(&brush, static_cast<INT>(r.left), static_cast<INT>(r.top),
                                static_cast<INT>(r.right - r.left), static_cast<INT>(r.bottom - r.top));
}

// The corners come from TrianglePoints, as they do for the rubber band in GdiTriangle, so the
// finished triangle lies where the band showed it.
void Triangle(HDC dc, COLORREF colour, int alpha, const RECT& r, int type)
{
    DrawTriangle triangle = TrianglePoints(DrawRectangle{r.left, r.top, r.right, r.bottom}, type);
    Gdiplus::Point points[3];
    for (int i = 0; i < 3; ++i)
        points[i] = Gdiplus::Point(triangle.points[i].x, triangle.points[i].y);
    Canvas canvas(dc);
    Gdiplus::SolidBrush brush(ColourOf(colour, alpha));
    canvas.graphics.FillPolygon(&brush, points, 3);
}

// The rubber bands draw with a raster operation that a second drawing undoes.
class RubberMode
{
public:
    // R2_NOTXORPEN gives NOT (screen XOR pen), and applying it twice with the same pen restores
    // the screen: bit 1 with pen bit 0 becomes 0, then 1 again. A null pen leaves the context's
    // current pen in use.
    RubberMode(HDC dc, HGDIOBJ pen) : m_dc(dc), m_oldRop(SetROP2(dc, R2_NOTXORPEN))
    {
        m_oldPen = pen != nullptr ? SelectObject(dc, pen) : nullptr;
    }
    ~RubberMode()
    {
        // The old pen goes back before the caller's pen leaves scope, because GDI does not delete
        // a pen that is still selected.
        if (m_oldPen != nullptr)
            SelectObject(m_dc, m_oldPen);
        SetROP2(m_dc, m_oldRop);
    }

private:
    HDC m_dc;
    int m_oldRop;
    HGDIOBJ m_oldPen;
};

RECT Spanned(POINT a, POINT b)
{
    DrawRectangle r = NormalisedRectangle(DrawPoint{a.x, a.y}, DrawPoint{b.x, b.y});
    return RECT{r.left, r.top, r.right, r.bottom};
}

void FullEllipse(HDC dc, const RECT& r)
{
    // An empty rectangle means that no band is on the screen. It is skipped both when drawing and
    // when erasing, so the two always pair up.
    if (IsRectEmpty(&r))
        return;
    // An arc whose start and end points coincide is the whole ellipse.
    Arc(dc, r.left, r.top, r.right, r.bottom, r.left, r.top, r.left, r.top);
}

void GdiTriangle(HDC dc, const RECT& r, int type)
{
    if (IsRectEmpty(&r))
        return;
    DrawTriangle triangle = TrianglePoints(DrawRectangle{r.left, r.top, r.right, r.bottom}, type);
    POINT points[3];
    for (int i = 0; i < 3; ++i)
        points[i] = POINT{triangle.points[i].x, triangle.points[i].y};
    // Polygon closes the figure itself, outlines it with the selected pen and fills it with the
    // selected brush.
    Polygon(dc, points, 3);
}

void FocusRect(HDC dc, const RECT& r)
{
    if (!IsRectEmpty(&r))
        DrawFocusRect(dc, &r);
}

// Moves a rubber band: the band drawn before is drawn again, which erases
// it; unless final, the band of the new rectangle is drawn.
template <class Draw>
void MoveBand(POINT start, POINT point, RECT* previous, RECT* result, bool final, Draw draw)
{
    // On the first call of a drag previous must be empty; the draw functions passed here then do
    // nothing.
    draw(*previous);
    if (final) {
        // Emptying previous makes it ready for the next drag. result is left alone, so it still
        // holds the rectangle of the last call that was not final; start and point are not used
        // here.
        SetRectEmpty(previous);
        return;
    }
    *result = *previous = Spanned(start, point);
    draw(*previous);
}

}  // namespace

void CDrawPrimitives::PenSegment(HDC dc, int x1, int y1, int x2, int y2)
{
    // Pen segments take lineColor from the drawing state, whereas DrawLine and RubberTriangle take
    // penColor.
    Segment(dc, g_drawingState.lineColor, LocalAlpha(), g_drawingState.penWidth, POINT{x1, y1}, POINT{x2, y2});
}

void CDrawPrimitives::PenSegmentWith(HDC dc, COLORREF colour, int width, POINT from, POINT to)
{
    Segment(dc, colour, LocalAlpha(), width, from, to);
}

void CDrawPrimitives::DrawLine(HDC dc, POINT start, POINT end, int cap)
{
    Line(dc, g_drawingState.penColor, LocalAlpha(), g_drawingState.penWidth, start, end, cap);
}

void CDrawPrimitives::DrawLineWith(HDC dc, COLORREF colour, int width, POINT start, POINT end, int cap)
{
    Line(dc, colour, LocalAlpha(), width, start, end, cap);
}

void CDrawPrimitives::DrawCornerWith(HDC dc, COLORREF colour, int width, POINT start, POINT end, int cap)
{
    Canvas canvas(dc);
    StrokePen pen(colour, 255, width, cap, cap);
    Gdiplus::GraphicsPath path;
    // Both lines go into one figure, so they are joined at the corner and the caps appear only at
    // the two outer ends. With start (10, 20) and end (110, 220) the path is (110, 20), (10, 20),
    // (10, 220).
    path.AddLine(static_cast<INT>(end.x), static_cast<INT>(start.y), static_cast<INT>(start.x),
                 static_cast<INT>(start.y));
    path.AddLine(static_cast<INT>(start.x), static_cast<INT>(start.y), static_cast<INT>(start.x),
                 static_cast<INT>(end.y));
    canvas.graphics.DrawPath(&pen, &path);
}

void CDrawPrimitives::DrawCrossWith(HDC dc, COLORREF colour, int width, POINT start, POINT end, int cap)
{
    DrawCross cross = CrossPoints(DrawPoint{start.x, start.y}, DrawPoint{end.x, end.y});
    Canvas canvas(dc);
    StrokePen pen(colour, 255, width, cap, cap);
    // The strokes are drawn separately, not as one path, so each gets its own pair of caps.
    canvas.graphics.DrawLine(&pen, static_cast<INT>(cross.verticalFrom.x), static_cast<INT>(cross.verticalFrom.y),
                             static_cast<INT>(cross.verticalTo.x), static_cast<INT>(cross.verticalTo.y));
    canvas.graphics.DrawLine(&pen, static_cast<INT>(cross.horizontalFrom.x),
                             static_cast<INT>(cross.horizontalFrom.y), static_cast<INT>(cross.horizontalTo.x),
                             static_cast<INT>(cross.horizontalTo.y));
}

void CDrawPrimitives::DrawRectWith(HDC dc, COLORREF colour, int width, const RECT& rect)
{
    Outline(dc, colour, width, rect);
}

// A fill has no stroke, so the width is ignored.
void CDrawPrimitives::FillRectWith(HDC dc, COLORREF colour, int, const RECT& rect)
{
    Fill(dc, colour, rect);
}

void CDrawPrimitives::DrawEllipseWith(HDC dc, COLORREF colour, int width, const RECT& rect)
{
    EllipseOutline(dc, colour, width, rect);
}

void CDrawPrimitives::FillEllipseWith(HDC dc, COLORREF colour, int, const RECT& rect)
{
    EllipseFill(dc, colour, rect);
}

void CDrawPrimitives::FillTriangleWith(HDC dc, COLORREF colour, int, const RECT& rect, int type)
{
    Triangle(dc, colour, LocalAlpha(), rect, type);
}

void CDrawPrimitives::RubberLine(HDC dc, POINT start, POINT point, POINT* end, bool final)
{
    CPen pen;
    // With the raster operation below, a black pen inverts the pixels under it, which keeps the
    // band visible on light and dark backgrounds.
    pen.CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
    {
        RubberMode mode(dc, pen);
        MoveToEx(dc, start.x, start.y, nullptr);
        // This erases the line to the old end, so end must hold exactly the point drawn last. For
        // the first call it should equal start, because a line of no length leaves no mark.
        LineTo(dc, end->x, end->y);
        *end = point;
        // end has taken the new point even on a final call, unlike the rectangle bands, whose
        // result then stays as it was.
        if (!final) {
            MoveToEx(dc, start.x, start.y, nullptr);
            LineTo(dc, point.x, point.y);
        }
    }
}

void CDrawPrimitives::RubberRect(HDC dc, POINT start, POINT point, RECT* previous, RECT* result, bool final)
{
    // DrawFocusRect is itself an XOR drawing, so no RubberMode is needed for the second drawing to
    // erase the first.
    MoveBand(start, point, previous, result, final, [dc](const RECT& r) { FocusRect(dc, r); });
}

void CDrawPrimitives::RubberEllipse(HDC dc, POINT start, POINT point, RECT* previous, RECT* result, bool final)
{
    RubberMode mode(dc, nullptr);
    MoveBand(start, point, previous, result, final, [dc](const RECT& r) { FullEllipse(dc, r); });
}

void CDrawPrimitives::RubberTriangle(HDC dc, POINT start, POINT point, RECT* previous, RECT* result, bool final)
{
    CPen pen;
    pen.CreatePen(PS_SOLID, 1, g_drawingState.penColor);
    CBrush brush(g_drawingState.penColor);
    {
        // The inner scope restores the context while pen and brush still exist. Both the colour
        // and the type come from the drawing state, so they must not change during a drag, or the
        // redraw would not cancel the band on the screen.
        RubberMode mode(dc, pen);
        HGDIOBJ oldBrush = SelectObject(dc, brush);
        const int type = g_drawingState.drawType;
        MoveBand(start, point, previous, result, final, [dc, type](const RECT& r) { GdiTriangle(dc, r, type); });
        SelectObject(dc, oldBrush);
    }
}

void CDrawPrimitives::RubberShape(HDC dc, int tool, POINT start, POINT point, RECT* previous, RECT* result,
                                  bool final)
{
    // A tool that matches no branch draws nothing and leaves previous and result untouched. The
    // triangle test relies on the four triangle codes being consecutive.
    if (tool == DRAW_RECT || tool == DRAW_RECT_FILL)
        RubberRect(dc, start, point, previous, result, final);
    else if (tool == DRAW_ELLIPSE || tool == DRAW_ELLIPSE_FILL)
        RubberEllipse(dc, start, point, previous, result, final);
    else if (tool >= DRAW_TRIANGLE1 && tool <= DRAW_TRIANGLE4)
        RubberTriangle(dc, start, point, previous, result, final);
}

void CDrawPrimitives::DrawShapeWith(HDC dc, int type, COLORREF colour, int width, const RECT& rect)
{
    switch (type) {
    case DRAW_RECT:
        DrawRectWith(dc, colour, width, rect);
        break;
    case DRAW_RECT_FILL:
        FillRectWith(dc, colour, width, rect);
        break;
    case DRAW_ELLIPSE:
        DrawEllipseWith(dc, colour, width, rect);
        break;
    case DRAW_ELLIPSE_FILL:
        FillEllipseWith(dc, colour, width, rect);
        break;
    // Every type not listed above is passed on as a triangle, so callers must filter out the types
    // that are not shapes.
    default:
        FillTriangleWith(dc, colour, width, rect, type);
        break;
    }
}
