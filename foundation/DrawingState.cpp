/*
 * Defines the single drawing state, all zero (pen width and alpha too) until ResetDrawingDefaults
 * runs.
 */
#include "foundation/DrawingState.h"

#include "foundation/AppGlobals.h"

CDrawingState g_drawingState = {};

void ResetDrawingDefaults()
{
    g_drawingState.drawType = DRAW_NONE;
    g_drawingState.penColor = RGB(237, 28, 36);
    g_drawingState.lineColor = RGB(237, 28, 36);
    g_drawingState.lineColor2 = RGB(140, 198, 63);
    g_drawingState.penWidth = 2;
    g_drawingState.alpha = 255;
    // Only the pointers are dropped; no pane is destroyed here.
    g_pVideoPane[0] = nullptr;
    g_pVideoPane[1] = nullptr;
}
