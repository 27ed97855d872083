// The program-wide drawing state: one set for the whole program, reset when
// the main dialog initialises, set by the conference window's commands and
// the pen dialog, read by the overlay. Only the UI thread uses it.
#pragma once

#include <windows.h>

// Whiteboard tool and record codes.
enum DrawType
{
    DRAW_NONE = 0,
    DRAW_PEN = 1,
    DRAW_LINE = 3,
    DRAW_ARROW = 4,
    DRAW_RECT = 9,
    DRAW_FILLED_RECT = 10,
    DRAW_ELLIPSE = 11,
    DRAW_FILLED_ELLIPSE = 12,
    DRAW_POINT_ERASER = 15,
    DRAW_RECT_ERASER = 16,
    DRAW_CLEAR_ALL = 17,
};

struct CDrawingState
{
    int drawType;           // a DrawType
    COLORREF penColor;
    COLORREF lineColor;     // the two colours of the line tools
    COLORREF lineColor2;
    int penWidth;
    int alpha;
};

extern CDrawingState g_drawingState;

// Default tool and colours, and no video panes (g_pVideoPane).
void ResetDrawingDefaults();
