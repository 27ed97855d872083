// Free functions that several windows of the main program share: whiteboard
// canvas conversions, drag quadrant, duration and rectangle texts, the MD5
// digest of a text, picture loading and a few window helpers.
#pragma once

#include <windows.h>

#include "classlib/String.h"

// The whiteboard canvas every participant draws on, and the larger board.
enum
{
    CANVAS_WIDTH = 1024,
    CANVAS_HEIGHT = 768,
    BOARD_WIDTH = 6100,
    BOARD_HEIGHT = 4800,
};

// value * to / from in double precision, truncated toward zero. A value whose
// 32-bit product with the multiplier is 0 stays 0, and so does every value
// when the divisor is 0 (the client area of a minimised window).
int ScaleCoordinate(int value, int multiplier, int divisor);

// Window client coordinates to canvas units and back; the window's client
// rectangle is read at every call.
void ClientToCanvasRect(HWND window, int left, int top, int right, int bottom, RECT* out);
void ClientToCanvasPoint(HWND window, int x, int y, POINT* out);
void CanvasToClientRect(HWND window, int left, int top, int right, int bottom, RECT* out);
void CanvasToClientPoint(HWND window, int x, int y, POINT* out);
// Board units to client coordinates; returns the converted y.
int BoardToClientPoint(HWND window, int x, int y, POINT* out);

// 1 when the drag ends right of and below its start, 2 right of and not
// below, 3 not right of and below, 4 not right of and not below.
int GetDragQuadrant(int x1, int y1, int x2, int y2);

// Draws text with the face "굴림" at the given size in points.
void DrawTextWithFont(HDC dc, const wchar_t* text, RECT rect, COLORREF color, int points, BOOL bold,
                      UINT format);

// "%d시간 %d분 %d초 %dms": hours, minutes, seconds and the remaining milliseconds.
CStringW FormatDuration(int milliseconds);

// "left,top,right,bottom," (each field ended by a comma); all zeros unless
// there are at least four fields.
RECT ParseRect(const wchar_t* text);

// MD5 of the text in the calling thread's ANSI code page, 32 lower-case digits.
CStringW GetMD5OfText(const wchar_t* text);

// A copy of the picture file's bitmap (any format the platform's picture
// loader reads), owned by the caller; null on failure.
HBITMAP LoadPictureBitmap(const wchar_t* path);

// Loads the picture into a bitmap object of the class layer (DeleteObject,
// Attach): the object drops the bitmap it held and takes the new one.
template <class Bitmap>
BOOL LoadPictureFile(const wchar_t* path, Bitmap* bitmap)
{
    if (!bitmap)
        return FALSE;
    HBITMAP loaded = LoadPictureBitmap(path);
    if (!loaded)
        return FALSE;
    bitmap->DeleteObject();
    bitmap->Attach(loaded);
    return TRUE;
}

// Looks the window up every 10 ms until the time limit has passed; the result
// of the last lookup.
HWND WaitForWindow(const wchar_t* className, const wchar_t* windowName, DWORD timeLimit);
