// Whiteboard tool and record codes: one number space for the current drawing
// tool and for the type of a whiteboard record. No Windows header, so the
// record format can use it.
#pragma once

enum DrawType
{
    DRAW_NONE = 0,             // pointer: drags a zoomed picture
    DRAW_PEN = 1,
    DRAW_PEN_ALT = 2,          // never drawn
    DRAW_LINE = 3,
    DRAW_ARROW = 4,
    DRAW_CORNER = 5,
    DRAW_CORNER_ARROW = 6,
    DRAW_CROSS = 7,
    DRAW_CROSS_ARROW = 8,
    DRAW_RECT = 9,
    DRAW_RECT_FILL = 10,
    DRAW_ELLIPSE = 11,
    DRAW_ELLIPSE_FILL = 12,
    DRAW_ERASE_POINT = 15,
    DRAW_ERASE_RECT = 16,
    DRAW_CLEAR = 17,
    DRAW_TRIANGLE1 = 18,       // apex at the top
    DRAW_TRIANGLE2 = 19,       // apex at the bottom
    DRAW_TRIANGLE3 = 20,       // apex at the left
    DRAW_TRIANGLE4 = 21,       // apex at the right
};
