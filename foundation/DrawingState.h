// The program-wide drawing state: one set for the whole program, reset when
// the main dialog initialises, set by the conference window's commands and
// the pen dialog, read by the overlay. Only the UI thread uses it.
#pragma once

#include <windows.h>

#include "foundation/DrawType.h"

struct CDrawingState
{
    int drawType;           // a DrawType
    COLORREF penColor;
    COLORREF lineColor;     // the two shape colours; the pen draws in the first
    COLORREF lineColor2;
    int penWidth;
    int alpha;
};

extern CDrawingState g_drawingState;

// Default tool and colours, and no video panes (g_pVideoPane).
void ResetDrawingDefaults();
